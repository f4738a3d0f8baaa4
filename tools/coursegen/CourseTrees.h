#pragma once
// The demo course's trees: three tree files of the current version ("trees/oak.xml", "trees/pine.xml",
// "trees/birch.xml"), their cache files written with the engine's own generator, their bark and leaf
// textures ("textures/tree_*.dds") and the foliage card atlases "foliage/dif.dds" (colour with alpha)
// and "foliage/nrm.dds" (view-space normals), in which each tree's card views are drawn from its
// generated meshes.
//
// Atlas layout: cells of kCardCell pixels, tree i in row i, view j in column j (side views 0 to 2 seen
// from the headings 0, 120 and 240 degrees, view 3 from above). Card positions count from the atlas's
// bottom row, the way texture coordinates run.

#include <filesystem>
#include <string>
#include <vector>

namespace CourseGen
{

constexpr int kCardCell = 256;
constexpr int kCardAtlasSize = 1024;
constexpr int kCardViews = 4;  // three side views and the top view

struct DemoTree
{
    std::string file;                  // course-relative tree file, e.g. "trees/oak.xml"
    int atlasPos[kCardViews][2] = {};  // each view's cell in the card atlas, pixels from the bottom-left
};

// The demo trees in the order of their rows in the atlas.
std::vector<DemoTree> DemoTrees();

// Writes the tree files, caches and textures into the course folder; false when a file could not be
// written or a tree did not load back.
bool WriteDemoTrees(const std::filesystem::path& course);

}  // namespace CourseGen
