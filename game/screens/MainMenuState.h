#pragma once
// "MainMenu", the offline game's hub. Every entry rescans the course catalogue and shows it as a list of
// eight rows that scrolls one row at a time, with the chosen course's name, location and thumbnail. From
// here the player opens the options of a course round or a closest-to-the-pin game on the chosen course,
// the practice options, the long drive, the settings or the online lobby, resumes the saved round
// ("lastgame.xml" in the user folder, while it is on a course hole) or quits.
//
// Rows are laid out from the top of "CourseListFrame" down. The catalogue is asked for without waiting: the
// menu shows what is known of the folders at once and shows the list again when a scan of them brings a new
// one. The chosen course's thumbnail and course XML are read off the frame too (ChosenCourse.h): the picture
// shows once its read is in, and the options of a round wait for it. A course's archive is mounted off the
// frame (CourseMount.h) before its options open or its saved round resumes; the menu draws meanwhile, and a
// course whose archive is refused stays in the menu. The saved round is read off the frame as well (the file
// writer's thread, after the saves queued before): "Resume round" is offered once it is in, or greyed with a
// line under it that says why (no saved round, one that is over, ...), and a press reads it again. Main thread
// only.

#include "game/screens/StateBase.h"

#include <memory>

class CState_MainMenu : public CState_Base
{
public:
    using CState_Base::CState_Base;

    bool Init() override;
    // The state base's, then the catalogue again when a scan brought a new one.
    void Update(float dt) override;
    void ProcessGui() override;
    // Every input event the GUI did not take counts as used.
    bool OnInput(const InputEvent&) override { return true; }

    static constexpr int kRows = 8;

    // Makes the eight rows from "CourseFrameTemplate" inside "CourseListFrame".
    void BuildCourseList();
    // Shows the catalogue from gCourseListFirst on in the rows; rows past the end are hidden.
    void ShowCourseRows();
    // Name, location and thumbnail of the course gCourseIndex.
    void ShowCourseInfo();
    // Reads the course's tee types and opens the options of a course round, or of a closest-to-the-pin game.
    void StartOptions(bool closestToThePin);

    Zek::CGuiFrame* GetRow(int i) const { return i >= 0 && i < kRows ? mRows[i] : nullptr; }

private:
    enum PendingStart
    {
        START_NONE,
        START_COURSE,
        START_CTP,
    };

    // The chosen course's read, when it is in: its thumbnail shown.
    void TakeChosenCourse();
    // The options asked for open once the chosen course's archive is mounted and its read is in.
    void StartWhenReady();
    // The saved round asked for is resumed once its course's archive is mounted.
    void ResumeWhenMounted();
    // The picture (a texture's name) in "CourseThumbnail", or none (the frame then shows nothing).
    void ShowThumbnail(const char* picture);
    // Reads the saved round again, off the frame.
    void ReadSavedRoundLater();

    // The saved round as the file writer's thread read it.
    struct SavedRoundRead
    {
        bool done = false;       // the read is in (main thread)
        bool found = false;      // it reads (MainMenu_ReadSavedRound)
        bool there = false;      // a file is there, whether it reads or not
        bool canResume = false;  // MainMenu_CanResume's answer
        bool shown = false;      // "Resume round" was set by it
        const char* why = "";    // the line under a greyed "Resume round" (a "$$" key)
        Zek::CStr text;
        Zek::CStr course;
    };
    std::shared_ptr<SavedRoundRead> mSavedRound;
    // "Resume round" offered when the saved round read lets it be resumed, else greyed with the line under it
    // saying why: a greyed "Resume round" always tells its reason.
    void OfferSavedRound();
    // "Resume round" greyed, the line under it saying why; it is not offered again after a resume was refused.
    void RefuseResume(const char* why);

    bool mFullCoursesOnly = true;
    unsigned mShownCatalogue = 0;  // the catalogue's generation the rows show
    bool mResumeWhenRead = false;  // "Resume round" was pressed while the catalogue was being read
    bool mResumeWhenMounted = false;  // the saved round waits for its course's archive
    Zek::CStr mResumeText;            // what it is resumed from
    Zek::CStr mResumeCourse;          // its course, as the catalogue names it
    PendingStart mStartWhenRead = START_NONE;  // "CoursePlay" or "CTP" pressed before the course was ready
    Zek::CStr mShownThumbnail;                 // the picture "CourseThumbnail" shows
    Zek::CGuiFrame* mRows[kRows] = {};
};

// The catalogue index shown in the first row.
extern int gCourseListFirst;

// True when "lastgame.xml" in the user folder holds a round that can be resumed (its "info" "hole" is a
// course hole, below 19, the round is not over and it has players), as the menu reads it.
bool MainMenu_CanResume();
// "Resume round": reads "lastgame.xml" in the user folder into the text the round is resumed from, which
// holds only the parts the resume reads (its "info", "holes" and "players"), and the course its "info"
// names. False when there is no such file or it cannot be read: empty, cut short, binary, not XML, without an
// "info" (the reader logs why in one line, once for the same file however often it is read).
bool MainMenu_ReadSavedRound(Zek::CStr& text, Zek::CStr& course);
// Whether the saved round can be resumed: it reads, it has players, and its course is one the catalogue lists.
// text: what it is resumed from; course: the catalogue's path of its course, on which it is loaded. False with
// a log line otherwise, and in `why` (may be null) the text the menu shows for it under "Resume round".
bool MainMenu_SavedRoundToResume(Zek::CStr& text, Zek::CStr& course, const char** why = nullptr);
// Resumes the saved round (CState_Base::ResumeGame) when it can be (MainMenu_SavedRoundToResume). False with a
// log line otherwise; nothing is switched.
bool MainMenu_ResumeSavedRound();
