// How a frame draws itself with the 2D batcher: its state look (normal, hot,
// checked, disabled) and its form (nine-patch, rounded rectangle, video, plain
// or gradient rectangle).

#include "engine/core/Localization.h"
#include "engine/gui/GuiFrame.h"
#include "engine/render/Batcher.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/Texture.h"
#include "engine/render/Video.h"

namespace Zek
{

namespace
{
// GUI_BLEND_BLEND has no case of its own and gets alpha blending from the default, as does a kind
// not listed.
int BatcherBlend(int blendKind)
{
    switch (blendKind)
    {
    case GUI_BLEND_OPAQUE:
        return BLEND2D_OPAQUE;
    case GUI_BLEND_ADD:
        return BLEND2D_ADD;
    case GUI_BLEND_MUL:
        return BLEND2D_MUL;
    default:
        return BLEND2D_ALPHA;
    }
}

// The sum is made in int and rounded up: 0 and 255 give 128, 255 and 255 give 511 / 2 = 255
// without overflow, and equal channels stay unchanged.
Color HalfwayTo(const Color& from, const Color& to)
{
    auto mid = [](uint8_t a, uint8_t b) { return static_cast<uint8_t>((a + b + 1) / 2); };
    return Color(mid(from.r, to.r), mid(from.g, to.g), mid(from.b, to.b), mid(from.a, to.a));
}

// The state look with the index of the image whose texture it shows (-1 none).
GuiStateLook StateLook(CGuiFrame& f, bool highlight, int* imageIndex)
{
    const GuiColors& c = f.GetColors();
    GuiStateLook look;
    int image = 0;
    // look.a and look.b are the two ends of the gradient, equal when there is none. The tests
    // below overwrite each other in order, so a checked frame that is pressed shows the hot colour
    // and image.
    look.a = c.base;
    look.b = c.gradient ? c.top : c.base;
    if (f.IsChecked())
    {
        image = 2;
        look.a = look.b = c.checked;
    }
    if (highlight || f.IsPressed() || (f.HasAncestorPressHighlight() && f.IsAncestorPressed()))
    {
        image = 1;
        look.a = look.b = c.hot;
    }
    else if (f.IsHovered())
    {
        // Under the pointer: halfway to the pressed colour, with the frame's own image.
        look.a = HalfwayTo(look.a, c.hot);
        // The mix starts from the colours chosen so far: a checked frame moves from checked
        // towards hot, and a gradient survives hovering.
        look.b = HalfwayTo(look.b, c.hot);
    }
    // Tested last so that it wins over the other states, but it replaces just the colours; the
    // image chosen above stays.
    if (!f.IsEnabledInTree())
        look.a = look.b = c.disabled;
    look.texture = f.GetImage(image).texture;
    // A state without its own texture falls back to image 0. The index is reset with it because
    // Draw takes the UVs from that index, and they have to belong to the texture shown.
    if (!look.texture)
    {
        image = 0;
        look.texture = f.GetImage(0).texture;
    }
    if (imageIndex)
        *imageIndex = look.texture ? image : -1;
    return look;
}
}  // namespace

GuiStateLook CGuiFrame::GetStateLook(bool highlight)
{
    return StateLook(*this, highlight, nullptr);
}

// Fills rects row by row from the lowest y, the order in which Draw pairs them with UVs. At
// position (10, 20), size 100 by 60 and mPatch9 8, the columns start at 10, 18 and 102 with widths
// 8, 84 and 8, and the rows at 20, 28 and 72 with heights 8, 44 and 8.
void CGuiFrame::GetPatch9Rects(GuiRect rects[9])
{
    Vector2i pos, size;
    GetScreenRect(pos, size);
    const float x = static_cast<float>(pos.x), y = static_cast<float>(pos.y);
    const float w = static_cast<float>(size.x), h = static_cast<float>(size.y);
    const float b = static_cast<float>(mPatch9 > 0 ? mPatch9 : 0);
    const float xs[3] = {x, x + b, x + w - b};
    const float ws[3] = {b, w - 2 * b, b};
    const float ys[3] = {y, y + b, y + h - b};
    const float hs[3] = {b, h - 2 * b, b};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            rects[row * 3 + col] = GuiRect{xs[col], ys[row], ws[col], hs[row]};
}

void CGuiFrame::Draw(bool highlight)
{
    // The guard is up while the callback runs, so the callback can call Draw on this frame to get
    // the standard look without being entered again.
    if (mDrawCallback && !mDrawGuard)
    {
        mDrawGuard = true;
        mDrawCallback(this, highlight);
        mDrawGuard = false;
        return;
    }

    int imageIndex = -1;
    const GuiStateLook look = StateLook(*this, highlight, &imageIndex);
    // An atlas image shows its own sub-rectangle of the atlas; a texture file its
    // whole texture.
    Vector2 uv0(0.0f, 0.0f), uv1(1.0f, 1.0f);
    if (imageIndex >= 0)
    {
        uv0 = mImages[imageIndex].uv0;
        uv1 = mImages[imageIndex].uv1;
    }
    if (mMirrorImageForRtl && Localization_IsRightToLeft())
    {
        // Swapping the two ends flips the image sideways, so from here on uv0.x can be the larger
        // one.
        const float u = uv0.x;
        uv0.x = uv1.x;
        uv1.x = u;
    }

    Vector2i pos, size;
    GetScreenRect(pos, size);
    const float x = static_cast<float>(pos.x), y = static_cast<float>(pos.y);
    const float w = static_cast<float>(size.x), h = static_cast<float>(size.y);

    // The first form that fits wins: nine-patch, rounded rectangle, video, then plain. A
    // nine-patch without a texture goes on to the later forms.
    if (mPatch9 > 0 && look.texture)
    {
        const float b = static_cast<float>(mPatch9);
        const float tu = look.texture->width > 0 ? 1.0f / static_cast<float>(look.texture->width) : 0.0f;
        const float tv = look.texture->height > 0 ? 1.0f / static_cast<float>(look.texture->height) : 0.0f;
        const float du = uv1.x - uv0.x;
        const float s = du > 0.0f ? 1.0f : (du < 0.0f ? -1.0f : 0.0f);
        const float u0 = uv0.x, u1 = uv1.x, v0 = uv0.y, v1 = uv1.y;
        // s points from u0 towards u1, so the border is cut inward for a mirrored image too. With
        // a texture 64 wide and b 8, u from 0 to 1 gives 0.125 and 0.875, and u from 1 to 0 gives
        // 0.875 and 0.125. b counts texels here and pixels on the screen, so the corners are not
        // scaled.
        const float uA = u0 + s * b * tu, uB = u1 - s * b * tu;
        const float vA = v0 + b * tv, vB = v1 - b * tv;
        const bool blend = mBlendKind == GUI_BLEND_BLEND;
        GuiRect r[9];
        GetPatch9Rects(r);
        const float us[4] = {u0, uA, uB, u1};
        const float vs[4] = {v0, vA, vB, v1};
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
            {
                float qu0 = us[col], qu1 = us[col + 1], qv0 = vs[row], qv1 = vs[row + 1];
                // The centre is inset by half a texel so that filtering does not pull
                // in the border.
                if (row == 1 && col == 1)
                {
                    qu0 += s * tu / 2;
                    qu1 -= s * tu / 2;
                    qv0 += tv / 2;
                    qv1 -= tv / 2;
                }
                const GuiRect& q = r[row * 3 + col];
                Draw2D_TexturedRectUV(q.x, q.y, q.w, q.h, qu0, qv0, qu1, qv1, look.texture, look.a, blend);
            }
        return;
    }
    if (mCornerRadius > 0)
    {
        Draw2D_RoundedRect(x, y, w, h, static_cast<float>(GetCornerRadius()), mRoundCorners, look.texture, look.a,
                           mBlendKind != GUI_BLEND_OPAQUE);
        return;
    }
    if (mVideo)
    {
        // The video fills its whole target, so the image UVs do not apply and the mirroring has to
        // be worked out again here.
        Draw2D_TexturedRectGradient(x, y, w, h,
                                    Vector2(mMirrorImageForRtl && Localization_IsRightToLeft() ? 1.0f : 0.0f, 0.0f),
                                    Vector2(mMirrorImageForRtl && Localization_IsRightToLeft() ? 0.0f : 1.0f, 1.0f),
                                    mVideo->GetTarget().slots[0].texture, look.a, look.b, BatcherBlend(mBlendKind));
        return;
    }
    // A gradient shows in this form and in the video form; the two forms above them take look.a
    // alone.
    Draw2D_TexturedRectGradient(x, y, w, h, uv0, uv1, look.texture, look.a, look.b, BatcherBlend(mBlendKind));
}

void CGuiFrame::DrawTree(bool highlight, CGuiFrame* skip)
{
    if (!IsVisible() || this == skip)
        return;
    if (HasFlag(GFF_DRAWS))
        Draw(highlight);
    // A callback stands for the whole subtree, so the children are left to it. If it calls
    // DrawTree on this frame, the guard is up and the standard look and the children are drawn.
    if (mDrawCallback && !mDrawGuard)
        return;
    // A list returns 1 from FirstDrawnChild, which keeps its item template off the screen.
    for (int i = FirstDrawnChild(); i < mChildren.Count(); ++i)
        mChildren[i]->DrawTree(highlight, skip);
}

}  // namespace Zek
