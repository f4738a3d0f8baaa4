#include "game/screens/MainMenuState.h"

#include "game/screens/ChosenCourse.h"
#include "game/screens/CourseMount.h"
#include "game/screens/CourseCatalog.h"
#include "game/screens/GameGlobals.h"
#include "game/screens/MenuFrames.h"
#include "game/screens/Settings.h"

#include "game/golf/play/GolfHud.h"
#include "game/golf/play/GolfLogic.h"
#include "game/golf/play/SavedGame.h"

#include "engine/core/File.h"
#include "engine/core/FileWriter.h"
#include "engine/core/Log.h"
#include "engine/core/StrUtils.h"
#include "engine/core/Xml.h"
#include "engine/framework/Window.h"
#include "engine/gui/Gui.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/Texture.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

int gCourseListFirst = 0;

namespace
{
constexpr const char* kSavedRound = "lastgame.xml";
// Holes 19 and on are practice holes; a saved round there is not resumed.
constexpr int kFirstPracticeHole = 19;
constexpr const char* kRowPrefix = "course_row_";
// The game writes a saved round of a few KB: 64 players at most, each with about 50 attributes. Reading a
// file in its place costs at most these, with a wide margin over any round the game saves.
constexpr int kSavedRoundMaxBytes = 1 << 20;
constexpr Zek::XmlLimits kSavedRoundLimits = {10000, 100000, Zek::kXmlMaxDepth};

// The saved round last found unreadable (a hash of its path and bytes; 0: none): the menu reads the file each
// time it comes up, and a file that cannot be read is told once, not at every visit.
std::atomic<uint64_t> gToldUnreadable{0};

uint64_t HashOf(const char* path, const char* bytes, int size)
{
    uint64_t h = 14695981039346656037ull;
    const auto mix = [&h](const char* p, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            h = (h ^ static_cast<unsigned char>(p[i])) * 1099511628211ull;
    };
    mix(path, std::strlen(path));
    mix("", 1);
    mix(bytes, static_cast<size_t>(size > 0 ? size : 0));
    return h ? h : 1;
}

// Tells once why the saved round cannot be read (key: HashOf its path and bytes).
void TellUnreadable(uint64_t key, const char* path, const char* why)
{
    if (gToldUnreadable.exchange(key) != key)
        gLog.Warning("Saved round '%s' cannot be read: %s", path, why);
}

// What the bytes of a saved round are, taken before the parser writes into them: the offsets of the first NUL
// byte and of the first other control byte (the length when there is none), whether any '<' opens an element, and
// the last byte that is not blank.
struct SavedRoundBytes
{
    int length = 0;
    int nul = 0;
    int control = 0;
    unsigned char controlByte = 0;
    bool opens = false;
    char last = 0;
};

SavedRoundBytes LookAt(const char* text, int length)
{
    SavedRoundBytes b;
    b.length = length;
    b.nul = b.control = length;
    for (int i = 0; i < length; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0 && b.nul == length)
            b.nul = i;
        else if (c != 0 && c < 0x20 && c != '\t' && c != '\n' && c != '\r' && b.control == length)
        {
            b.control = i;
            b.controlByte = c;
        }
        b.opens = b.opens || c == '<';
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            b.last = static_cast<char>(c);
    }
    return b;
}

// Why bytes that did not give a saved round's tree are none, in the player's words: the parser's own error
// says little to someone who edited the file or finds it cut short.
Zek::CStr UnreadableReason(const Zek::CXmlDocument& doc, const SavedRoundBytes& b)
{
    Zek::CStr why;
    const char* error = doc.GetError() ? doc.GetError() : "no root element";
    if (b.length <= 0)
        why = "the file is empty";
    else if (b.nul == 0)
        why = "it starts with a NUL byte";
    else if (b.nul < b.length)
        why.Format("it holds binary data (a NUL byte at byte %d)", b.nul);
    else if (b.control < b.length)
        why.Format("it holds binary data (byte 0x%02x at byte %d)", b.controlByte, b.control);
    else if (!b.opens)
        why = "it holds no XML element";
    else if (b.last != '>' || std::strncmp(error, "Unexpected end of data", 22) == 0)
        why.Format("it ends before its XML does, cut short (%s)", error);
    else
        why.Format("its XML does not parse (%s)", error);
    return why;
}

// The saved round's root, or null when there is none or it cannot be read (each refusal told once, with
// why); a file larger than a saved round can be is not read at all. The file is never changed here.
const Zek::CXmlNode* LoadSavedRound(Zek::CXmlDocument& doc)
{
    const Zek::CStrL path = Zek::WritePath(kSavedRound);
    if (!Zek::FileExists(path.GetBuffer()))
        return nullptr;
    Zek::CFile file;
    if (!file.Open(path.GetBuffer(), Zek::FILE_READ))
    {
        gLog.Warning("Saved round '%s' cannot be read: it does not open", path.GetBuffer());
        return nullptr;
    }
    const int size = file.GetSize();
    if (size > kSavedRoundMaxBytes)
    {
        // Not read: known by its size.
        const std::string sizeText = std::to_string(size);
        const uint64_t key = HashOf(path.GetBuffer(), sizeText.data(), static_cast<int>(sizeText.size()));
        if (gToldUnreadable.exchange(key) != key)
            gLog.Warning("Saved round '%s' holds %d bytes, more than %d: it is not resumed", path.GetBuffer(), size,
                         kSavedRoundMaxBytes);
        return nullptr;
    }
    char* text = new (std::nothrow) char[static_cast<size_t>(size > 0 ? size : 0) + 1];
    if (!text)
    {
        gLog.Warning("Saved round '%s' refused: no memory for its %d bytes", path.GetBuffer(), size);
        return nullptr;
    }
    const int read = size > 0 ? file.Read(text, size) : 0;
    const int length = read > 0 ? read : 0;
    text[length] = 0;
    file.Close();
    const uint64_t key = HashOf(path.GetBuffer(), text, length);
    if (gToldUnreadable.load() == key)
    {
        delete[] text;
        return nullptr;
    }
    const SavedRoundBytes bytes = LookAt(text, length);
    doc.SetLimits(kSavedRoundLimits);
    const Zek::CXmlNode* root = doc.ParseTaken(text, path.GetBuffer());
    if (root && root->FindElement("info"))
    {
        gToldUnreadable.store(0);
        return root;
    }
    if (root)
        TellUnreadable(key, path.GetBuffer(), "it has no \"info\" element");
    else if (doc.GetLimitPassed() != Zek::XML_LIMIT_NONE)
        gToldUnreadable.store(key);  // the reader's limits told it, naming the file
    else
        TellUnreadable(key, path.GetBuffer(), UnreadableReason(doc, bytes).GetBuffer());
    return nullptr;
}

void CopyAttributes(Zek::CXmlNode* to, const Zek::CXmlNode* from)
{
    for (const Zek::CXmlAttribute* a = from->GetFirstAttribute(); a; a = a->GetNext())
        to->AddAttribute(a->GetName(), a->GetValue());
}

// The text a resumed round is set up from: the saved round's "info", "holes" and "players" (each player's
// attributes and "scorecard"), which are all the resume reads, and nothing else the file may hold. The
// file's own tree may be far larger than these parts, and written out whole it was larger still.
void SavedRoundText(const Zek::CXmlNode* root, Zek::CStr& text)
{
    Zek::CXmlDocument doc;
    Zek::CXmlNode* out = doc.NewElement(root->GetName());
    doc.SetRoot(out);
    CopyAttributes(out, root);
    bool copied[3] = {false, false, false};
    static const char* const kParts[3] = {"info", "holes", "players"};
    for (const Zek::CXmlNode* part = root->GetFirstChild(); part; part = part->GetNext())
    {
        if (part->GetKind() != Zek::XML_ELEMENT)
            continue;
        for (int i = 0; i < 3; ++i)
        {
            // The resume takes the first element of each name, as a lookup by name finds it.
            if (copied[i] || !Zek::EqualNoCaseAscii(part->GetName(), kParts[i]))
                continue;
            copied[i] = true;
            Zek::CXmlNode* copy = out->AddElement(part->GetName());
            CopyAttributes(copy, part);
            if (i != 2)
                break;
            for (const Zek::CXmlNode* player = part->GetFirstChild(); player; player = player->GetNext())
            {
                if (player->GetKind() != Zek::XML_ELEMENT)
                    continue;
                Zek::CXmlNode* p = copy->AddElement(player->GetName());
                CopyAttributes(p, player);
                if (const Zek::CXmlNode* card = player->FindElement("scorecard"))
                    CopyAttributes(p->AddElement(card->GetName()), card);
            }
            break;
        }
    }
    doc.ToString(text);
}

// Whether the menu offers the saved round read (its text, and its "info", null when it has none): read as the round
// will read it (SavedGame_Summarize), it is on a course hole, the round is not over though that hole is not past
// the last, and it has players to play it. why (may be null): the greyed button's text when it is not offered.
bool OffersResume(const Zek::CXmlNode* info, const Zek::CStr& text, const char** why = nullptr)
{
    const char* unused = nullptr;
    const char*& reason = why ? *why : unused;
    SavedGameSummary summary;
    if (!info || !SavedGame_Summarize(text.GetBuffer(), summary))
    {
        reason = "$$mm_resume_unreadable";
        return false;
    }
    if (summary.hole >= kFirstPracticeHole || summary.over)
    {
        reason = "$$mm_resume_over";
        return false;
    }
    if (summary.players == 0)
    {
        reason = "$$mm_resume_noplayers";
        return false;
    }
    return true;
}
}  // namespace

bool MainMenu_CanResume()
{
    Zek::CStr text;
    Zek::CStr course;
    if (!MainMenu_ReadSavedRound(text, course))
        return false;
    Zek::CXmlDocument doc;
    const Zek::CXmlNode* root = doc.Parse(Zek::CStrL(text.GetBuffer()));
    return OffersResume(root ? root->FindElement("info") : nullptr, text);
}

bool MainMenu_ReadSavedRound(Zek::CStr& text, Zek::CStr& course)
{
    Zek::CXmlDocument doc;
    const Zek::CXmlNode* root = LoadSavedRound(doc);
    if (!root)
        return false;
    const Zek::CXmlNode* info = root->FindElement("info");
    course = info ? info->GetAttribute("course", "coursename") : "coursename";
    text.Clear();
    SavedRoundText(root, text);
    return true;
}

namespace
{
// Whether the saved round read (found: it reads, its text in text; there: a file is there, read or not) can be
// resumed; course: the catalogue's path of its course; why: the menu's text of the reason when it cannot.
bool SavedRoundToResume(bool found, bool there, const Zek::CStr& text, Zek::CStr& course, const char** why)
{
    const char* unused = nullptr;
    const char*& reason = why ? *why : unused;
    if (!found)
    {
        // A file there that does not read has told why as it was read.
        gLog.Warning(there ? "Resume round: the saved round cannot be read; it is not resumed"
                           : "Resume round: there is no saved round to resume");
        reason = there ? "$$mm_resume_unreadable" : "$$mm_resume_none";
        return false;
    }
    // The round is checked as the game will read it: the same text, read the same way.
    SavedGameSummary saved;
    if (!SavedGame_Summarize(text.GetBuffer(), saved))
    {
        gLog.Warning("Resume round: the saved round does not read; it is not resumed");
        reason = "$$mm_resume_unreadable";
        return false;
    }
    if (saved.hole >= kFirstPracticeHole || saved.over)
    {
        gLog.Warning("Resume round: the saved round is over (hole %d); it is not resumed", saved.hole);
        reason = "$$mm_resume_over";
        return false;
    }
    if (saved.players == 0)
    {
        gLog.Warning("Resume round: the saved round has no players; it is not resumed");
        reason = "$$mm_resume_noplayers";
        return false;
    }
    // Only a course the catalogue lists is loaded, by the catalogue's own path: a saved round may name any
    // file, and the loading state reads whatever it is given.
    const int index = CourseCatalog_Find(saved.course.GetBuffer());
    if (index < 0)
    {
        gLog.Warning("Resume round: the saved round's course \"%.200s\" is none the course list holds; it is not "
                     "resumed",
                     saved.course.GetBuffer());
        reason = "$$mm_resume_notlisted";
        return false;
    }
    course = gCourseCatalog[index].path;
    return true;
}
}  // namespace

bool MainMenu_SavedRoundToResume(Zek::CStr& text, Zek::CStr& course, const char** why)
{
    Zek::CStr named;
    const bool found = MainMenu_ReadSavedRound(text, named);
    return SavedRoundToResume(found, found || Zek::FileExists(Zek::WritePath(kSavedRound).GetBuffer()), text, course,
                              why);
}

bool MainMenu_ResumeSavedRound()
{
    Zek::CStr text, course;
    return MainMenu_SavedRoundToResume(text, course) && CState_Base::ResumeGame(text, course.GetBuffer());
}

bool CState_MainMenu::Init()
{
    if (!InitCommon())
        return false;
    for (Zek::CGuiFrame*& row : mRows)
        row = nullptr;
    mResumeWhenRead = false;
    mResumeWhenMounted = false;
    mResumeText.Clear();
    mResumeCourse.Clear();
    mStartWhenRead = START_NONE;
    mShownThumbnail.Clear();
    MenuSetVisible(MenuFrame(mGui, "ResumeNote"), false);

    // Offered once the saved round is read, off the frame.
    MenuSetEnabled(MenuFrame(mGui, "Frame_Resume"), false);
    ReadSavedRoundLater();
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
        Zek::CGuiFrame* name = MenuFrame(mGui, "UserNameText");
        if (gProfileSignedIn == 1)
        {
            MenuSetText(name, gProfileUserId.GetBuffer());
            MenuSetEnabled(name, true);
        }
        else
            // The greyed picture says why: nobody has signed in on this machine.
            MenuSetText(name, "$$mm_signed_out");
    }
    else
        MenuSetVisible(MenuFrame(mGui, "FrameUser"), false);

    MenuSetVisible(MenuFrame(mGui, "Frame_LD"), true);
    gDistanceInFeet = false;
    return true;
}

void CState_MainMenu::ReadSavedRoundLater()
{
    auto read = std::make_shared<SavedRoundRead>();
    mSavedRound = read;
    gFileWriter.Queue(
        [read]
        {
            read->found = MainMenu_ReadSavedRound(read->text, read->course);
            // As MainMenu_CanResume tells from the file: its "info" names a course hole of a round not over, and
            // it has players. Where it does not, the greyed button's line says why: no saved round, one that does
            // not read, one that is over, or one without players.
            Zek::CXmlDocument doc;
            const Zek::CXmlNode* root = read->found ? doc.Parse(Zek::CStrL(read->text.GetBuffer())) : nullptr;
            const Zek::CXmlNode* info = root ? root->FindElement("info") : nullptr;
            read->canResume = OffersResume(info, read->text, &read->why);
            read->there = read->found || Zek::FileExists(Zek::WritePath(kSavedRound).GetBuffer());
            if (!read->there)
                read->why = "$$mm_resume_none";
        },
        [read] { read->done = true; });
}

void CState_MainMenu::Update(float dt)
{
    CState_Base::Update(dt);
    if (mSavedRound && mSavedRound->done && !mSavedRound->shown && !mResumeWhenRead && !mResumeWhenMounted)
        OfferSavedRound();
    // A course from an archive is found, and its archive mounted, through the catalogue: "Resume round"
    // pressed while it is read resumes once its result is in (taken here when the scan ended this frame), and
    // once the saved round's read is in.
    const bool resume = mResumeWhenRead && !CourseCatalog_Busy() && mSavedRound && mSavedRound->done;
    if (resume)
        CourseCatalog_Update();
    if (mShownCatalogue != CourseCatalog_Generation())
    {
        // A scan brought a new list: the chosen course keeps its record where it still has one.
        mShownCatalogue = CourseCatalog_Generation();
        if (gCourseIndex < 0 || gCourseIndex >= gCourseCatalog.Count())
            gCourseIndex = 0;
        if (gCourseListFirst > gCourseCatalog.Count() - 1)
            gCourseListFirst = gCourseCatalog.Count() > 0 ? gCourseCatalog.Count() - 1 : 0;
        ShowCourseRows();
        ShowCourseInfo();
    }
    TakeChosenCourse();
    StartWhenReady();
    if (resume)
    {
        mResumeWhenRead = false;
        mSavedRound->shown = true;
        mResumeText = mSavedRound->text;
        const char* why = nullptr;
        mResumeWhenMounted =
            SavedRoundToResume(mSavedRound->found, mSavedRound->there, mSavedRound->text, mResumeCourse, &why);
        // A round that cannot be resumed stays in the menu, which goes on working; it is not offered again.
        if (!mResumeWhenMounted)
            RefuseResume(why);
    }
    ResumeWhenMounted();
}

void CState_MainMenu::ResumeWhenMounted()
{
    if (!mResumeWhenMounted)
        return;
    // The course's archive is mounted off the frame; the menu draws meanwhile.
    const CourseMountState mount =
        CourseMount_Mount(CourseMount_ArchiveOf(mResumeCourse.GetBuffer()), mResumeCourse.GetBuffer());
    if (mount == COURSEMOUNT_READING)
        return;
    mResumeWhenMounted = false;
    if (mount == COURSEMOUNT_MOUNTED && CState_Base::ResumeGame(mResumeText, mResumeCourse.GetBuffer()))
        return;
    RefuseResume("$$mm_resume_refused");
}

void CState_MainMenu::OfferSavedRound()
{
    mSavedRound->shown = true;
    if (mSavedRound->canResume)
    {
        MenuSetEnabled(MenuFrame(mGui, "Frame_Resume"), true);
        MenuSetVisible(MenuFrame(mGui, "ResumeNote"), false);
    }
    else
        RefuseResume(mSavedRound->why);
}

void CState_MainMenu::RefuseResume(const char* why)
{
    MenuSetEnabled(MenuFrame(mGui, "Frame_Resume"), false);
    MenuSetText(MenuFrame(mGui, "ResumeNoteText"), why ? why : "$$mm_resume_unreadable");
    MenuSetVisible(MenuFrame(mGui, "ResumeNote"), true);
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
    mStartWhenRead = START_NONE;
    if (gCourseIndex < 0 || gCourseIndex >= gCourseCatalog.Count())
    {
        ShowThumbnail(nullptr);
        return;
    }
    const CourseEntry& entry = gCourseCatalog[gCourseIndex];
    // The name and location are what the catalogue read of the course XML: a choice reads no course file.
    MenuSetText(MenuFrame(mGui, "CourseName"), entry.name.GetBuffer());
    MenuSetText(MenuFrame(mGui, "CourseInfo"), entry.location.GetBuffer());

    // The thumbnail and what the next screens need of the course XML are read off the frame; the picture
    // shows once its read is in (TakeChosenCourse). A course shown already keeps its picture meanwhile.
    Zek::CStrL folder;
    entry.path.GetPathInto(folder);
    const Zek::CStr picture = CourseThumbnailPath(Zek::CStr(folder));
    if (thumbnail && mShownThumbnail != picture)
        ShowThumbnail(nullptr);
    gLog.Printf("%s\n", picture.GetBuffer());
    ChosenCourse_Ask(entry, (Zek::kGuiTextureFlags & TEXREQ_NO_FLIP) == 0);
}

void CState_MainMenu::ShowThumbnail(const char* picture)
{
    Zek::CGuiFrame* thumbnail = MenuFrame(mGui, "CourseThumbnail");
    mShownThumbnail = picture ? picture : "";
    if (!thumbnail)
        return;
    const uint8_t alpha = picture ? 255 : 0;
    thumbnail->SetColor(Zek::Color(alpha, alpha, alpha, alpha), 3);
    thumbnail->SetImage(picture, 0, false);
}

void CState_MainMenu::TakeChosenCourse()
{
    ChosenCourseRead read;
    if (!ChosenCourse_Take(read))
        return;
    if (gCourseIndex < 0 || gCourseIndex >= gCourseCatalog.Count() ||
        gCourseCatalog[gCourseIndex].path != read.facts.path)
        return;  // a course chosen before the one chosen now
    if (!read.pixels)
        ShowThumbnail(nullptr);
    else if (gRenderer)
    {
        // The picture becomes the texture the frame's image finds under its name; the frame holds it from
        // then on, and a texture still held from an earlier showing is used as it is.
        const char* name = read.thumbnail.GetBuffer();
        Texture* texture = gResourceFactory.FindTexture(name, false);
        if (!texture)
            texture = gResourceFactory.CreateTexture(name, TEX_2D, read.format, read.width, read.height, 1,
                                                     Zek::kGuiTextureFilter, Zek::kGuiTextureWrap, read.pixels,
                                                     Zek::kGuiTextureFlags);
        ShowThumbnail(texture && texture->GetName() == name ? name : nullptr);
        gResourceFactory.ReleaseTexture(&texture);
    }
}

void CState_MainMenu::StartWhenReady()
{
    if (mStartWhenRead == START_NONE)
        return;
    if (gCourseIndex < 0 || gCourseIndex >= gCourseCatalog.Count())
    {
        mStartWhenRead = START_NONE;
        return;
    }
    const CourseEntry& entry = gCourseCatalog[gCourseIndex];
    // The options read the course's files through its archive, mounted off the frame; a course whose archive
    // is refused stays in the menu (the line names it).
    const CourseMountState mount = CourseMount_Mount(entry.archivePath, entry.path.GetBuffer());
    if (mount == COURSEMOUNT_REFUSED)
        mStartWhenRead = START_NONE;
    // They take the course's tee types from the chosen course's read, once it is in.
    if (mount != COURSEMOUNT_MOUNTED || !ChosenCourse_Facts(entry.path.GetBuffer()))
        return;
    const bool closestToThePin = mStartWhenRead == START_CTP;
    mStartWhenRead = START_NONE;
    StartOptions(closestToThePin);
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
            // Started at once when the course's archive is mounted and its read is in, else in a later frame. The
            // player's last ask is the one that waits: a resume asked for before is dropped (two roads waiting
            // for two archives would take turns breaking off each other's read, and neither would come).
            mResumeWhenRead = mResumeWhenMounted = false;
            mStartWhenRead = name == "CTP" ? START_CTP : START_COURSE;
            StartWhenReady();
        }
        else if (name == "Frame_Resume")
        {
            // Resumed by Update once the catalogue and the saved round are read; a start asked for before is
            // dropped.
            mStartWhenRead = START_NONE;
            if (!mResumeWhenMounted && !mResumeWhenRead)
                ReadSavedRoundLater();
            mResumeWhenRead = !mResumeWhenMounted;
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
