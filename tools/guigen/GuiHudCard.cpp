// "game.gui": score card, hole score, second player and flag panel, lie panel, top list, swing panel.

#include "tools/guigen/GuiHudPieces.h"
#include "tools/guigen/GuiScreens.h"

namespace GuiGen
{

namespace
{

// The card holds eight players on four tees at most. Its eighteen columns are wide enough for a hole's length
// in three digits at the size of every other cell on a 4:3 window too, where the card narrows more than its
// texts: so it takes the width of the screen but its margins, over the round's buttons, which it hides while
// it is open (a click on the card closes it).
constexpr int kCardRowH = 44;
constexpr int kCardRows = 15;  // eight players, four tees, holes, par and handicap
constexpr int kCardTop = 80;   // the rows start under the course's name
constexpr int kCardFoot = 52;  // the line that says how the card closes
constexpr int kLeftX = 24;
constexpr int kLeftW = 216;
constexpr int kCellW = 74;
constexpr int kCellsX = kLeftX + kLeftW + 8;
constexpr int kCellsW = 18 * kCellW;
constexpr int kRightW = 120;
constexpr int kCardW = kCellsX + kCellsW + 8 + kRightW + 24;

const Zek::Color kCellColour(255, 255, 255, 40);

// A frame laid out as fractions of its parent from its top-left corner, as the score card's cells are.
void RelativeCell(Zek::CGuiFrame* frame, float x, float y, float w, float h)
{
    frame->SetKeyFlag(Zek::GKF_REL_POS, true);
    frame->SetKeyFlag(Zek::GKF_REL_SIZE, true);
    frame->SetPosKey(Zek::Vector2(x, y));
    frame->SetSizeKey(Zek::Vector2(w, h));
    frame->SaveLayoutKey();
}

Zek::CGuiFrame* CardBox(Zek::CGuiFrame* parent, const char* name, const Box& box, Align align = Align::Centre)
{
    Zek::CGuiFrame* frame = Panel(parent, name, box);
    frame->SetColor(kCellColour, 15);
    frame->SetCornerRadius(6, 15);
    const int inset = align == Align::Centre ? 2 : 12;
    Label(frame, "Text", "", Box{inset, 0, box.w - 2 * inset, box.h}, kSmallSize, true, align);
    return frame;
}

// The full score card: its opaque back, the course's name, the row template the HUD copies for every row, the
// holder the copies go into and the line at its foot. The HUD fits the back and the foot's line to the rows
// it builds, so that the card is no taller than its rows. The four old row pieces stay as hidden frames for
// documents that still look for them.
void ScoreCard(Zek::CGuiFrame* root)
{
    const int height = kCardTop + kCardRows * kCardRowH + kCardFoot;
    // Opaque: the card covers the player and shot panels, the round's buttons and the messages, whose texts
    // must not show through its rows. It takes the click that closes it, wherever on the card it lands.
    Zek::CGuiFrame* card = Hidden(Dialog(root, "FullScoreCard", Box{40, 140, kCardW, height}));
    card->SetFlag(Zek::GFF_INTERACTIVE, true);
    Zek::CGuiFrame* info = Group(card, "SC_CourseInfo", Box{24, 16, kCardW - 48, 56});
    Label(info, "Text", "", Box{0, 0, kCardW - 48, 56}, kHeadingSize, true);
    for (const char* name : {"SC_Row", "SC_Left", "SC_Total", "SC_RowAlt"})
        Hidden(Group(card, name, Box{0, kCardTop, kCardW, kCardRowH}));

    Zek::CGuiFrame* row = Hidden(Group(card, "SC_RowTemplate", Box{0, kCardTop, kCardW, kCardRowH}));
    // A long name ends in an ellipsis rather than taking a smaller size than the captions above it.
    Zek::CGuiFrame* left = CardBox(row, "Left", Box{kLeftX, 2, kLeftW, kCardRowH - 4}, Align::Left);
    auto* leftText = static_cast<Zek::CGuiFrame_Text*>(left->FindChild("Text", Zek::GUI_TEXT));
    leftText->mShrink = false;
    leftText->mTruncate = true;
    Zek::CGuiFrame* mid = Group(row, "Mid", Box{kCellsX, 0, kCellsW, kCardRowH});
    RelativeCell(CardBox(mid, "bg", Box{0, 0, kCellW, kCardRowH}), 0.0f, 0.0f, 1.0f / 18.0f, 1.0f);
    CardBox(row, "Right", Box{kCellsX + kCellsW + 8, 2, kRightW, kCardRowH - 4});

    Group(card, "ScorecardHolder", Box{0, kCardTop, kCardW, kCardRows * kCardRowH});
    Label(card, "SC_CloseHint", "$$hud_card_close", Box{24, kCardTop + kCardRows * kCardRowH + 8, kCardW - 48, 36},
          kSmallSize, false, Align::Left, kTextDim);
}

// The hole score: the three boxes of one line, which the HUD draws once per player with the texts over them.
// The frame sits in the middle of the screen (its key is set to the centre).
void HoleScore(Zek::CGuiFrame* root)
{
    const int lineH = 72;
    // Narrower than the gap between the left column and the view buttons left of the map.
    Zek::CGuiFrame* holeScore = Hidden(Group(root, "HoleScore", Box{580, 504, 760, lineH}));
    FloatRelative(holeScore, false, false, true, true, 0.0f, 0.0f);
    Panel(holeScore, "HS_Name", Box{0, 0, 400, lineH});
    Panel(holeScore, "HS_Result", Box{412, 0, 212, lineH});
    Panel(holeScore, "HS_Score", Box{636, 0, 124, lineH});
}

// Who plays after the current player, and where his ball lies; under the player's panel, clear of the top
// middle, where the flag panel stands over a far flag.
void NextPlayer(Zek::CGuiFrame* root)
{
    Zek::CGuiFrame* next = Hidden(Panel(root, "FramePlayer2", Box{40, 288, 560, 72}));
    Zek::CGuiFrame_Text* name = Label(next, "CurrentPlayer2", "", Box{20, 4, 520, 34}, kBodySize, true);
    name->mTruncate = true;
    Label(next, "CurrentShot2", "", Box{20, 38, 520, 30}, kSmallSize, false, Align::Left, kTextDim);
}

// The loft and bunker warnings: a box that pulses, and a pointer under it down to the ball.
void Warning(Zek::CGuiFrame* root, const char* name, const char* text)
{
    Zek::CGuiFrame* warning = Hidden(Group(root, name, Box{660, 184, 600, 112}));
    Zek::CGuiFrame* pulse = Panel(warning, "PulseFrame", Box{0, 0, 600, 64});
    pulse->SetColor(Zek::Color(170, 60, 0, 200), 15);
    Label(pulse, "Text", text, Box{20, 0, 560, 64}, kBodySize, true, Align::Centre);
    Zek::CGuiFrame* pointer = Image(warning, "PulseFrame_Pointer", "arrow_down", Box{276, 64, 48, 48});
    pointer->SetColor(Zek::Color(170, 60, 0, 200), 15);
}

}  // namespace

void HudCardPanels(Zek::CGuiFrame* root)
{
    NextPlayer(root);
    Warning(root, "WarningLoft", "$$hud_warn_loft");
    Warning(root, "WarningBunker", "$$hud_warn_bunker");
}

void HudCardPages(Zek::CGuiFrame* root)
{
    ScoreCard(root);
    HoleScore(root);
}

const char* const kHudCardTexts[][2] = {
    {"UpNext", "Up next"},  {"Conceded", "Conceded"},   {"InHole", "In the hole"}, {"ToHole:", "To hole:"},
    {"c_uphill", "uphill"}, {"c_downhill", "downhill"}, {"c_level", "Level"}, {"hud_card_close", "Click the card to close it"},
    {"sc_lengths_yards", "Lengths in yards."}, {"sc_lengths_metres", "Lengths in metres."},
    {nullptr, nullptr},
};

}  // namespace GuiGen
