// The screens around a round: splash with the launch-monitor choice, main menu, loading, the offline
// screen of the online lobby.

#include "tools/guigen/GuiScreens.h"

#include "tools/guigen/GuiStyle.h"

#include <cstdio>

namespace GuiGen
{

namespace
{

Zek::CGuiFrame* Background(Zek::CGuiFrame* root)
{
    // "f43": the picture keeps its proportions on 4:3 windows and is cut at the sides instead.
    return Picture(root, "f43_Background", kBackgroundFile, Box{0, 0, kScreenW, kScreenH});
}

// The logo with the game's name and a line under it, at the top left of a menu.
void Header(Zek::CGuiFrame* root, const char* title, const char* subtitle)
{
    Image(root, "f43_Logo", "logo", Box{160, 44, 104, 104});
    Label(root, "Title", title, Box{288, 42, 1100, 66}, kTitleSize, true);
    Label(root, "Subtitle", subtitle, Box{290, 112, 1100, 40}, kBodySize, false, Align::Left, kTextDim);
}

}  // namespace

void BuildSplash(Zek::CGui& gui)
{
    Zek::CGuiFrame* root = Desktop(gui);
    Background(root);
    // Wide enough that the longest monitor's name reads at its neighbours' size on a 4:3 window too.
    Zek::CGuiFrame* panel = Panel(root, "SplashPanel", Box{210, 140, 1500, 800});
    Image(panel, "f43_Logo", "logo", Box{680, 40, 140, 140});
    Label(panel, "Title", "$$game_title", Box{40, 196, 1420, 84}, 68, true, Align::Centre);
    Label(panel, "Subtitle", "$$splash_choose", Box{40, 284, 1420, 44}, kBodySize, false, Align::Centre, kTextDim);

    // The launch monitors, two rows of three; one can be chosen.
    struct Choice
    {
        const char* frame;
        const char* text;
    };
    const Choice choices[6] = {
        {"CheckBox_Sarvo", "$$hw_sarvo"},   {"CheckBox_BF", "$$hw_bf"},     {"CheckBox_FV", "$$hw_fv"},
        {"CheckBox_Pomela", "$$hw_pomela"}, {"CheckBox_Vask", "$$hw_vask"}, {"CheckBox_Kormlund", "$$hw_kormlund"},
    };
    Zek::CGuiFrame* hardware = Group(panel, "HardwareChoice", Box{70, 356, 1360, 208});
    const int tileW = (1360 - 2 * 28) / 3;
    for (int i = 0; i < 6; ++i)
        Toggle(hardware, choices[i].frame, choices[i].text, Box{(i % 3) * (tileW + 28), (i / 3) * 112, tileW, 88}, 1,
               false);
    Label(panel, "Hint", "$$splash_hint", Box{40, 588, 1420, 40}, kSmallSize, false, Align::Centre, kTextDim);
    Button(panel, "Start", "$$splash_start", Box{560, 660, 380, 80}, true);
    // Why Pomela and Vask are greyed, under Start; shown only while they are.
    Zek::CGuiFrame* companion = Panel(panel, "FrameCompanion", Box{40, 748, 1420, 44});
    companion->SetVisible(false);
    Label(companion, "CompanionText", "$$set_companion_missing", Box{16, 0, 1388, 44}, kSmallSize, false,
          Align::Centre, kTextDim);
}

void BuildMainMenu(Zek::CGui& gui)
{
    Zek::CGuiFrame* root = Desktop(gui);
    Background(root);
    Header(root, "$$game_title", "$$mm_subtitle");

    // The local user's frame, shown by the menu only for the exclusive set-up.
    Zek::CGuiFrame* user = Panel(root, "FrameUser", Box{1440, 56, 320, 88});
    user->SetFlag(Zek::GFF_INTERACTIVE, true);
    user->SetVisible(false);
    Zek::CGuiFrame* picPlace = IconPlace(user, "f43_UserPicPlace", "user", Box{20, 16, 56, 56});
    Zek::CGuiFrame* pic = FillParent(Image(picPlace, "UserPic", "user", Box{0, 0, 56, 56}));
    pic->SetFlag(Zek::GFF_INTERACTIVE, true);
    Zek::CGuiFrame_Text* userName = Label(user, "UserNameText", "", Box{92, 0, 212, 88}, kBodySize, true);
    userName->SetFlag(Zek::GFF_INTERACTIVE, true);
    userName->mTruncate = true;
    userName->mShrink = false;

    Zek::CGuiFrame* panel = Panel(root, "CoursePanel", Box{160, 180, 1600, 664});
    Label(panel, "CoursesHeader", "$$mm_courses", Box{40, 28, 560, 52}, kHeadingSize, true);
    // Eight rows of 64 pixels; the menu makes them from the template, top row first.
    Zek::CGuiFrame* list = Group(panel, "CourseListFrame", Box{40, 96, 560, 512});
    Zek::CGuiFrame* row = Button(list, "CourseFrameTemplate", "", Box{0, 0, 560, 56});
    row->SetColor(kRowColour, 1);
    row->SetHotResize(0);
    auto* rowText = static_cast<Zek::CGuiFrame_Text*>(row->FindChild("Text", Zek::GUI_TEXT));
    rowText->SetText("$$mm_course");
    rowText->mFontSlot = kFontRegular;
    rowText->mFontSize = kBodySize;
    rowText->mAlign = Zek::GTA_LEFT | Zek::GTA_MIDDLE;
    rowText->mTruncate = true;
    rowText->SetPosKey(Zek::Vector2(24.0f, 0.0f));
    rowText->SetSizeKey(Zek::Vector2(512.0f, 56.0f));
    rowText->SaveLayoutKey();
    ArrowButton(panel, "CourseListScrollUp", "arrow_up", Box{616, 96, 56, 56});
    ArrowButton(panel, "CourseListScrollDown", "arrow_down", Box{616, 552, 56, 56});

    // The chosen course.
    Label(panel, "CourseName", "", Box{712, 28, 848, 56}, 40, true);
    Label(panel, "CourseInfo", "", Box{712, 88, 848, 40}, kBodySize, false, Align::Left, kTextDim);
    Zek::CGuiFrame* thumb = Group(panel, "CourseThumbnail", Box{712, 148, 412, 412});
    thumb->SetFlag(Zek::GFF_DRAWS, true);
    thumb->SetColor(kClear, 3);
    thumb->SetBlendKind(Zek::GUI_BLEND_BLEND);
    Button(panel, "CoursePlay", "$$mm_play", Box{1152, 148, 408, 80}, true);
    Button(panel, "CTP", "$$mm_ctp", Box{1152, 244, 408, kButtonH});
    Button(panel, "Frame_Online", "$$mm_online", Box{1152, 324, 408, kButtonH});
    Paragraph(panel, "CourseHint", "$$mm_course_hint", Box{1152, 420, 408, 140}, kSmallSize);

    // Everything that is not played on the chosen course.
    // Each button as wide as its words need, so that every label reads at one size on a 4:3 window too,
    // where the bar narrows more than its texts do.
    Zek::CGuiFrame* bar = Panel(root, "MenuBar", Box{160, 872, 1600, 120});
    struct BarButton
    {
        const char* name;
        const char* text;
        int width;
    };
    const BarButton buttons[6] = {
        {"Range", "$$mm_range", 224},         {"Frame_LD", "$$mm_longdrive", 256},
        {"Frame_Resume", "$$mm_resume", 316}, {"Frame_Settings", "$$mm_settings", 224},
        {"Frame_Back", "$$mm_refresh", 212},  {"Frame_Exit", "$$mm_exit", 168},
    };
    int x = 20;
    const int gap = (1600 - 2 * x - 1400) / 5;
    for (const BarButton& b : buttons)
    {
        Button(bar, b.name, b.text, Box{x, 28, b.width, kButtonH});
        x += b.width + gap;
    }
    // Why "Resume round" is no longer offered, under the bar: shown once a resume was refused.
    Zek::CGuiFrame* note = Panel(root, "ResumeNote", Box{460, 1000, 1000, 56});
    Label(note, "ResumeNoteText", "", Box{24, 8, 952, 40}, kSmallSize, false, Align::Centre, kTextDim);
    note->SetVisible(false);
    // Arcade games are not offered from this menu.
    Button(root, "ButtonArcade", "$$mm_arcade", Box{1520, 1000, 240, kButtonH})->SetVisible(false);
}

void BuildLoading(Zek::CGui& gui)
{
    Zek::CGuiFrame* root = Desktop(gui);
    Background(root);
    // The middle of the panel stays empty: the progress spinner and bar are drawn there.
    Zek::CGuiFrame* panel = Panel(root, "LoadingPanel", Box{620, 380, 680, 320});
    Label(panel, "LoadingTitle", "$$loading_title", Box{40, 28, 600, 56}, kHeadingSize, true, Align::Centre);
    Label(panel, "LoadingHint", "$$loading_hint", Box{40, 248, 600, 40}, kSmallSize, false, Align::Centre, kTextDim);
    Zek::CGuiFrame* tip = Panel(root, "TipPanel", Box{460, 872, 1000, 124});
    Label(tip, "TipHeader", "$$loading_tip_header", Box{32, 14, 936, 36}, kSmallSize, true, Align::Centre,
          kAccentPressed);
    Paragraph(tip, "TipText", "$$loading_tip", Box{32, 54, 936, 64}, kSmallSize);
}

void BuildOnlineWeb(Zek::CGui& gui)
{
    // The lobby's own document is its offline screen, shown over the web page when the service is down.
    Zek::CGuiFrame* root = Desktop(gui);
    Background(root);
    Zek::CGuiFrame* panel = Panel(root, "OfflinePanel", Box{560, 300, 800, 480});
    Image(panel, "f43_Logo", "logo", Box{336, 36, 128, 128});
    Label(panel, "OfflineTitle", "$$offline_title", Box{40, 180, 720, 56}, kHeadingSize, true, Align::Centre);
    Paragraph(panel, "OfflineText", "$$offline_text", Box{60, 244, 680, 100}, kBodySize);
    Button(panel, "GoOffline", "$$offline_play", Box{210, 368, 380, 80}, true);
}

}  // namespace GuiGen
