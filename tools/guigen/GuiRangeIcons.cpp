// The driving range screen's pictures: the target flags in red, yellow and blue, drawn standing on the
// target (the pole's foot at the middle of the bottom edge), and the ring the target view puts under the
// pointer (white, tinted by the game). ("struct Picture" names the picture type: GuiStyle.h has a
// function of the same name.)

#include "tools/guigen/GuiArt.h"
#include "tools/guigen/GuiHudPieces.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace GuiGen
{

namespace
{

constexpr int kFlagSize = 64;
constexpr int kRingSize = 64;

void Blend(struct Picture& p, int x, int y, uint8_t r, uint8_t g, uint8_t b, float coverage)
{
    BlendPixel(p, x, y, Rgb{float(r), float(g), float(b)}, coverage);
}

// A dark-edged pole from the bottom centre and a pennant to its right in the colour.
struct Picture PaintFlag(uint8_t r, uint8_t g, uint8_t b)
{
    struct Picture p(kFlagSize, kFlagSize);
    const int poleX = kFlagSize / 2;
    for (int y = 4; y < kFlagSize; ++y)
        for (int x = poleX - 3; x <= poleX + 2; ++x)
        {
            const bool edge = x == poleX - 3 || x == poleX + 2;
            Blend(p, x, y, edge ? 20 : 240, edge ? 20 : 240, edge ? 20 : 240, 1.0f);
        }
    // The pennant: a triangle from the pole's top, pointing right, with a dark outline.
    const float top = 4.0f, bottom = 34.0f, tip = kFlagSize - 4.0f;
    for (int y = 0; y < kFlagSize; ++y)
        for (int x = poleX + 3; x < kFlagSize; ++x)
        {
            const float fy = y + 0.5f, fx = x + 0.5f;
            const float mid = (top + bottom) * 0.5f;
            const float halfHeight = (bottom - top) * 0.5f * (1.0f - (fx - poleX) / (tip - poleX));
            const float inside = halfHeight - std::fabs(fy - mid);
            if (inside <= -1.0f)
                continue;
            if (inside < 1.5f)
                Blend(p, x, y, 20, 20, 20, std::clamp(inside + 1.0f, 0.0f, 1.0f));
            else
                Blend(p, x, y, r, g, b, 1.0f);
        }
    // A dot marks the foot of the pole, where the target is.
    for (int y = kFlagSize - 8; y < kFlagSize; ++y)
        for (int x = poleX - 5; x <= poleX + 4; ++x)
        {
            const float dx = x + 0.5f - poleX, dy = y + 0.5f - (kFlagSize - 4.0f);
            const float d = std::sqrt(dx * dx + dy * dy);
            Blend(p, x, y, 20, 20, 20, std::clamp(4.5f - d, 0.0f, 1.0f));
        }
    return p;
}

// A white ring with soft edges.
struct Picture PaintRing()
{
    struct Picture p(kRingSize, kRingSize);
    const float centre = kRingSize * 0.5f;
    const float outer = centre - 2.0f, inner = outer - 10.0f;
    for (int y = 0; y < kRingSize; ++y)
        for (int x = 0; x < kRingSize; ++x)
        {
            const float dx = x + 0.5f - centre, dy = y + 0.5f - centre;
            const float d = std::sqrt(dx * dx + dy * dy);
            const float coverage = std::min(std::clamp(outer - d, 0.0f, 1.0f), std::clamp(d - inner, 0.0f, 1.0f));
            Blend(p, x, y, 255, 255, 255, coverage);
        }
    return p;
}

}  // namespace

bool SaveRangeIcons(const std::string& runFolder)
{
    const std::filesystem::path minimap = std::filesystem::path(runFolder) / "content_parvane" / "textures" / "minimap";
    std::error_code ec;
    std::filesystem::create_directories(minimap, ec);
    bool ok = SavePicture((minimap / "Map_icon_flag_red.png").string(), PaintFlag(230, 40, 40));
    ok = SavePicture((minimap / "Map_icon_flag_yellow.png").string(), PaintFlag(250, 215, 30)) && ok;
    ok = SavePicture((minimap / "Map_icon_flag_blue.png").string(), PaintFlag(40, 110, 240)) && ok;
    ok = SavePicture((std::filesystem::path(runFolder) / "content_parvane" / "textures" / "circle_10.png").string(),
                     PaintRing()) &&
         ok;
    return ok;
}

}  // namespace GuiGen
