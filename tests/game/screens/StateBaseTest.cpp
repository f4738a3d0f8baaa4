// The screens' state base: no click on entering a state and one per press, the provider's status codes one a
// frame, the start tee from a course's objects list, the tee type names, a saved round's resume, and the two
// layout passes (the 4:3 adaptation of "f43" frames and the desktop's relative layout).
#include "game/screens/StateBase.h"
#include "game/screens/ChosenCourse.h"
#include "game/screens/CourseCatalog.h"
#include "game/screens/GameGlobals.h"
#include "game/screens/Settings.h"

#include "game/golf/course/CourseData.h"
#include "game/golf/play/GolfLogicCTPOnline.h"

#include "engine/core/File.h"
#include "engine/core/Platform.h"
#include "engine/gui/GuiLayout.h"
#include "engine/gui/GuiStateHooks.h"
#include "tests/engine/gui/GuiTestSupport.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

using Zek::CGuiFrame;
using Zek::Vector2;
using Zek::Vector2i;

// Status codes handed out as the real providers do: oldest first; every code taken is recorded.
class QueueProviders : public IGameProviders
{
public:
    bool Create(int) override { return true; }
    bool Init() override { return true; }
    void DeInit() override {}
    void Update(float) override {}
    void SetParam(const char* name, const char* value) override { params.push_back(std::string(name) + "=" + value); }
    void SelectInterface(const char*) override {}
    bool SecondPlatformReported() override { return false; }
    void Destroy() override {}
    intptr_t WindowProc(void*, uint32_t, uintptr_t, intptr_t) override { return 0; }
    // Hands out one code per call. On an empty queue it returns false and leaves lastStatus
    // untouched, so the caller's previous code survives a frame with nothing to report.
    bool TakeStatus(int& lastStatus) override
    {
        if (codes.empty())
            return false;
        lastStatus = codes.front();
        codes.pop_front();
        // The reset for code 8 is recorded here, by the fake itself. A test that expects exactly
        // one "reset=" would therefore also notice a second one sent by the state.
        if (lastStatus == 8)
            SetParam("reset", "");
        return true;
    }

    std::deque<int> codes;
    std::vector<std::string> params;
};

// The smallest concrete state: Init does nothing beyond the base's InitCommon, so what the tests
// observe comes from the base class. An empty document path makes a state for tests that need no
// GUI.
class TestState : public CState_Base
{
public:
    using CState_Base::CState_Base;
    bool Init() override { return InitCommon(); }
};

// The one button covers x 200 to 300 and y 100 to 140 of a 1920 by 1080 root. The press at (250,
// 120) lands in its middle; move both together.
const char kButtonGui[] = R"(<Gui Ver="7" Uid="10">
  <Frame Name="Root" FrameFlags="48" Uid="1">
    <Keys><Key Pos="0 0" Size="1920 1080"/></Keys>
    <Children Count="1">
      <Frame Name="Go" FrameFlags="120" Uid="2" Col="255 255 255 255">
        <Keys><Key Pos="200 100" Size="100 40"/></Keys>
      </Frame>
    </Children>
  </Frame>
</Gui>
)";

// The screens keep their state in globals, so this fixture puts the ones the course tests touch
// into a known state before each test and undoes mounts and pointers afterwards. A test that
// changes other globals, such as the settings, has to restore them itself.
class StateBaseTest : public GuiFixture
{
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        Gui_InstallStateHooks();
        GameProviders_Set(&mProviders);
        gCourseCatalog.Clear();
        gCourseIndex = -1;
        gStartHole = 1;
        // Three different non-zero coordinates serve as a marker: a test can tell a start tee that
        // was never written from one that was set, even to zero.
        gStartTeePosition = Zek::Vector3(1.0f, 2.0f, 3.0f);
        ChosenCourse_Reset();
    }
    // The states are deleted while the providers are still installed, and the providers' pointer
    // is cleared before the fixture, which holds them as a member, goes away. The base fixture is
    // torn down last because its GUI support was set up first.
    void TearDown() override
    {
        ChosenCourse_Reset();
        mManager.DeleteAll();
        gStateManager.DeleteAll();
        GameProviders_Set(nullptr);
        StateGui_Set(nullptr);
        gCourseCatalog.Clear();
        gCourseIndex = -1;
        // A course mounted by a test stays on the process-wide search path until it is removed
        // here; otherwise later tests could find its files. The name is cleared only afterwards,
        // since the removal needs it.
        if (!gMountedCourseArchive.IsEmpty())
            Zek::RemoveSearchPath(gMountedCourseArchive.GetBuffer());
        gMountedCourseArchive.Clear();
        GuiFixture::TearDown();
    }

    // A course folder with Course.xml and the objects lists given (name, text).
    std::string MakeCourse(const char* folder, const std::vector<std::pair<std::string, std::string>>& files)
    {
        // Creates missing parent folders too, and does nothing when the folder already exists.
        std::filesystem::create_directories(mDir.File(folder));
        std::string path;
        for (const auto& [name, text] : files)
        {
            const std::string written = mDir.WriteText((std::string(folder) + "/" + name).c_str(), text.c_str());
            // Only the course XML's path is returned, wherever it stands in the list. The result
            // is empty when the list has no "Course.xml".
            if (name == "Course.xml")
                path = written;
        }
        return path;
    }

    QueueProviders mProviders;
    CStateManager mManager;
};

TEST_F(StateBaseTest, EnteringPlaysNoClickAndAPressPlaysExactlyOne)
{
    TestState* state = new TestState("Menu", WriteGui("menu.gui", kButtonGui).c_str());
    mManager.AddState(state);
    // The switch is only queued here; it takes effect in a later Update, which is why the frames
    // are run before the current state is checked.
    mManager.QueueSwitch(state);
    // The click counter is global and is not reset by the fixture, so the test compares
    // differences instead of absolute counts.
    const int before = Screens_GetClickCount();
    for (int frame = 0; frame < 3; ++frame)
        mManager.Update(1.0f / 60.0f);
    ASSERT_EQ(mManager.GetCurrent(), state);
    // Fatal on purpose: the steps below dereference mGui.
    ASSERT_NE(state->mGui, nullptr);
    EXPECT_EQ(Screens_GetClickCount(), before) << "entering a state never clicks";

    state->mGui->Render();
    ASSERT_TRUE(state->mGui->HandleInput(Event(INPUT_LBUTTON_DOWN, 250, 120)));
    state->mGui->HandleInput(Event(INPUT_LBUTTON_UP, 250, 120));
    for (int frame = 0; frame < 3; ++frame)
        mManager.Update(1.0f / 60.0f);
    // The count covers the press, the release and three frames, so a click played on both press
    // and release, or repeated each frame, would show as more than one.
    EXPECT_EQ(Screens_GetClickCount(), before + 1) << "one press, one click";
}

TEST_F(StateBaseTest, OneStatusCodeAFrameOldestFirstAndResetOnceForCode8)
{
    TestState* state = new TestState("Menu", "");
    mManager.AddState(state);
    mManager.QueueSwitch(state);
    mProviders.codes = {6, 8, 5};
    // A value that is not among the queued codes, so the first recorded entry proves that a code
    // was taken in the very first frame.
    gLastProviderStatus = -1;
    std::vector<int> seen;
    // Four frames for three codes: the last one runs with the queue empty and must still show 5.
    for (int frame = 0; frame < 4; ++frame)
    {
        mManager.Update(1.0f / 60.0f);
        seen.push_back(gLastProviderStatus);
    }
    // An older status never shows after a newer one; with nothing queued the last code stays.
    EXPECT_EQ(seen, (std::vector<int>{6, 8, 5, 5}));
    EXPECT_EQ(mProviders.params, (std::vector<std::string>{"reset="}));
}

TEST_F(StateBaseTest, StartTeeComesFromTheObjectsList)
{
    // Objects are placed in units of an eighth, with x and z moved by 256. The tee at "-8 40 800"
    // becomes -8/8 + 256 = 255, 40/8 = 5 and 800/8 + 256 = 356. For hole 1 the red tee comes
    // earlier but has another type, and the last matching tee comes too late; neither may be
    // chosen.
    const std::string list = R"(<objects>
  <obj type="golf_tee" index="2" pos="8 16 24"/>
  <obj type="golf_tee_red" index="1" pos="80 80 80"/>
  <obj type="golf_tee" index="1" pos="-8 40 800"/>
  <obj type="golf_tee" index="1" pos="100 100 100"/>
  <obj type="golf_tee" index="3"/>
</objects>
)";
    // A tee at the origin becomes (256, 0, 256), which differs from hole 1's (255, 5, 356) in the
    // other list, so the result shows which list was used.
    const std::string hvList = R"(<objects><obj type="golf_tee" index="1" pos="0 0 0"/></objects>
)";
    struct Case
    {
        const char* what;
        bool withHv;
        int hole;
        // What a lookup returns once the list is in. It is true even for hole 7, which has no tee:
        // a list that was read gives the fallback position (0, 200, 0), and that counts as found.
        bool found;
        Zek::Vector3 want;
    };
    const Case cases[] = {
        {"the first matching tee of the list", false, 1, true, {255.0f, 5.0f, 356.0f}},
        {"another hole", false, 2, true, {257.0f, 2.0f, 259.0f}},
        {"a tee without pos", false, 3, true, {256.0f, 0.0f, 256.0f}},
        {"no tee of the hole", false, 7, true, {0.0f, 200.0f, 0.0f}},
        {"the maker's list wins", true, 1, true, {256.0f, 0.0f, 256.0f}},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        // Each case gets a folder of its own, so the second list written for one case cannot be
        // picked up by another, and each path is new to the reader.
        const std::string folder = "course" + std::to_string(n++);
        std::vector<std::pair<std::string, std::string>> files = {{"Course.xml", "<Course/>"},
                                                                  {"objects_list.xml", list}};
        if (c.withHv)
            files.push_back({"objects_list_hv.xml", hvList});
        gCourseXmlPath = MakeCourse(folder.c_str(), files).c_str();
        gStartHole = c.hole;
        gStartTeePosition = Zek::Vector3(1.0f, 2.0f, 3.0f);
        // The list is read off the frame: the start tee is found when the read is in.
        EXPECT_FALSE(CState_Base::FindStartTeePosition()) << c.what;
        // Still the marker's y: asking for the tee starts the read but must not touch the position
        // before the result is in.
        EXPECT_FLOAT_EQ(gStartTeePosition.y, 2.0f) << c.what;
        // Waits for the read to end. The position is then checked after CourseFactsReady, which is
        // the call that reports the facts as ready.
        ChosenCourse_Finish();
        EXPECT_TRUE(CState_Base::CourseFactsReady()) << c.what;
        EXPECT_FLOAT_EQ(gStartTeePosition.x, c.want.x) << c.what;
        EXPECT_FLOAT_EQ(gStartTeePosition.y, c.want.y) << c.what;
        EXPECT_FLOAT_EQ(gStartTeePosition.z, c.want.z) << c.what;
        // Once it is in, the start tee of any hole is found at once.
        gStartTeePosition = Zek::Vector3(1.0f, 2.0f, 3.0f);
        EXPECT_EQ(CState_Base::FindStartTeePosition(), c.found) << c.what;
        EXPECT_FLOAT_EQ(gStartTeePosition.x, c.want.x) << c.what;
        EXPECT_FLOAT_EQ(gStartTeePosition.z, c.want.z) << c.what;
    }

    // Without an objects list the position stays as it was.
    gCourseXmlPath = MakeCourse("bare", {{"Course.xml", "<Course/>"}}).c_str();
    gStartTeePosition = Zek::Vector3(1.0f, 2.0f, 3.0f);
    // With no list at all the lookup stays false even after the read, and there is no fallback.
    // This differs from a list that merely lacks the hole's tee, which gives (0, 200, 0).
    EXPECT_FALSE(CState_Base::FindStartTeePosition());
    ChosenCourse_Finish();
    EXPECT_TRUE(CState_Base::CourseFactsReady());
    EXPECT_FALSE(CState_Base::FindStartTeePosition());
    EXPECT_FLOAT_EQ(gStartTeePosition.y, 2.0f);
}

TEST_F(StateBaseTest, TeeTypeNamesComeFromTheCoursesTypesElement)
{
    struct Case
    {
        const char* what;
        const char* courseXml;
        std::vector<std::string> want;
    };
    // The order of the cases matters. "no Types" follows a case that left r, y, w and an empty
    // name, so it shows the default names being put back. The unreadable file comes next and must
    // leave those defaults alone. A Types element without one attribute gives an empty name, not
    // the default.
    const Case cases[] = {
        {"Types",
         R"(<Course><Types golf_tee_red="r" golf_tee="y" golf_tee_white="w" golf_tee_black="b"/></Course>)",
         {"r", "y", "w", "b"}},
        {"Types without black",
         R"(<Course><Types golf_tee_red="r" golf_tee="y" golf_tee_white="w"/></Course>)",
         {"r", "y", "w", ""}},
        {"no Types", "<Course/>", {"golf_tee_red", "golf_tee", "golf_tee_white", "golf_tee_black"}},
        {"unreadable XML keeps the names", "<Course", {"golf_tee_red", "golf_tee", "golf_tee_white", "golf_tee_black"}},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        CourseEntry entry;
        entry.path = MakeCourse(("types" + std::to_string(n++)).c_str(), {{"Course.xml", c.courseXml}}).c_str();
        // Emptied for each case, so the catalogue holds just this course and the index returned by
        // Add points at it.
        gCourseCatalog.Clear();
        gCourseIndex = gCourseCatalog.Add(entry);
        // The course XML is read off the frame; the names are set when the read is in.
        CState_Base::LoadCourseTeeTypes();
        ChosenCourse_Finish();
        CState_Base::CourseFactsReady();
        // Every want list needs TEE_SLOTS names, in slot order: red, plain, white, black.
        for (int i = 0; i < TEE_SLOTS; ++i)
            EXPECT_STREQ(gTeeTypeNames[i].GetBuffer(), c.want[i].c_str()) << c.what << " slot " << i;
    }
    // No course chosen, or an index off the catalogue: nothing changes.
    gTeeTypeNames[0] = "kept";
    // -1 means no course is chosen; 5 lies past the end, as the catalogue holds only the last
    // case's single entry.
    for (int index : {-1, 5})
    {
        gCourseIndex = index;
        CState_Base::LoadCourseTeeTypes();
        EXPECT_STREQ(gTeeTypeNames[0].GetBuffer(), "kept");
    }
}

TEST_F(StateBaseTest, SetupGameStoresTheGameAndResumeSwitchesToLoading)
{
    const std::string course =
        MakeCourse("resume", {{"Course.xml", "<Course/>"},
                              {"objects_list.xml", R"(<o><t type="golf_tee" index="1" pos="0 0 0"/></o>)"}});
    gStartHole = 1;
    EXPECT_TRUE(CState_Base::SetupGame(Zek::CStr("<setup/>"), course.c_str()));
    EXPECT_STREQ(gCourseXmlPath.GetBuffer(), course.c_str());
    EXPECT_STREQ(gSetupXml.GetBuffer(), "<setup/>");
    EXPECT_FALSE(gResumeGame);
    ChosenCourse_Finish();
    EXPECT_TRUE(CState_Base::CourseFactsReady());
    // The tee at "0 0 0" lands at x = 0/8 + 256 = 256, so setting up a game also started the read
    // of the objects list.
    EXPECT_FLOAT_EQ(gStartTeePosition.x, 256.0f);

    // A saved round on a course outside the catalogue: nothing is mounted, the game still loads.
    CState* loading = new TestState("Loading", "");
    // Resuming queues the switch on the global manager, not on the fixture's mManager, so the
    // "Loading" state has to be registered there. TearDown deletes it.
    gStateManager.AddState(loading);
    // Differs from the 256 found above, so a resume that looked the tee up again would be noticed.
    gStartTeePosition = Zek::Vector3(5.0f, 6.0f, 7.0f);
    EXPECT_TRUE(CState_Base::ResumeGame(Zek::CStr("<setup resume=\"1\"/>"), "courses/elsewhere/Course.xml"));
    EXPECT_EQ(gCourseIndex, -1);
    EXPECT_TRUE(gMountedCourseArchive.IsEmpty());
    EXPECT_TRUE(gResumeGame);
    EXPECT_STREQ(gSetupXml.GetBuffer(), "<setup resume=\"1\"/>");
    // No Update runs here, so the switch is seen while still queued.
    EXPECT_EQ(gStateManager.GetQueued(), loading);
    EXPECT_FLOAT_EQ(gStartTeePosition.x, 5.0f) << "a resumed round keeps the start tee";
}

TEST_F(StateBaseTest, DistanceUnitFollowsTheSetting)
{
    // The fixture does not reset the settings, so the old unit is put back at the end. The checks
    // in between are non-fatal, so that line is always reached.
    const int kept = gSettings.DistUnit;
    gSettings.DistUnit = 1;
    EXPECT_STREQ(DistanceUnitName(), "m");
    // Only 1 selects metres; values on either side of it give yards.
    for (int unit : {0, 2})
    {
        gSettings.DistUnit = unit;
        EXPECT_STREQ(DistanceUnitName(), "yd");
    }
    gSettings.DistUnit = kept;
}

TEST_F(StateBaseTest, TheProfilesUserIdSignsIn)
{
    // The profile is looked for under the second path, which needs its closing slash. Both paths
    // are process-wide and are emptied again at the end of the test.
    Zek::SetDataPaths("", (mDir.Path() + "/").c_str());
    std::filesystem::create_directories(mDir.File("profiles"));
    struct Case
    {
        const char* what;
        const char* file;  // null: no file
        const char* wantId;
        int wantSignedIn;
    };
    const Case cases[] = {
        {"no profile", nullptr, "", 0},
        {"a user id", R"(<profile userid="u-123"/>)", "u-123", 1},
        {"an empty user id", R"(<profile userid=""/>)", "", 0},
        {"no user id", "<profile/>", "", 0},
        {"a broken file keeps the id", "<profile userid=", "kept", 0},
    };
    for (const Case& c : cases)
    {
        // Removes the previous case's file; a file that does not exist is no error.
        std::filesystem::remove(mDir.File("profiles/settings.xml"));
        if (c.file)
            mDir.WriteText("profiles/settings.xml", c.file);
        // Starts from a signed-in user with an id, so each case must actively change what it
        // expects to change. The broken file, for example, keeps "kept" but still drops the flag
        // from 1 to 0.
        gProfileUserId = "kept";
        gProfileSignedIn = 1;
        // Without a file the id starts out empty, so this case is about the flag alone: it must
        // fall from 1 to 0.
        if (!c.file)
            gProfileUserId = "";
        Profile_LoadUserId();
        EXPECT_STREQ(gProfileUserId.GetBuffer(), c.wantId) << c.what;
        EXPECT_EQ(gProfileSignedIn, c.wantSignedIn) << c.what;
    }
    Zek::SetDataPaths("", "");
}

TEST(LocalSession, TheGameIdIsGivenAndTheDateNamesTheSession)
{
    // A minute may turn between the session and the stamps: try again then.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        gLocalPlayerId.NewLocalSession(Zek::CStr("range"));
        const Zek::CStr date = GetTimeStamp(TIMESTAMP_NO_TIME);
        // Read last on purpose. If it still equals the session's name, no minute turned since the
        // session was made, and so the date read before it cannot have turned either.
        const Zek::CStr time = GetTimeStamp(TIMESTAMP_COLON);
        // The third attempt is judged even when the times differ, so a name that is really wrong
        // fails the test instead of being skipped for ever.
        if (!(time == gLocalPlayerId.name) && attempt < 2)
            continue;
        EXPECT_STREQ(gLocalPlayerId.gameid.GetBuffer(), "range");
        EXPECT_STREQ(gLocalPlayerId.uuid.GetBuffer(), date.GetBuffer());
        EXPECT_STREQ(gLocalPlayerId.name.GetBuffer(), time.GetBuffer());
        EXPECT_NE(std::string(gLocalPlayerId.name.GetBuffer()).find(':'), std::string::npos);
        break;
    }
}

class GuiLayoutPassTest : public GuiFixture
{
protected:
    // Each call gives mGui a fresh 1920 by 1080 root, so a case never runs a layout pass over
    // frames that an earlier case has already changed.
    CGuiFrame* MakeRoot()
    {
        CGuiFrame* root = new CGuiFrame(&mGui);
        root->SetName("Root");
        root->SetSizeKeyInt(Vector2i(1920, 1080));
        mGui.SetRoot(root);
        return root;
    }
    CGuiFrame* AddChild(CGuiFrame* parent, const char* name, const Vector2i& pos, const Vector2i& size, bool textured)
    {
        CGuiFrame* child = new CGuiFrame(&mGui);
        child->SetName(name);
        CGuiFrame::AddChild(parent, child);
        child->SetPosKeyInt(pos);
        child->SetSizeKeyInt(size);
        // The test must have made "layout_tex" beforehand. Frames without an image are left out of
        // the 4:3 pass, which is what the untextured case relies on.
        if (textured)
            child->SetImage("layout_tex", 0, false);
        return child;
    }
    Zek::CGui mGui;
};

TEST_F(GuiLayoutPassTest, F43FramesKeepTheirProportionsAt4By3)
{
    MakeTexture("layout_tex", 4, 4);
    struct Case
    {
        const char* name;
        int flags;  // key flags bit 0 left, bit 1 right
        float aspect;
        bool textured;
        int wantX, wantWidth;
    };
    const float k43 = 4.0f / 3.0f;
    // The width grows by (16/9) / (4/3) = 4/3, so 600 gains about 200. Unflagged frames keep their
    // x; the left flag moves them back by half the gain, 300 - 100 = 200, and the right flag
    // forward by the same half. With both, 200 + 99.99996 truncates to 299. Only the last part of
    // the name, after a slash, colon or backslash, is matched against the prefix.
    const Case cases[] = {
        {"f43Panel", 0, k43, true, 300, 799},           // 600 × 1.3333333 in single precision, truncated
        {"gui/f43Panel", 1, k43, true, 200, 799},       // left: 300 - 600 / 6
        {"a:b\\f43Panel", 2, k43, true, 399, 799},      // right: 300 + 99.99996, truncated
        {"f43Panel", 3, k43, true, 299, 799},           // both, left first
        {"f43Panel", 1, 16.0f / 9.0f, true, 300, 600},  // 16:9: nothing moves
        {"Panelf43", 1, k43, true, 300, 600},           // only ending with f43
        {"f43Panel", 1, k43, false, 300, 600},          // no texture
        {"F43Panel", 1, k43, true, 300, 600},           // the prefix is case-sensitive
    };
    for (const Case& c : cases)
    {
        CGuiFrame* root = MakeRoot();
        CGuiFrame* frame = AddChild(root, c.name, Vector2i(300, 100), Vector2i(600, 200), c.textured);
        for (int bit = 0; bit < 2; ++bit)
            frame->SetKeyFlag(bit, (c.flags >> bit) & 1);
        // Qualifies for the pass itself: 100 × 4/3 truncates to 133. It stays at 100 when its
        // parent was adapted, or when the aspect is 16:9.
        CGuiFrame* inner = AddChild(frame, "f43Inner", Vector2i(10, 10), Vector2i(100, 50), true);
        AdaptFramesToAspect(root, c.aspect);
        EXPECT_EQ(frame->GetPosPixels().x, c.wantX) << c.name << " flags " << c.flags;
        EXPECT_EQ(frame->GetSizePixels().x, c.wantWidth) << c.name << " flags " << c.flags;
        // Only the horizontal direction is adapted; the height stays.
        EXPECT_EQ(frame->GetSizePixels().y, 200) << c.name;
        const bool adapted = c.wantWidth != 600;
        // Below an adapted frame nothing is adapted; below another the walk goes on.
        EXPECT_EQ(inner->GetSizePixels().x, adapted || c.aspect != k43 ? 100 : 133) << c.name;
    }
}

TEST_F(GuiLayoutPassTest, DesktopFramesBecomeRelativeAndTheDesktopFillsItsParent)
{
    CGuiFrame* root = MakeRoot();
    CGuiFrame* desktop = AddChild(root, "Desktop", Vector2i(0, 0), Vector2i(960, 540), false);
    CGuiFrame* panel = AddChild(desktop, "Panel", Vector2i(96, 54), Vector2i(480, 270), false);
    // Carries the special name and a relative size at once. If the name won, its size would become
    // 1 by 1 instead of staying at 0.25 by 0.5.
    CGuiFrame* already = AddChild(desktop, "Desktop", Vector2i(0, 0), Vector2i(1, 1), false);
    // Set before the key below, so that 0.25 and 0.5 are fractions of the parent and not pixels.
    already->SetSizeRelative(true);
    already->SetSizeKey(Vector2(0.25f, 0.5f));
    LayoutDesktopFrames(root);

    EXPECT_TRUE(panel->HasKeyFlag(Zek::GKF_REL_POS));
    EXPECT_TRUE(panel->HasKeyFlag(Zek::GKF_REL_SIZE));
    // Fractions are taken from the desktop's original 960 by 540: 480/960 = 0.5 here and 96/960 =
    // 0.1 for the position. Measured against the grown desktop of 1920, the size would come out as
    // 0.25.
    EXPECT_FLOAT_EQ(panel->GetSizeKey().x, 0.5f);
    EXPECT_FLOAT_EQ(panel->GetPosKey().x, 0.1f);
    EXPECT_FLOAT_EQ(desktop->GetSizeKey().x, 1.0f);
    EXPECT_FLOAT_EQ(desktop->GetSizeKey().y, 1.0f);
    EXPECT_EQ(desktop->GetScreenSize().x, 1920);
    // The panel keeps its share of the grown desktop, and the stored key says the same.
    EXPECT_EQ(panel->GetScreenSize().x, 960);
    EXPECT_TRUE(panel->GetStoredKey(panel->GetActiveKey()) == panel->GetLayout());
    // A size that is already relative is left alone, whatever the frame's name.
    EXPECT_FLOAT_EQ(already->GetSizeKey().x, 0.25f);
    EXPECT_FLOAT_EQ(already->GetSizeKey().y, 0.5f);
}

}  // namespace
