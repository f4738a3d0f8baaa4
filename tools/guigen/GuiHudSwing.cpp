// The swing panel of "shotdata_3x3_video.gui": the box the camera's swing pictures play in with its small
// player, and the top view of the club at impact with the pictures the HUD turns (club heads by club type,
// the face and path arrows, the ball), the seven contact marks across the face and the side views of the
// clubs. The pictures are painted here and written beside the document as files of their own, because the
// HUD draws them turned, each as a whole texture.
//
// Pictures are painted upright, target up: the HUD turns them by the shot's angles (a positive angle turns
// clockwise, to the right). In the top view the ball sits in the middle of the club's picture and the face
// touches it from below; the heel and the shaft are on the left, as a right-handed player sees his club.

#include "tools/guigen/GuiArt.h"
#include "tools/guigen/GuiHudPieces.h"

#include "engine/gui/Gui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace GuiGen
{

namespace
{

// The painted picture (the name alone is also the frame builder of GuiStyle.h).
using Canvas = struct GuiGen::Picture;

const Rgb kSteel{198, 204, 212};
const Rgb kSteelDark{120, 128, 140};
const Rgb kWoodHead{74, 80, 92};
const Rgb kWoodCrown{150, 158, 172};
const Rgb kFaceEdge{240, 242, 246};
const Rgb kWhiteRgb{255, 255, 255};
const Rgb kGrip{40, 40, 44};

using Inside = Shape;

// Fills the shape over the whole picture.
void Fill(Canvas& p, const Inside& inside, const Rgb& c, float alpha = 1.0f)
{
    FillShape(p, 0, 0, p.width, p.height, inside, c, alpha);
}

Inside Line(float ax, float ay, float bx, float by, float width)
{
    return [=](float x, float y) { return SegmentDistance(x, y, ax, ay, bx, by) <= width / 2.0f; };
}

Inside Ellipse(float cx, float cy, float rx, float ry)
{
    return [=](float x, float y)
    {
        const float dx = (x - cx) / rx, dy = (y - cy) / ry;
        return dx * dx + dy * dy <= 1.0f;
    };
}

Inside RoundedBox(float x0, float y0, float x1, float y1, float radius)
{
    return [=](float x, float y)
    {
        const float qx = std::max({x0 + radius - x, 0.0f, x - (x1 - radius)});
        const float qy = std::max({y0 + radius - y, 0.0f, y - (y1 - radius)});
        return x >= x0 && x <= x1 && y >= y0 && y <= y1 && qx * qx + qy * qy <= radius * radius;
    };
}

Inside Triangle(float ax, float ay, float bx, float by, float cx, float cy)
{
    return [=](float x, float y)
    {
        const float d1 = (x - bx) * (ay - by) - (ax - bx) * (y - by);
        const float d2 = (x - cx) * (by - cy) - (bx - cx) * (y - cy);
        const float d3 = (x - ax) * (cy - ay) - (cx - ax) * (y - ay);
        const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
        const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
        return !(negative && positive);
    };
}

// ---- Top views, 128 x 128: the ball's middle at (64, 64), the face line 15 pixels under it ----

constexpr int kTop = 128;
constexpr float kMid = 64.0f;
constexpr float kFace = 79.0f;

enum ClubKind
{
    CLUB_DRIVER,
    CLUB_WOOD,
    CLUB_HYBRID,
    CLUB_IRON,
    CLUB_IRON2,
    CLUB_WEDGE,
    CLUB_PUTTER,
    CLUB_KINDS
};

// The shaft as seen from above: from the hosel at the heel out to the player on the left.
void TopShaft(Canvas& p, float hoselX)
{
    Fill(p, Line(hoselX, kFace + 6.0f, 2.0f, kFace + 30.0f, 5.0f), kSteelDark);
    Fill(p, Ellipse(hoselX, kFace + 6.0f, 5.0f, 5.0f), kSteelDark);
}

Canvas PaintClubTop(int kind)
{
    Canvas p(kTop, kTop);
    switch (kind)
    {
    case CLUB_DRIVER:
    case CLUB_WOOD:
    case CLUB_HYBRID:
    {
        const float rx = kind == CLUB_DRIVER ? 42.0f : (kind == CLUB_WOOD ? 34.0f : 28.0f);
        const float ry = kind == CLUB_DRIVER ? 40.0f : (kind == CLUB_WOOD ? 30.0f : 20.0f);
        const float cx = kMid + 4.0f;
        TopShaft(p, cx - rx + 4.0f);
        // Behind the face only: the head's half ellipse, its crown lighter.
        const Inside head = [=](float x, float y) { return y >= kFace && Ellipse(cx, kFace, rx, ry)(x, y); };
        Fill(p, head, kWoodHead);
        Fill(
            p,
            [=](float x, float y)
            { return y >= kFace + 4.0f && Ellipse(cx, kFace + 2.0f, rx - 8.0f, ry - 10.0f)(x, y); },
            kWoodCrown, 0.45f);
        Fill(p, Line(cx - rx + 3.0f, kFace + 1.5f, cx + rx - 3.0f, kFace + 1.5f, 3.0f), kFaceEdge);
        break;
    }
    case CLUB_IRON:
    case CLUB_IRON2:
    case CLUB_WEDGE:
    {
        const float half = kind == CLUB_WEDGE ? 28.0f : 32.0f;
        const float depth = kind == CLUB_IRON ? 10.0f : (kind == CLUB_IRON2 ? 13.0f : 15.0f);
        const float x0 = kMid - half, x1 = kMid + half;
        TopShaft(p, x0 + 2.0f);
        Fill(p, RoundedBox(x0, kFace, x1, kFace + depth, kind == CLUB_WEDGE ? 7.0f : 4.0f), kSteel);
        // The toe rounds off more than the heel.
        Fill(p, Ellipse(x1 - 6.0f, kFace + depth / 2.0f, 7.0f, depth / 2.0f + 1.0f), kSteel);
        Fill(p, Line(x0 + 2.0f, kFace + 1.0f, x1 - 2.0f, kFace + 1.0f, 2.0f), kFaceEdge);
        Fill(p, Line(x0 + 6.0f, kFace + depth - 2.0f, x1 - 8.0f, kFace + depth - 2.0f, 2.0f), kSteelDark, 0.6f);
        break;
    }
    default:
    {
        // A mallet putter with its sight line.
        const float x0 = kMid - 36.0f, x1 = kMid + 36.0f;
        Fill(p, Line(kMid - 4.0f, kFace + 10.0f, 2.0f, kFace + 34.0f, 5.0f), kSteelDark);
        Fill(p, RoundedBox(x0, kFace, x1, kFace + 22.0f, 9.0f), kSteel);
        Fill(p, Line(kMid, kFace + 4.0f, kMid, kFace + 19.0f, 3.0f), kWhiteRgb);
        Fill(p, Line(x0 + 3.0f, kFace + 1.0f, x1 - 3.0f, kFace + 1.0f, 2.0f), kFaceEdge);
        break;
    }
    }
    return p;
}

// The face direction: a short bold arrow from the face, square to it. The HUD tints it.
Canvas PaintFaceArrow()
{
    Canvas p(kTop, kTop);
    Fill(p, Line(kMid, kFace, kMid, 28.0f, 5.0f), kWhiteRgb);
    Fill(p, Triangle(kMid - 11.0f, 30.0f, kMid + 11.0f, 30.0f, kMid, 10.0f), kWhiteRgb);
    return p;
}

// The club's path: a long thin dashed line through the ball, the way the head travelled.
Canvas PaintPathArrow()
{
    Canvas p(kTop, kTop);
    for (float y = 124.0f; y > 24.0f; y -= 14.0f)
        Fill(p, Line(kMid, y, kMid, y - 8.0f, 3.0f), kWhiteRgb);
    Fill(p, Triangle(kMid - 8.0f, 22.0f, kMid + 8.0f, 22.0f, kMid, 6.0f), kWhiteRgb);
    return p;
}

Canvas PaintBall()
{
    Canvas p(64, 64);
    Fill(p, Ellipse(32.0f, 32.0f, 30.0f, 30.0f), Rgb{150, 156, 164});
    Fill(p, Ellipse(31.0f, 31.0f, 28.0f, 28.0f), kWhiteRgb);
    // A soft shade away from the light and a few dimples.
    Fill(
        p, [](float x, float y) { return Ellipse(31.0f, 31.0f, 28.0f, 28.0f)(x, y) && x + y > 78.0f; },
        Rgb{200, 206, 214}, 0.6f);
    const float dimples[][2] = {{22, 22}, {36, 18}, {44, 30}, {28, 36}, {18, 32}, {38, 44}, {26, 48}};
    for (const auto& d : dimples)
        Fill(p, Ellipse(d[0], d[1], 3.0f, 3.0f), Rgb{210, 214, 220}, 0.8f);
    return p;
}

// ---- Side views, 128 x 160: the shaft from the top down to the head on the ground ----

Canvas PaintClubSide(int kind)
{
    Canvas p(128, 160);
    const bool putter = kind == CLUB_PUTTER;
    const float shaftFoot = putter ? 64.0f : 40.0f;
    Fill(p, Line(putter ? 70.0f : 104.0f, 0.0f, shaftFoot, putter ? 132.0f : 126.0f, 5.0f), kSteelDark);
    Fill(p, Line(putter ? 70.0f : 104.0f, 0.0f, putter ? 68.0f : 98.0f, 16.0f, 8.0f), kGrip);
    switch (kind)
    {
    case CLUB_DRIVER:
    case CLUB_WOOD:
    case CLUB_HYBRID:
    {
        const float rx = kind == CLUB_DRIVER ? 46.0f : (kind == CLUB_WOOD ? 38.0f : 30.0f);
        const float ry = kind == CLUB_DRIVER ? 22.0f : (kind == CLUB_WOOD ? 16.0f : 14.0f);
        const float cx = 36.0f + rx, cy = 150.0f - ry;
        Fill(p, Ellipse(cx, cy, rx, ry), kWoodHead);
        Fill(p, Ellipse(cx - 4.0f, cy - ry / 3.0f, rx - 10.0f, ry / 2.0f), kWoodCrown, 0.5f);
        Fill(p, Line(cx - rx + 4.0f, 150.0f, cx + rx - 6.0f, 150.0f, 3.0f), kFaceEdge);
        break;
    }
    case CLUB_IRON:
    case CLUB_IRON2:
    case CLUB_WEDGE:
    {
        const float top = kind == CLUB_IRON ? 118.0f : (kind == CLUB_IRON2 ? 110.0f : 102.0f);
        Fill(p, RoundedBox(30.0f, top, 108.0f, 152.0f, kind == CLUB_WEDGE ? 18.0f : 12.0f), kSteel);
        for (float y = top + 10.0f; y < 146.0f; y += 7.0f)
            Fill(p, Line(44.0f, y, 96.0f, y, 2.0f), kSteelDark, 0.7f);
        break;
    }
    default:
        Fill(p, RoundedBox(18.0f, 130.0f, 110.0f, 152.0f, 6.0f), kSteel);
        Fill(p, Line(22.0f, 150.0f, 106.0f, 150.0f, 2.0f), kFaceEdge);
        break;
    }
    return p;
}

// ---- The player's icons, 48 x 48, white ----

enum SeqIcon
{
    SEQ_BACK,
    SEQ_PAUSE,
    SEQ_PLAY,
    SEQ_FORWARD
};

Canvas PaintSequenceIcon(int icon)
{
    Canvas p(48, 48);
    switch (icon)
    {
    case SEQ_BACK:
        Fill(p, RoundedBox(10.0f, 10.0f, 16.0f, 38.0f, 1.5f), kWhiteRgb);
        Fill(p, Triangle(38.0f, 10.0f, 38.0f, 38.0f, 17.0f, 24.0f), kWhiteRgb);
        break;
    case SEQ_PAUSE:
        Fill(p, RoundedBox(12.0f, 10.0f, 20.0f, 38.0f, 2.0f), kWhiteRgb);
        Fill(p, RoundedBox(28.0f, 10.0f, 36.0f, 38.0f, 2.0f), kWhiteRgb);
        break;
    case SEQ_PLAY:
        Fill(p, Triangle(14.0f, 9.0f, 14.0f, 39.0f, 39.0f, 24.0f), kWhiteRgb);
        break;
    default:
        Fill(p, Triangle(10.0f, 10.0f, 10.0f, 38.0f, 31.0f, 24.0f), kWhiteRgb);
        Fill(p, RoundedBox(32.0f, 10.0f, 38.0f, 38.0f, 1.5f), kWhiteRgb);
        break;
    }
    return p;
}

// Where the pictures lie, as the documents name them: from the read root, like the atlas (a name without
// "../" is not taken from the document's folder).
constexpr const char* kPictureFolder = "content_parvane/guis/HV/";

std::string PicturePath(const char* file)
{
    return std::string(kPictureFolder) + file;
}

// The frame shows the picture file (beside the document) as its image 0.
void SetPicture(Zek::CGuiFrame* frame, const char* file)
{
    frame->SetImage(PicturePath(file).c_str(), 0, true);
    frame->SetBlendKind(Zek::GUI_BLEND_BLEND);
}

Zek::CGuiFrame* PictureFrame(Zek::CGuiFrame* parent, const char* name, const char* file, const Box& box)
{
    return Image(parent, name, PicturePath(file).c_str(), box);
}

struct ClubNames
{
    const char* top;   // child of "Club"
    const char* side;  // child of "ClubSide"
    const char* file;  // file name part
};
const ClubNames kClubs[CLUB_KINDS] = {
    {"Driver", "Driver", "driver"}, {"Wood", "Wood", "wood"},          {"Hybrid", "Hybrid", "hybrid"},
    {"Iron", "Iron", "iron"},       {"Iron_2_top", "Iron_2", "iron2"}, {"Wedge", "Wedge", "wedge"},
    {"Putter", "Putter", "putter"},
};

std::string TopFile(int kind)
{
    return std::string("swing_top_") + kClubs[kind].file + ".png";
}

std::string SideFile(int kind)
{
    return std::string("swing_side_") + kClubs[kind].file + ".png";
}

const char* const kSequenceFiles[4] = {"swing_seq_back.png", "swing_seq_pause.png", "swing_seq_play.png",
                                       "swing_seq_forward.png"};

}  // namespace

Zek::CGuiFrame* HudSwingPanel(Zek::CGuiFrame* panel, const Box& impact, const Box& sequence)
{
    // The top view of the impact; the contact text of the shot-data panels sits at its foot.
    Zek::CGuiFrame* swing = Panel(panel, "SwingFrame", impact);
    swing->SetColor(kRowColour, 15);
    swing->SetCornerRadius(kButtonRadius, 15);
    const int view = 160;
    const Box clubBox{16, 8, view, view};
    // "Club" gives the place and size of the head; its own picture is the iron's, its children hold one per
    // club type. The HUD draws these pictures turned itself, so the frames stay hidden.
    Zek::CGuiFrame* club = Hidden(PictureFrame(swing, "Club", TopFile(CLUB_IRON).c_str(), clubBox));
    for (int k = 0; k < CLUB_KINDS; ++k)
    {
        PictureFrame(club, kClubs[k].top, TopFile(k).c_str(), Box{0, 0, view, view});
    }
    Zek::CGuiFrame* face = Hidden(PictureFrame(swing, "ClubDir", "swing_face_arrow.png", clubBox));
    face->SetColor(Zek::Color(255, 160, 40, 255), 1);
    Zek::CGuiFrame* path = Hidden(PictureFrame(swing, "SwingPath", "swing_path_arrow.png", clubBox));
    path->SetColor(Zek::Color(90, 200, 255, 255), 1);
    // The ball is drawn in the middle of the head's picture at the size of "BallFrame"; the frame's own place
    // only anchors the direction text, which the HUD puts 50 pixels beside it and 60 under it: so the frame
    // sits where that text lands under the contact marks, clear of the head.
    const int ball = 40;
    Hidden(PictureFrame(swing, "BallFrame", "swing_ball.png", Box{74, 132, ball, ball}));
    Label(swing, "TextAzimuth", "", Box{24, 202, 200, 30}, 22, false, Align::Left, kTextDim);

    // Where the face met the ball: seven marks from the toe (right) to the heel (left); the HUD enables one.
    const int marks = 7, step = 22, dot = 14;
    const int markY = clubBox.y + view + 4;
    Zek::CGuiFrame* strip = Panel(swing, "ContactStrip",
                                  Box{clubBox.x + (view - marks * step) / 2 - 6, markY, marks * step + 12, dot + 12});
    strip->SetCornerRadius((dot + 12) / 2, 15);
    for (int i = 0; i < marks; ++i)
    {
        char name[8];
        std::snprintf(name, sizeof(name), "Pos_%d", i + 1);
        Zek::CGuiFrame* mark = Dot(strip, name, Box{6 + (marks - 1 - i) * step + (step - dot) / 2, 6, dot, dot}, kGood);
        mark->GetColors().disabled = Zek::Color(255, 255, 255, 40);
        mark->SetEnabled(i == 3);
    }

    // The side views, one shown for the club in hand.
    Zek::CGuiFrame* side = Group(swing, "ClubSide", Box{impact.w - 16 - 128, 8, 128, 160});
    for (int k = 0; k < CLUB_KINDS; ++k)
    {
        Zek::CGuiFrame* picture = PictureFrame(side, kClubs[k].side, SideFile(k).c_str(), Box{0, 0, 128, 160});
        picture->SetVisible(k == CLUB_IRON);
    }

    // The camera's pictures and their player.
    const int buttonsH = 52;
    Zek::CGuiFrame* pictures =
        Panel(panel, "FrameSequence", Box{sequence.x, sequence.y, sequence.w, sequence.h - buttonsH - 8});
    pictures->SetColor(Zek::Color(0, 0, 0, 120), 15);
    const char* const buttons[4][2] = {{"FrameSeqBwd", kSequenceFiles[SEQ_BACK]},
                                       {"FrameSeqStop", kSequenceFiles[SEQ_PAUSE]},
                                       {"FrameSeqPlay", kSequenceFiles[SEQ_PLAY]},
                                       {"FrameSeqFwd", kSequenceFiles[SEQ_FORWARD]}};
    const int buttonW = 72, gap = 12;
    const int left = sequence.x + (sequence.w - 4 * buttonW - 3 * gap) / 2;
    for (int i = 0; i < 4; ++i)
    {
        Zek::CGuiFrame* button =
            HudArrow(panel, buttons[i][0], "arrow_up",
                     Box{left + i * (buttonW + gap), sequence.y + sequence.h - buttonsH, buttonW, buttonsH});
        Zek::CGuiFrame* icon = button->FindChild("f43_Icon", Zek::GUI_ANY);
        SetPicture(icon, buttons[i][1]);
    }
    return swing;
}

bool SaveSwingPictures(const std::string& folder)
{
    bool ok = true;
    auto save = [&](const std::string& file, const Canvas& picture)
    { ok = SavePicture(folder + "/" + file, picture) && ok; };
    for (int k = 0; k < CLUB_KINDS; ++k)
    {
        save(TopFile(k), PaintClubTop(k));
        save(SideFile(k), PaintClubSide(k));
    }
    save("swing_face_arrow.png", PaintFaceArrow());
    save("swing_path_arrow.png", PaintPathArrow());
    save("swing_ball.png", PaintBall());
    for (int i = 0; i < 4; ++i)
        save(kSequenceFiles[i], PaintSequenceIcon(i));
    return ok;
}

}  // namespace GuiGen
