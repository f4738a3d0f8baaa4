#pragma once
// The pictures and the sound of the game screens, painted here: the shared atlas of small images (cursor,
// check boxes, arrows, logo, user icon), the course picture behind the menus and the click of a pressed
// button.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace GuiGen
{

// Straight (not premultiplied) RGBA8, row 0 at the top.
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    Picture() = default;
    Picture(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4, 0) {}
    uint8_t* At(int x, int y) { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
};

// A straight colour, components 0..255.
struct Rgb
{
    float r, g, b;
};

// "Over" compositing of a straight-alpha colour with the alpha 0..1 (more counts as 1) onto the picture's
// pixel (x, y); pixels outside the picture are left.
void BlendPixel(Picture& p, int x, int y, const Rgb& c, float alpha);
// A shape the painters fill: true for the points inside it (pixel units, y down).
using Shape = std::function<bool(float x, float y)>;
// Fills the shape within the rectangle [x0, x1) x [y0, y1) (clipped to the picture) with 4 x 4 samples a
// pixel, so that edges are smooth.
void FillShape(Picture& p, int x0, int y0, int x1, int y1, const Shape& inside, const Rgb& c, float alpha);
// The distance of the point (px, py) from the segment a-b.
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by);

// One image of the atlas; y counts from the atlas's bottom row, as the GUI samples it.
struct AtlasEntry
{
    std::string name;
    int x, y, w, h;
};

struct Atlas
{
    Picture picture;
    std::vector<AtlasEntry> entries;
};

// The atlas images by name: "check_off", "check_on", "arrow_up", "arrow_down", "arrow_left", "arrow_right",
// "logo", "user", and the lie pictures "lie_green", "lie_fairway", "lie_rough", "lie_bunker", "lie_waste",
// "lie_water".
Atlas PaintAtlas();
// The logo the flags on the pins carry, 256 x 256 and opaque: on white cloth with a blue hem, the green
// disc of the menu logo with its pin, pennant and ball, and "ZEL" below it.
Picture PaintFlagLogo();
// The mouse pointer, 40 x 48 with its tip at the top-left corner, as a file of its own.
Picture PaintCursor();
// A golf hole seen from behind the tee at dusk-free midday light: sky, hills, tree line, striped fairway,
// green with its flag, bunker and pond; darker towards the edges so that panels over it read well.
Picture PaintCoursePicture(int width, int height);
// A short soft click, mono samples at the given rate.
std::vector<float> SynthesizeClick(int rate);

bool SavePicture(const std::string& path, const Picture& picture);
// The minimap's five icons ("Map_icon_flag.png", "_flag_left", "_flag_right", "_tee", "_ball") into the folder.
bool SaveMinimapIcons(const std::string& folder);
bool SaveOgg(const std::string& path, const std::vector<float>& samples, int rate);

}  // namespace GuiGen
