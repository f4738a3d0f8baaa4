// The menu screens as the player sees them: each state entered on its generated document over the run
// folder's courses, filled as the state fills it, and drawn at 1920 x 1080 on a GL 4.6 core context (Mesa
// under Xvfb). The course rows run from the top of the list down, the options' rows from the first down
// with the settings panel below the open row. With GUISHOT_DIR set, every picture is written there as
// "<state>.png" to be looked at.

#include "game/screens/CourseCatalog.h"
#include "game/screens/GameGlobals.h"
#include "game/screens/ChosenCourse.h"
#include "game/screens/MainMenuState.h"
#include "game/screens/OptionsHolesState.h"
#include "game/screens/OptionsMenuState.h"
#include "game/screens/Settings.h"

#include "game/shotinput/ClubTable.h"

#include "engine/core/Localization.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiStateHooks.h"
#include "engine/render/Batcher.h"
#include "engine/render/FontRenderer.h"
#include "engine/render/Image.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ShaderClass.h"
#include "tests/engine/render/GlDrawStack.h"
#include "tests/engine/render/GlTestContext.h"
#include "tests/support/Built.h"
#include "tests/support/ResetCore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

class MenuScreensGlTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sReady = GlDrawStack::Open("menu screens test", true);
        Gui_InstallStateHooks();
        ClubTable_Build(gClubBags);
    }
    static void TearDownTestSuite()
    {
        StateGui_Set(nullptr);
        GlDrawStack::Close();
    }
    void SetUp() override
    {
        GL_TEST_SKIP_WITHOUT_CONTEXT();
        ASSERT_TRUE(sReady);
        ASSERT_TRUE(Built("content_parvane/guis/HV/mainmenu.gui"));
        ASSERT_TRUE(Built("courses/zel_demo/Course.xml"));
        gRenderer->SetSize(kWidth, kHeight);
        gSettings = GameSettings();
        gSettings.Hardware = 3;
        gLegacyStart = true;
    }
    void TearDown() override
    {
        if (mState)
        {
            mState->Exit();
            mState.reset();
        }
        gStateManager.DeleteAll();
        gCourseCatalog.Clear();
        gCourseIndex = -1;
        gLegacyStart = false;
        gSettings = GameSettings();
    }

    template <class T>
    T* Enter(const char* name, const char* file)
    {
        if (mState)
            mState->Exit();
        auto* state = new T(name, (std::string("content_parvane/guis/HV/") + file).c_str());
        mState.reset(state);
        EXPECT_TRUE(state->Init());
        return state;
    }
    void Click(const char* name)
    {
        Zek::CGuiFrame* frame = mState->mGui->FindFrame(name, Zek::GUI_ANY, false);
        ASSERT_NE(frame, nullptr) << name;
        mState->mGui->PushEvent(Zek::GuiEvent(frame, Zek::GUI_EVENT_CLICK));
        mState->Update(1.0f / 60.0f);
    }

    // Draws the state's document; the pixels, row 0 at the bottom. Writes "<name>.png" into GUISHOT_DIR.
    std::vector<uint8_t> Draw(const char* name)
    {
        return GlDrawStack::Picture(name, kWidth, kHeight, Zek::Vector4(1, 0, 1, 1),
                                    [&]
                                    {
                                        mState->mGui->Update(0.016f);
                                        mState->mGui->Render();
                                    });
    }

    static inline bool sReady = false;
    std::unique_ptr<CState> mState;
};

TEST_F(MenuScreensGlTest, MenusAsThePlayerSeesThem)
{
    CState_MainMenu* menu = Enter<CState_MainMenu>("MainMenu", "mainmenu.gui");
    // The catalogue's scan of the run folder's courses, taken as the game's next frame takes it.
    CourseCatalog_Finish();
    menu->Update(1.0f / 60.0f);
    // And the chosen course's thumbnail, read off the frame, taken the same way.
    ChosenCourse_Finish();
    menu->Update(1.0f / 60.0f);
    ASSERT_GE(gCourseCatalog.Count(), 1);
    Zek::CGuiFrame* list = menu->mGui->FindFrame("CourseListFrame", Zek::GUI_ANY, false);
    ASSERT_NE(list, nullptr);
    Draw("mainmenu");
    // The first row lies in the top eighth of the list.
    const Zek::Vector2i listPos = list->GetScreenPos();
    const Zek::Vector2i listSize = list->GetScreenSize();
    const Zek::Vector2i rowPos = menu->GetRow(0)->GetScreenPos();
    EXPECT_GE(rowPos.y, listPos.y + listSize.y * 7 / 8 - 2);

    Click("CoursePlay");
    CState_OptionsMenu* options = Enter<CState_OptionsMenu>("Options", "options.gui");
    Click("Frame_MorePlayers");
    Click("Frame_MorePlayers");
    Zek::CGuiFrame* second = options->mGui->FindFrame("F2", Zek::GUI_ANY, false);
    ASSERT_NE(second, nullptr);
    options->mGui->PushEvent(Zek::GuiEvent(second->FindChild("PopSettings", Zek::GUI_ANY), Zek::GUI_EVENT_CLICK));
    options->Update(1.0f / 60.0f);
    Draw("options");
    // The panel lies between the second row and the third.
    auto top = [&](const char* n)
    {
        Zek::CGuiFrame* f = options->mGui->FindFrame(n, Zek::GUI_ANY, false);
        return f->GetScreenPos().y + f->GetScreenSize().y;
    };
    auto bottom = [&](const char* n) { return options->mGui->FindFrame(n, Zek::GUI_ANY, false)->GetScreenPos().y; };
    // (Within a pixel: the rows' keys are fractions of their parent.)
    EXPECT_LE(top("Ply2"), bottom("Ply1") + 1);
    EXPECT_LE(top("Expand"), bottom("Ply2") + 1);
    EXPECT_LE(top("Ply3"), bottom("Expand") + 1);
    EXPECT_GT(bottom("Ply3"), 0);

    Click("Frame_Play");
    Enter<CState_OptionsHoles>("OptionsHoles", "options_holes.gui");
    Click("Back9");
    Draw("options_holes");
}

}  // namespace
