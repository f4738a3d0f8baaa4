#pragma once
// The slope of the green around the putting line: a net of terrain-following lines coloured by height
// against the pin (red higher, green level, blue lower; 0.2 m saturates) with white dashes running
// downhill along every sloped line. One grid, on the entity "GreenGrid", made by the game screen; it is
// rebuilt before each shot of a course round between the pin and the ball, and the minimap switches it
// to its large full mode while it renders its top view. Points off the green are drawn fully
// transparent, so the net shows only on the green. Drawn through the shared debug line batcher.

#include "engine/core/Color.h"
#include "engine/core/Vector.h"
#include "engine/scene/Drawable.h"

class CConsoleVar;

// Where the grid finds the ground. The default asks the zone manager and the course's surface table.
class IGreenGridGround
{
public:
    virtual ~IGreenGridGround() = default;
    // Terrain height at x and z; defaultHeight where no height is loaded.
    virtual float GetHeight(const Zek::Vector3& position, float defaultHeight) const;
    virtual bool IsGreen(const Zek::Vector3& position) const;
};

class GreenGrid : public Drawable
{
    ZEL_COMPONENT_TYPE(GreenGrid, Drawable)
    ZEK_POOLED_CLASS(GreenGrid)

public:
    static constexpr int kRows = 20, kColumns = 8;
    static constexpr int kFullRows = 31, kFullColumns = 31;

    struct Point
    {
        Zek::Vector3 position;
        Zek::Color colour;
    };
    struct Line
    {
        Zek::Vector3 a, b;
        Zek::Color ca, cb;
    };

    GreenGrid();

    // Makes the entity "GreenGrid" with its grid and stores the grid in gGreenGrid; the caller adds the
    // entity to the scene.
    static GreenGrid* Create();
    // Sets mode and visibility and rebuilds the points; zero from or to vectors keep the stored ones. A
    // full-mode build with visible false goes back to the normal grid with the last normal visibility.
    void Build(bool visible, const Zek::Vector3& from, const Zek::Vector3& to, bool full);
    int Submit(CCamera* camera) override;

    // One segment of the net: one line, or three with the white dash at time t when animated and sloped.
    // Returns the number of lines written to out (at most 3).
    static int DrawSegment(const Point& p1, const Point& p2, float t, bool animated, Line* out);

    bool IsFull() const { return mFull != 0; }
    bool IsShown() const;
    int GetRowCount() const { return mFull ? kFullRows : kRows; }
    int GetColumnCount() const { return mFull ? kFullColumns : kColumns; }
    const Point& GetPoint(int row, int column) const;

    // The ground the builds sample; null restores the default.
    static void SetGround(const IGreenGridGround* ground);

    Zek::Vector3 mFrom{0.0f, 0.0f, 0.0f};
    Zek::Vector3 mTo{0.0f, 0.0f, 0.0f};
    Point mNormal[kRows * kColumns] = {};
    Point mFullGrid[kFullRows * kFullColumns] = {};
    uint8_t mRememberedVisible = 0;
    uint8_t mFull = 0;
};

extern GreenGrid* gGreenGrid;
// Centre the grid on the ball and show it at any distance.
extern CConsoleVar golf_GridDebug;
