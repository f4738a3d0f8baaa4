// The pieces every HUD document is made of.

#include "tools/guigen/GuiHudPieces.h"

#include <string>

namespace GuiGen
{

const Zek::Color kGood(60, 200, 90, 255);
const Zek::Color kBad(230, 70, 60, 255);
const Zek::Color kScoreGreen(0, 128, 0, 255);

Zek::CGuiFrame* Hidden(Zek::CGuiFrame* frame)
{
    frame->SetVisible(false);
    return frame;
}

const Zek::Color kHudButton(0, 0, 0, 153);

Zek::CGuiFrame* HudButton(Zek::CGuiFrame* parent, const char* name, const char* text, const Box& box, bool primary)
{
    Zek::CGuiFrame* button = Button(parent, name, text, box, primary);
    if (!primary)
    {
        button->SetColor(kHudButton, 1);
        button->SetColor(kHudButton, 8);
        // Greyed it keeps its dark backing: over a bright sky nothing else lies under its word.
        button->SetColor(kHudButton, 4);
    }
    return button;
}

Zek::CGuiFrame* HudArrow(Zek::CGuiFrame* parent, const char* name, const char* arrow, const Box& box)
{
    Zek::CGuiFrame* button = ArrowButton(parent, name, arrow, box);
    button->SetColor(kHudButton, 1);
    button->SetColor(kHudButton, 8);
    button->SetColor(kHudButton, 4);
    return button;
}

// A frame whose position key the game sets as a fraction of its parent: anchored at the left or right edge
// (or centred when neither) and at the top or bottom edge (or centred). The position given is that
// fraction too.
void FloatRelative(Zek::CGuiFrame* frame, bool left, bool bottom, bool centreX, bool centreY, float x, float y)
{
    frame->SetKeyFlag(Zek::GKF_LEFT, left && !centreX);
    frame->SetKeyFlag(Zek::GKF_RIGHT, false);
    frame->SetKeyFlag(Zek::GKF_TOP, !bottom && !centreY);
    frame->SetKeyFlag(Zek::GKF_BOTTOM, bottom && !centreY);
    frame->SetKeyFlag(Zek::GKF_REL_POS, true);
    frame->SetPosKey(Zek::Vector2(x, y));
    frame->SaveLayoutKey();
}

// A round dot of one colour.
Zek::CGuiFrame* Dot(Zek::CGuiFrame* parent, const char* name, const Box& box, const Zek::Color& colour)
{
    Zek::CGuiFrame* dot = Panel(parent, name, box);
    dot->SetColor(colour, 15);
    dot->SetCornerRadius(box.w / 2, 15);
    return dot;
}

// A caption over a number: the caption small and dimmed, the number bold.
void ReadOut(Zek::CGuiFrame* parent, const char* caption, const char* name, const char* value, const Box& box, int size)
{
    std::string captionName = std::string(name) + "Caption";
    Label(parent, captionName.c_str(), caption, Box{box.x, box.y, box.w, 30}, kSmallSize, false, Align::Left, kTextDim);
    Label(parent, name, value, Box{box.x, box.y + 30, box.w, box.h - 30}, size, true);
}

}  // namespace GuiGen
