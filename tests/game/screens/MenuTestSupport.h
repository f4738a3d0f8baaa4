#pragma once
// What the menu screens' tests share: small ".gui" documents written from a tree of named frames, a renderer
// on the recording GL stand-in at 1920 x 1080, the GUI's state hooks, the user folder and the working folder
// in scratch folders, and stand-in states under every name the menus switch to, so that a switch can be
// read back by name.

#include "game/screens/ChosenCourse.h"
#include "game/screens/CourseCatalog.h"
#include "game/screens/CourseCatalogTestHooks.h"
#include "game/screens/CourseMount.h"
#include "game/screens/GameGlobals.h"
#include "game/screens/Settings.h"
#include "game/screens/StateBase.h"

#include "game/golf/play/GolfLogic.h"

#include "engine/core/File.h"
#include "engine/core/Platform.h"
#include "engine/core/Qpk.h"
#include "engine/core/QpkTestHooks.h"
#include "engine/framework/StateManager.h"
#include "engine/gui/GuiFrameText.h"
#include "engine/gui/GuiStateHooks.h"
#include "tests/engine/gui/GuiTestSupport.h"
#include "tests/support/ResetCore.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <cstring>
#include <string>
#include <vector>

// A font backend that keeps every text the HUD draws, with the style it was drawn in.
struct DrawnText
{
    std::string text;
    float x, y;
    float size;
    Zek::Color colour;
    int align;
};
struct RecordingFonts : Zek::IGuiFontBackend
{
    void SetStyle(int, float s, const Zek::Color& c, int a) override
    {
        size = s;
        colour = c;
        align = a;
    }
    // Texts measure nothing unless a test gives the characters a width (a share of the size).
    float GetTextWidth(const char* text) override { return charWidth * size * static_cast<float>(std::strlen(text)); }
    float GetLineHeight() override { return 10.0f; }
    int BreakLines(const char*, const char*, float, TextRow*, int, int*) override { return 0; }
    void DrawText(float x, float y, const char* text) override { texts.push_back({text, x, y, size, colour, align}); }
    void DrawTextFitted(float, float, const char*, float, const char*, bool) override {}
    void DrawTextBox(float, float, const char*, float, float, const char*, bool) override {}

    std::vector<DrawnText> texts;
    float charWidth = 0.0f;
    float size = 0.0f;
    Zek::Color colour;
    int align = 0;
};

// One frame of a test document: its record tag ("Frame", "Text", "CheckBox", "EditBox"), name, position
// and size in pixels (y from the bottom) and children.
struct MenuNode
{
    std::string tag;
    std::string name;
    int x = 0, y = 0, w = 100, h = 40;
    std::vector<MenuNode> children;
};

inline MenuNode MFrame(const std::string& name, std::vector<MenuNode> children = {}, int x = 0, int y = 0, int w = 100,
                       int h = 40)
{
    return MenuNode{"Frame", name, x, y, w, h, std::move(children)};
}
inline MenuNode MText(const std::string& name, int x = 0, int y = 0)
{
    return MenuNode{"Text", name, x, y, 100, 40, {}};
}
inline MenuNode MCheck(const std::string& name, int x = 0, int y = 0)
{
    return MenuNode{"CheckBox", name, x, y, 40, 40, {}};
}
inline MenuNode MEdit(const std::string& name)
{
    return MenuNode{"EditBox", name, 0, 0, 200, 40, {MText("Text")}};
}

inline void WriteMenuNode(const MenuNode& n, std::string& out, int& uid)
{
    out += "<" + n.tag + " Name=\"" + n.name + "\" Uid=\"" + std::to_string(uid++) + "\"><Keys><Key Pos=\"" +
           std::to_string(n.x) + " " + std::to_string(n.y) + "\" Size=\"" + std::to_string(n.w) + " " +
           std::to_string(n.h) + "\"/></Keys>";
    if (!n.children.empty())
    {
        out += "<Children Count=\"" + std::to_string(n.children.size()) + "\">";
        for (const MenuNode& c : n.children)
            WriteMenuNode(c, out, uid);
        out += "</Children>";
    }
    out += "</" + n.tag + ">\n";
}

// A version 7 document whose 1920 x 1080 root holds the frames.
inline std::string MenuGui(const std::vector<MenuNode>& frames)
{
    int uid = 2;
    std::string body;
    for (const MenuNode& f : frames)
        WriteMenuNode(f, body, uid);
    return "<Gui Ver=\"7\" Uid=\"500\"><Frame Name=\"Root\" Uid=\"1\"><Keys><Key Pos=\"0 0\" Size=\"1920 1080\"/>"
           "</Keys><Children Count=\"" +
           std::to_string(frames.size()) + "\">\n" + body + "</Children></Frame></Gui>\n";
}

// A screen standing in for the game's under a name the menus switch to, counting how often it was entered.
class CountingState : public CState
{
public:
    using CState::CState;
    bool Init() override
    {
        ++mEntered;
        return CState::Init();
    }
    int mEntered = 0;
};

// The fixture of the menu tests. The working folder is a scratch folder (courses are read from "courses/"
// under it), the user folder another.
class MenuFixture : public GuiFixture
{
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        char folder[4096] = {};
        ASSERT_NE(getcwd(folder, sizeof(folder)), nullptr);
        mRunDir = folder;
        ASSERT_NO_FATAL_FAILURE(mCwd.Enter("zel_menus_"));
        Zek::SetDataPaths("", (mUser.Path() + "/").c_str());
        TestReset_SearchPaths();
        Platform_SetCommonDataFolder((mCommon.Path() + "/").c_str());
        Gui_InstallStateHooks();
        RegisterTargets();
        gSettings = GameSettings();
        gCourseCatalog.Clear();
        gCourseIndex = -1;
        gStartHole = 1;
        gSetupXml.Clear();
        gCourseXmlPath.Clear();
        gResumeGame = false;
        gMountedCourseArchive.Clear();
        gLegacyStart = false;
        GameMode = GAMEMODE_COURSE;
        ChosenCourse_Reset();
        // No archive read or kept by a case before: each case's archives are its own.
        CourseMount_Shutdown();
        Zek::Qpk_ForgetDirectories();
    }
    void TearDown() override
    {
        // A scan asked for ends before its folders go away, and so does a read of the chosen course.
        CourseCatalog_HoldScans(false);
        CourseCatalog_Finish();
        ChosenCourse_Reset();
        CourseMount_Shutdown();
        if (mState)
        {
            mState->Exit();
            delete mState;
            mState = nullptr;
        }
        gStateManager.DeleteAll();
        StateGui_Set(nullptr);
        gCourseCatalog.Clear();
        gCourseIndex = -1;
        gMountedCourseArchive.Clear();
        TestReset_SearchPaths();
        Platform_SetCommonDataFolder("");
        Zek::SetDataPaths("", "");
        gSettings = GameSettings();
        gLegacyStart = false;
        GameMode = GAMEMODE_COURSE;
        ASSERT_NO_FATAL_FAILURE(mCwd.Leave());
        GuiFixture::TearDown();
    }

    // Enters the state on a document of these frames; the fixture exits and deletes it at the end.
    template <class T>
    T* Enter(const char* stateName, const std::vector<MenuNode>& frames)
    {
        const std::string path = WriteGui((std::string(stateName) + ".gui").c_str(), MenuGui(frames));
        T* state = new T(stateName, path.c_str());
        mState = state;
        EXPECT_TRUE(state->Init());
        return state;
    }
    // Waits for the course scan a state asked for, takes its result and runs one frame of the state, as the
    // game's next frame would; then the same for the read of the course it chose.
    void FinishCatalogue()
    {
        CourseCatalog_Finish();
        if (mState)
            mState->Update(kFrame);
        FinishChosenCourse();
    }
    // Waits for the read of the chosen course (its thumbnail and course XML) and runs one frame of the state;
    // then the same for a course archive's mount asked for meanwhile.
    void FinishChosenCourse()
    {
        ChosenCourse_Finish();
        if (mState)
            mState->Update(kFrame);
        FinishMount();
    }
    // Waits for the read of a course archive's directory asked for and runs one frame of the state, which
    // mounts it.
    void FinishMount()
    {
        CourseMount_Finish();
        if (mState)
            mState->Update(kFrame);
    }
    // The read of the course gCourseIndex the main menu makes when the course is chosen, waited for and taken
    // as the menu takes it: the screens after the menu find the course's facts in.
    void ReadTheChosenCourse()
    {
        ASSERT_TRUE(gCourseIndex >= 0 && gCourseIndex < gCourseCatalog.Count());
        ChosenCourse_Ask(gCourseCatalog[gCourseIndex], false);
        ChosenCourse_Finish();
        ChosenCourseRead read;
        ASSERT_TRUE(ChosenCourse_Take(read));
    }
    // Leaves and deletes the state entered last.
    void Leave()
    {
        if (!mState)
            return;
        mState->Exit();
        delete mState;
        mState = nullptr;
    }

    Zek::CGuiFrame* Find(const char* name) const
    {
        return mState && mState->mGui ? mState->mGui->FindFrame(name, Zek::GUI_ANY, false) : nullptr;
    }
    // A click on the frame, then one frame of the state.
    void Click(const char* name)
    {
        Zek::CGuiFrame* frame = Find(name);
        ASSERT_NE(frame, nullptr) << name;
        ClickFrame(frame);
    }
    void ClickFrame(Zek::CGuiFrame* frame)
    {
        mState->mGui->PushEvent(Zek::GuiEvent(frame, Zek::GUI_EVENT_CLICK));
        mState->Update(kFrame);
    }

    // The name of the state the last switch asked for ("" when none), and a fresh queue.
    std::string TakeSwitch()
    {
        const CState* queued = gStateManager.GetQueued();
        const std::string name = queued ? queued->mName.GetBuffer() : "";
        gStateManager.DeleteAll();
        RegisterTargets();
        return name;
    }

    // A course folder in "courses/" with its XML, landscape settings and an objects list of 18 red tees
    // (plus the extra objects given); returns the path of its XML as the catalogue writes it.
    std::string WriteCourse(const std::string& folder, const std::string& name, int onlineId,
                            const std::string& courseExtra = "", const std::string& objectsExtra = "")
    {
        const std::string dir = mCwd.Path() + "/courses/" + folder;
        std::filesystem::create_directories(dir);
        WriteWholeFile(dir + "/Course.xml", "<CourseInfo><Info CourseName=\"" + name +
                                                "\" Halvekname=\"\" Location=\"Loc " + name + "\" online_id=\"" +
                                                std::to_string(onlineId) + "\"/>" + courseExtra + "</CourseInfo>");
        WriteWholeFile(dir + "/LandscapeSettings.xml", "<LandscapeSettings Ver=\"9\"/>");
        std::string objects = "<Objects>\n";
        for (int i = 1; i <= 18; ++i)
            objects += "<t type=\"golf_tee_red\" index=\"" + std::to_string(i) + "\" pos=\"8 8 8\"/>\n";
        WriteWholeFile(dir + "/objects_list.xml", objects + objectsExtra + "</Objects>");
        return "courses/" + folder + "/Course.xml";
    }

    static constexpr float kFrame = 1.0f / 60.0f;

    std::string mRunDir;  // the run folder the test started in, before it entered its scratch folder
    ScratchCwd mCwd;
    ScratchDir mUser{"zel_menus_user_"};
    ScratchDir mCommon{"zel_menus_common_"};
    CState* mState = nullptr;

private:
    static void RegisterTargets()
    {
        for (const char* name :
             {"Splash", "MainMenu", "Settings", "Options", "OptionsCTP", "OptionsHoles", "OptionsPractice", "Loading",
              "Game", "Exiting", "OnlineMenu", "GameArcade", "Longdrive"})
            gStateManager.AddState(new CState(name, ""));
    }
};
