#pragma once
// The demo course's trees and grass as the game reads them: "foliage.xml" naming the tree files with their
// card positions in the atlas, each zone's "foliage2.raw" (trees lining the holes in the rough, none on
// the played surfaces), the grass atlas "foliage/ug_dif.dds" with its pictures, and the grass types and
// brushes of "LandscapeSettings.xml" (rough, deep rough and first cut grow grass; the fairway a sparse
// short one).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace CourseGen
{

struct FoliageTreeFile
{
    std::string file;         // course-relative tree file
    int atlasPos[4][2] = {};  // the card views' cells in the atlas
};

// Writes "foliage.xml" for the trees, in their order (the tree type index of the zone records).
bool WriteFoliageXml(const std::filesystem::path& course, const std::vector<FoliageTreeFile>& trees);

// The records of a zone's "foliage2.raw" (count first); height and surface at a point local to the zone.
std::vector<uint8_t> ZoneTreeRecords(double (*height)(double lx, double lz, int gx, int gz),
                                     uint8_t (*surface)(double lx, double lz, int gx, int gz), int gx, int gz,
                                     int treeTypes);

// The grass pictures into "foliage/ug_dif.dds" and the grass lists into gUndergrowthLists, with each
// grassy surface's brush; call before the landscape settings are written.
bool WriteGrass(const std::filesystem::path& course);
// The brush of a surface of the demo course, -1 for none.
int GrassBrushOf(int surface);

}  // namespace CourseGen
