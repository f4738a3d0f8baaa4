#include "game/screens/MainMenuState.h"

#include "game/screens/CourseCatalog.h"
#include "game/screens/GameGlobals.h"
#include "game/screens/MenuFrames.h"
#include "game/screens/Settings.h"

#include "game/golf/play/GolfHud.h"
#include "game/golf/play/GolfLogic.h"

#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/core/Xml.h"
#include "engine/framework/Window.h"
#include "engine/gui/Gui.h"

#include <cstring>

int gCourseListFirst = 0;

namespace
{
constexpr const char* kSavedRound = "lastgame.xml";
// Holes 19 and on are practice holes; a saved round there is not resumed.
constexpr int kFirstPracticeHole = 19;
constexpr const char* kRowPrefix = "course_row_";
}  // namespace

bool MainMenu_CanResume()
{
    const Zek::CStrL path = Zek::WritePath(kSavedRound);
    if (!Zek::FileExists(path.GetBuffer()))
        return false;
    Zek::CXmlDocument doc;
    const Zek::CXmlNode* root = doc.LoadFile(path.GetBuffer());
    const Zek::CXmlNode* info = root ? root->FindElement("info") : nullptr;
    return info && info->GetAttributeInt("hole", 0) < kFirstPracticeHole;
}

bool CState_MainMenu::Init()
{
    if (!InitCommon())
        return false;
    for (Zek::CGuiFrame*& row : mRows)
        row = nullptr;

    MenuSetEnabled(MenuFrame(mGui, "Frame_Resume"), MainMenu_CanResume());
    gLog.Printf("%s\n", Zek::WritePath("").GetBuffer());

    GameMode = GAMEMODE_COURSE;
    mFullCoursesOnly = true;
    gCourseIndex = -1;
    CourseCatalog_Request(mFullCoursesOnly);
    gCourseIndex = 0;
    mShownCatalogue = CourseCatalog_Generation();

    BuildCourseList();
    ShowCourseRows();
    ShowCourseInfo();

    MenuSetVisible(MenuFrame(mGui, "Frame_Online"), !gLegacyStart);
    if (Zek::CGuiFrame* arcade = mGui ? mGui->FindFrame("ButtonArcade", Zek::GUI_ANY, false) : nullptr)
        arcade->SetVisible(false);

    if (gSettings.HalvekExclusive)
    {
        MenuSetVisible(MenuFrame(mGui, "FrameUser"), true);
        MenuSetEnabled(MenuFrame(mGui, "UserPic"), gProfileSignedIn == 1);
        if (gProfileSignedIn == 1)
        {
            Zek::CGuiFrame* name = MenuFrame(mGui, "UserNameText");
            MenuSetText(name, gProfileUserId.GetBuffer());
            MenuSetEnabled(name, true);
        }
    }
    else
        MenuSetVisible(MenuFrame(mGui, "FrameUser"), false);

    MenuSetVisible(MenuFrame(mGui, "Frame_LD"), true);
    gDistanceInFeet = false;
    return true;
}

void CState_MainMenu::Update(float dt)
{
    CState_Base::Update(dt);
    if (mShownCatalogue == CourseCatalog_Generation())
        return;
    // A scan brought a new list: the chosen course keeps its record where it still has one.
    mShownCatalogue = CourseCatalog_Generation();
    if (gCourseIndex < 0 || gCourseIndex >= gCourseCatalog.Count())
        gCourseIndex = 0;
    if (gCourseListFirst > gCourseCatalog.Count() - 1)
        gCourseListFirst = gCourseCatalog.Count() > 0 ? gCourseCatalog.Count() - 1 : 0;
    ShowCourseRows();
    ShowCourseInfo();
}

void CState_MainMenu::BuildCourseList()
{
    Zek::CGuiFrame* list = MenuFrame(mGui, "CourseListFrame");
    Zek::CGuiFrame* rowTemplate = MenuFrame(mGui, "CourseFrameTemplate");
    gCourseListFirst = 0;
    if (!list || !rowTemplate)
        return;
    const int rowHeight = list->GetSizePixels().y / kRows;
    const int listTop = MenuScreenTop(list);
    for (int i = 0; i < kRows; ++i)
    {
        Zek::CGuiFrame* row = rowTemplate->Duplicate();
        if (!row)
            continue;
        Zek::CGuiFrame::AddChild(list, row);
        // The first row at the top of the list, the others below it.
        MenuPlaceAtScreenY(row, 0, listTop - rowHeight * (i + 1));
        Zek::CStr text;
        text.Format("Row %d", i);
        MenuSetText(MenuChild(row, "Text"), text.GetBuffer());
        row->SetVisible(true);
        Zek::CStr name;
        name.Format("%s%d", kRowPrefix, i);
        row->SetName(name.GetBuffer());
        mRows[i] = row;
    }
    rowTemplate->SetVisible(false);
}

void CState_MainMenu::ShowCourseRows()
{
    int shown = gCourseCatalog.Count() - gCourseListFirst;
    if (shown > kRows)
        shown = kRows;
    for (int i = 0; i < kRows; ++i)
    {
        if (!mRows[i])
            continue;
        if (i < shown)
        {
            MenuSetText(MenuChild(mRows[i], "Text"), gCourseCatalog[gCourseListFirst + i].name.GetBuffer());
            mRows[i]->SetVisible(true);
        }
        else
            mRows[i]->SetVisible(false);
    }
}

void CState_MainMenu::ShowCourseInfo()
{
    Zek::CGuiFrame* thumbnail = MenuFrame(mGui, "CourseThumbnail");
    if (gCourseIndex < 0 || gCourseIndex >= gCourseCatalog.Count())
    {
        if (thumbnail)
        {
            thumbnail->SetColor(Zek::Color(0, 0, 0, 0), 3);
            thumbnail->SetImage(nullptr, 0, false);
        }
        return;
    }
    const CourseEntry& entry = gCourseCatalog[gCourseIndex];
    // The name and location are what the catalogue read of the course XML: a choice reads no course file.
    MenuSetText(MenuFrame(mGui, "CourseName"), entry.name.GetBuffer());
    MenuSetText(MenuFrame(mGui, "CourseInfo"), entry.location.GetBuffer());

    // An archive course's thumbnail is readable only while its archive is a search path.
    const bool mount = !entry.archivePath.IsEmpty();
    if (mount)
        Zek::AddSearchPath(entry.archivePath.GetBuffer());

    if (thumbnail)
    {
        Zek::CStrL folder;
        entry.path.GetPathInto(folder);
        const Zek::CStr picture = CourseThumbnailPath(Zek::CStr(folder));
        thumbnail->SetColor(Zek::Color(255, 255, 255, 255), 3);
        thumbnail->SetImage(picture.GetBuffer(), 0, false);
        gLog.Printf("%s\n", picture.GetBuffer());
    }

    // The mounted course (from "CoursePlay" or "CTP") stays a search path.
    if (mount && gMountedCourseArchive != entry.archivePath)
        Zek::RemoveSearchPath(entry.archivePath.GetBuffer());
}

void CState_MainMenu::MountChosenCourse()
{
    const CourseEntry& entry = gCourseCatalog[gCourseIndex];
    if (entry.archivePath.IsEmpty())
        return;
    if (!gMountedCourseArchive.IsEmpty())
        Zek::RemoveSearchPath(gMountedCourseArchive.GetBuffer());
    gMountedCourseArchive = entry.archivePath;
    Zek::AddSearchPath(gMountedCourseArchive.GetBuffer());
}

void CState_MainMenu::StartOptions(bool closestToThePin)
{
    LoadCourseTeeTypes();
    if (closestToThePin)
    {
        GameMode = GAMEMODE_CTP;
        gStateManager.SwitchTo("OptionsCTP");
    }
    else
    {
        GameMode = GAMEMODE_COURSE;
        gStateManager.SwitchTo("Options");
    }
}

void CState_MainMenu::ProcessGui()
{
    if (!mGui)
        return;
    while (Zek::CGuiFrame* clicked = NextClickedFrame())
    {
        const Zek::CStr& name = clicked->GetName();
        if (name == "CoursePlay" || name == "CTP")
        {
            if (gCourseIndex < 0 || gCourseIndex >= gCourseCatalog.Count())
                continue;
            MountChosenCourse();
            StartOptions(name == "CTP");
        }
        else if (name == "Frame_Resume")
        {
            const Zek::CStrL path = Zek::WritePath(kSavedRound);
            if (!Zek::FileExists(path.GetBuffer()))
                continue;
            Zek::CXmlDocument doc;
            const Zek::CXmlNode* root = doc.LoadFile(path.GetBuffer());
            if (!root)
                continue;
            const Zek::CXmlNode* info = root->FindElement("info");
            const Zek::CStr course(info ? info->GetAttribute("course", "coursename") : "coursename");
            Zek::CStr text;
            doc.ToString(text);
            ResumeGame(text, course.GetBuffer());
        }
        else if (name == "Frame_Online")
            gStateManager.SwitchTo("OnlineMenu");
        else if (name == "Frame_LD")
            gStateManager.SwitchTo("Longdrive");
        else if (name == "Frame_Exit")
            Window_RequestClose();
        else if (name == "Frame_Settings")
            gStateManager.SwitchTo("Settings");
        else if (name == "Frame_Back")
            gStateManager.SwitchTo("MainMenu");
        else if (name == "Range")
        {
            GameMode = GAMEMODE_RANGE;
            gStateManager.SwitchTo("OptionsPractice");
        }
        else if (name == "FrameUser" || name == "UserPic" || name == "UserNameText")
        {
            // No local user screen exists yet; asking for it would only raise the unknown-state warning.
            if (gStateManager.FindState("LocalUserSettings"))
                gStateManager.SwitchTo("LocalUserSettings");
            else
                gLog.Printf("No local user settings screen\n");
        }
        else if (name.StartsWith(kRowPrefix))
        {
            const int row = name[name.Length() - 1] - '0';
            if (row < 0 || row >= kRows)
                continue;
            gCourseIndex = gCourseListFirst + row;
            ShowCourseInfo();
        }
        else if (name == "CourseListScrollUp")
        {
            if (gCourseListFirst > 0)
                --gCourseListFirst;
            ShowCourseRows();
        }
        else if (name == "CourseListScrollDown")
        {
            // An empty catalogue has no row to scroll to (the first row would become -1).
            if (gCourseListFirst + 1 <= gCourseCatalog.Count() - 1)
                ++gCourseListFirst;
            ShowCourseRows();
        }
    }
}
