// The functions the game binds into the service's pages, as the main thread runs them (and
// "savePlayerSettings", answered on the calling thread): the versions, the course list, the state switches,
// the GameCommand actions (the login, the region, the course downloads, the mulligan, the golf-mode actions)
// and the hole lengths. gWebStateManager and kJsFunctionNames are defined here, with the bound functions (not
// in WebView.cpp). How a call reaches them and is answered is JsBridge.cpp's.
#include "game/online/JsBridge.h"
#include "game/online/JsBridgeInternal.h"

#include <cjson/cJSON.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <strings.h>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/PlatformShell.h"
#include "engine/core/Qpk.h"
#include "engine/core/Xml.h"
#include "engine/framework/StateManager.h"
#include "engine/framework/Window.h"
#include "engine/landscape/Environment.h"
#include "game/golf/course/CourseData.h"
#include "game/golf/play/CourseGame.h"
#include "game/golf/play/GolfLogic.h"
#include "game/online/DownloadWorker.h"
#include "game/online/OnlineClient.h"
#include "game/online/OnlineRound.h"
#include "game/online/OnlineStore.h"
#include "game/online/UrlTrust.h"
#include "game/screens/CourseCatalog.h"
#include "game/screens/CourseFiles.h"
#include "game/screens/GameGlobals.h"
#include "game/screens/Settings.h"
#include "game/screens/StateBase.h"
#include "game/shotinput/DataProvider.h"

const char* const kJsFunctionNames[kJsFunctionCount] = {
    "quitGame",           "gotoOffline",      "gotoSettings",       "startGame",   "getVersions", "getAvailableCourses",
    "savePlayerSettings", "startInGameRound", "proceedInGameRound", "GameCommand",
};

CStateManager* gWebStateManager = nullptr;

using namespace JsBridgeInternal;

namespace
{
constexpr float kMetresToYards = 1.0936f;

// The reply in cJSON's formatted layout; takes the item.
bool Reply(cJSON* item, std::string& result)
{
    char* text = item ? cJSON_Print(item) : nullptr;
    cJSON_Delete(item);
    if (!text)
        return false;
    result = text;
    cJSON_free(text);
    return true;
}

bool EmptyObject(std::string& result)
{
    return Reply(cJSON_CreateObject(), result);
}

bool SuccessReply(bool success, std::string& result)
{
    cJSON* reply = cJSON_CreateObject();
    cJSON_AddBoolToObject(reply, "success", success);
    return Reply(reply, result);
}
}  // namespace

namespace JsBridgeInternal
{
Zek::CLog& OnlineLog()
{
    return gOnlineClient.OnlineLog();
}

const char* ArgumentText(const std::vector<Argument>& args, size_t index)
{
    return index < args.size() && args[index] ? args[index]->c_str() : nullptr;
}

bool ErrorReply(const std::string& why, std::string& result)
{
    cJSON* reply = cJSON_CreateObject();
    cJSON_AddBoolToObject(reply, "success", false);
    cJSON_AddStringToObject(reply, "error", why.c_str());
    return Reply(reply, result);
}
}  // namespace JsBridgeInternal

namespace
{
void SwitchState(const char* name)
{
    if (!gWebStateManager)
    {
        gLog.Warning("The page asked for the state \"%s\" before the web view was started; nothing switched", name);
        return;
    }
    gWebStateManager->SwitchTo(name);
}

// A number as an int; false for a value that is no number or lies outside the int range.
bool NumberAsInt(const cJSON* item, int& value)
{
    if (!cJSON_IsNumber(item) || !std::isfinite(item->valuedouble) || item->valuedouble < -2147483648.0 ||
        item->valuedouble > 2147483647.0)
        return false;
    value = int(item->valuedouble);
    return true;
}

const cJSON* MemberAt(const cJSON* object, int position)
{
    const cJSON* member = object ? object->child : nullptr;
    for (int i = 0; member && i < position; ++i)
        member = member->next;
    return member;
}

int MemberCount(const cJSON* object)
{
    int n = 0;
    for (const cJSON* member = object ? object->child : nullptr; member; member = member->next)
        ++n;
    return n;
}

// A string member's text; empty when the member is missing or no string.
const char* StringMember(const cJSON* object, const char* name)
{
    const cJSON* member = cJSON_GetObjectItemCaseSensitive(object, name);
    return cJSON_IsString(member) ? member->valuestring : "";
}

bool IsWebLink(const char* text)
{
    return text && (strncasecmp(text, "http://", 7) == 0 || strncasecmp(text, "https://", 8) == 0);
}

// ---- The functions ----

bool GetVersions(std::string& result)
{
    LoginStore_Load();
    const char* type = "r_floor";
    const char* version = "1.0.0";
    switch (gSettings.Hardware)
    {
    case HARDWARE_BF:
        type = "bf";
        version = "1.4.2";
        break;
    case HARDWARE_SARVO:
    {
        int kind = 0, b = 0, c = 0;
        if (gDataProvider)
        {
            Zek::CStr text;
            gDataProvider->GetStatusText(text, kind, b, c);
        }
        type = kind == 2 ? "zt2" : kind == 3 ? "sarvo" : "zt n/a";
        version = "5.6.0";
        break;
    }
    case HARDWARE_FV:
        type = "florvent";
        break;
    case HARDWARE_POMELA:
        type = "r_overhead";
        break;
    case HARDWARE_VASK:
        type = "r_floor";
        break;
    case HARDWARE_KORMLUND:
        type = "r_mobile";
        break;
    default:
        break;
    }
    cJSON* reply = cJSON_CreateObject();
    cJSON* software = cJSON_AddObjectToObject(reply, "software");
    cJSON_AddStringToObject(software, "version", gVersionText);
    cJSON* hardware = cJSON_AddObjectToObject(reply, "hardware");
    cJSON_AddStringToObject(hardware, "version", version);
    cJSON_AddStringToObject(hardware, "type", type);
    cJSON_AddBoolToObject(reply, "exe_debug_mode", gDebugStaging);
    return Reply(reply, result);
}

// The page's list at the catalogue's cap fits one bridge message: a course takes at most 110 bytes there (an
// id of 11 characters, a build of 42, the formatted layout's tabs, line ends and quotes, each escaped once
// more by the bridge's answer).
constexpr size_t kCourseListEntryMax = 110;
static_assert(size_t(kMaxCatalogueCourses) * kCourseListEntryMax + 64 <= size_t(kJsBridgeMessageMax),
              "the course list at the catalogue's cap fits one bridge message");

bool CourseListReply(const CourseList& courses, std::string& result)
{
    cJSON* list = cJSON_CreateArray();
    for (const CourseEntry& entry : courses.courses)
    {
        char id[16], build[64];
        std::snprintf(id, sizeof(id), "%d", entry.onlineId);
        std::snprintf(build, sizeof(build), "%.1f", double(entry.build));
        cJSON* course = cJSON_CreateObject();
        cJSON_AddStringToObject(course, "path", id);
        cJSON_AddStringToObject(course, "version", build);
        cJSON_AddItemToArray(list, course);
    }
    return Reply(list, result);
}

// The catalogue is asked for again and the page's call waits, while the frames go on, for the scan of the
// folders as they are now: a course downloaded just before is in the answer at the first ask.
void GetAvailableCourses(ListWait& wait)
{
    wait.ask = CourseCatalog_Refresh();
    wait.answer = [](const CourseList& courses, std::string& result) { return CourseListReply(courses, result); };
}

bool DistanceReply(int distance, std::string& result)
{
    cJSON* reply = cJSON_CreateObject();
    cJSON_AddNumberToObject(reply, "distance", double(distance) * 100.0);
    return Reply(reply, result);
}

// The lengths are what the catalogue measured when it read the course (the call reads no file), from the
// scan of the folders as they are when the page asks, as for the course list.
bool HoleLengthReply(const char* text, std::string& result, ListWait& wait)
{
    if (!text)
        return DistanceReply(-1, result);
    cJSON* command = cJSON_Parse(text);
    int courseId = 0, holeNumber = 0, teeKind = 0;
    const bool asked = cJSON_IsObject(command) && NumberAsInt(MemberAt(command, 1), courseId) &&
                       NumberAsInt(MemberAt(command, 2), holeNumber) && NumberAsInt(MemberAt(command, 3), teeKind);
    cJSON_Delete(command);
    if (!asked)
    {
        OnlineLog().Printf("JS String received  %s \n", text);
        return DistanceReply(-1, result);
    }
    wait.ask = CourseCatalog_Refresh();
    wait.answer =
        [courseId, holeNumber, teeKind, asText = std::string(text)](const CourseList& list, std::string& reply)
    {
        int distance = -1;
        for (const CourseEntry& entry : list.courses)
        {
            if (entry.onlineId != courseId)
                continue;
            if (holeNumber >= 1 && holeNumber <= kCourseHoles)
                distance = HoleYards(entry.lengths, holeNumber - 1, teeKind);
            break;
        }
        OnlineLog().Printf("JS String received  %s \n", asText.c_str());
        return DistanceReply(distance, reply);
    };
    return false;
}

// The golf-mode actions: nothing while no golf mode runs.
void SendWebCommand(int command)
{
    if (gGolfLogic)
        gGolfLogic->OnWebCommand(command);
}

// The page's mulligan is answered with what the round decided, which the game service decides: the call waits
// for it (frames go on), at most the bridge's wait from the page's call; the page's null then says only that
// no decision has come yet. Until the page has heard the decision on its mulligan, its next mulligan call is that
// mulligan, whether the round still waits for the service or has decided since (its answer is that decision):
// a page that asks again, at once or at a later turn, never takes back another shot than the one it asked for.
// Asked while the round waits for the service's answer to a mulligan, it is that mulligan too: never refused
// while the service may grant it. One the round cannot take now is refused at once, with the reason in the log.
bool MulliganReply(std::string& result, ListWait& wait)
{
    CGolfLogic* logic = gGolfLogic;
    int asked = logic ? logic->UnheardWebMulligan() : 0;
    if (asked != 0)
        gLog.Printf("The page's mulligan is its earlier one, whose decision it has not heard yet\n");
    else if (!logic || (!logic->CanMakeMulligan() && !logic->MulliganUnderWay()))
    {
        const char* why = logic ? logic->MulliganRefusal() : "no round is running";
        gLog.Printf("The page's mulligan is refused: %s\n", why ? why : "the round could not take it then");
        return SuccessReply(false, result);
    }
    else
        asked = logic->AskWebMulligan();
    logic->SetWebMulliganUnheard(asked);
    wait.poll = [logic, asked](std::string& reply)
    {
        if (gGolfLogic != logic)
        {
            gLog.Warning("The page's mulligan is answered null: its round ended before the game service decided");
            return 0;
        }
        const int decision = logic->WebMulliganDecision(asked);
        if (decision == MULLIGAN_WAITING)
            return -1;
        logic->WebMulliganHeard(asked);
        if (decision == MULLIGAN_UNKNOWN)
        {
            gLog.Warning("The page's mulligan is answered null: the game service's decision could not be learnt");
            return 0;
        }
        SuccessReply(decision == MULLIGAN_GRANTED, reply);
        return 1;
    };
    return false;
}

bool GameCommand(const std::vector<Argument>& args, std::string& result, ListWait& wait)
{
    const char* text = ArgumentText(args, 0);
    if (args.empty())
        return EmptyObject(result);
    cJSON* command = text ? cJSON_Parse(text) : nullptr;
    if (!cJSON_IsObject(command))
    {
        cJSON_Delete(command);
        return EmptyObject(result);
    }
    bool regionArmed = false;
    bool regionRead = false;
    bool downloadArmed = false;
    // A save the game refused, or the disc did not take, is never answered as done: the page reads why. Once one
    // is refused nothing after it in the command is carried out, so that the answer, the refusal, tells all that
    // was done; a region given twice is refused as a whole rather than saved from one and refused from the other.
    const char* notSaved = nullptr;
    int regions = 0;
    bool setsRegion = false;
    for (const cJSON* member = command->child; member; member = member->next)
    {
        regions += member->string && std::strcmp(member->string, "settings") == 0 ? 1 : 0;
        setsRegion = setsRegion || (member->string && std::strcmp(member->string, "action") == 0 &&
                                    cJSON_IsString(member) && std::strcmp(member->valuestring, "setRegion") == 0);
    }
    if (setsRegion && regions > 1)
    {
        gLog.Warning("The page's command gives its region %d times; the stored region stays", regions);
        notSaved = "the region is given more than once";
    }
    for (const cJSON* member = command->child; member && !notSaved; member = member->next)
    {
        const char* name = member->string ? member->string : "";
        if (std::strcmp(name, "settings") == 0 && regionArmed)
        {
            regionRead = true;
            if (!cJSON_IsObject(member))
            {
                gLog.Warning("The page's region is no object; the stored region stays");
                notSaved = "the region is no object";
                continue;
            }
            Zek::CStrL gameUrl, apiUrl;
            if (JsBridge_IsRegionTrusted(StringMember(member, "gameUrl"), StringMember(member, "apiUrl"), &gameUrl,
                                         &apiUrl))
            {
                // The addresses as they were judged are the ones the lobby opens and connects to.
                if (!RegionStore_Save(gameUrl.GetBuffer(), apiUrl.GetBuffer()))
                    notSaved = "the region could not be saved";
                RefreshAllowedPages();
            }
            else
                notSaved = "the region names an address the game does not trust";
            continue;
        }
        if (std::strcmp(name, "url") == 0 && downloadArmed)
        {
            if (cJSON_IsString(member))
                DownloadWorker_Request(member->valuestring);  // refuses (and logs) an address it cannot hold
            else
                gLog.Warning("The page's course download has no address text; nothing is downloaded");
            continue;
        }
        if (std::strcmp(name, "action") != 0 || !cJSON_IsString(member))
            continue;

        const char* action = member->valuestring;
        if (std::strcmp(action, "verifiedLogin") == 0)
            gOnlineGolfLink.mLoggedIn = true;
        else if (std::strcmp(action, "persistLogin") == 0)
        {
            // The user and the password are the second and third members, whatever their names.
            const cJSON* user = MemberAt(command, 1);
            const cJSON* password = MemberAt(command, 2);
            if (cJSON_IsString(user) && cJSON_IsString(password))
            {
                if (!LoginStore_Save(user->valuestring, password->valuestring))
                    notSaved = "the login could not be saved";
            }
            else
            {
                gLog.Warning("The page's login to keep lacks a user or password text; the saved login stays");
                notSaved = "the login lacks a user or password text";
            }
        }
        else if (std::strcmp(action, "hasSavedLogin") == 0)
        {
            cJSON_Delete(command);
            cJSON* reply = cJSON_CreateObject();
            cJSON_AddStringToObject(reply, "user", gOnlineStore.savedUser.GetBuffer());
            cJSON_AddStringToObject(reply, "password", gOnlineStore.savedPassword.GetBuffer());
            return Reply(reply, result);
        }
        else if (std::strcmp(action, "logout") == 0 && !LoginStore_Save("", ""))
            notSaved = "the saved login could not be removed";
        else if (std::strcmp(action, "openLocalBrowser") == 0)
        {
            if (MemberCount(command) >= 3)
            {
                const cJSON* link = MemberAt(command, 1);
                const cJSON* close = MemberAt(command, 2);
                if (cJSON_IsString(link) && IsWebLink(link->valuestring))
                    Platform_OpenUrl(link->valuestring);
                else
                    gLog.Warning("The page asked to open something that is no web link; nothing is opened");
                if (cJSON_IsNumber(close) && close->valuedouble == 1.0)
                    Window_RequestClose();
            }
        }
        else if (std::strcmp(action, "canMakeMulligan") == 0)
        {
            const bool allowed = gGolfLogic && gGolfLogic->CanMakeMulligan();
            cJSON_Delete(command);
            return SuccessReply(allowed, result);
        }
        else if (std::strcmp(action, "mulligan") == 0)
        {
            cJSON_Delete(command);
            return MulliganReply(result, wait);
        }
        else if (std::strcmp(action, "concede") == 0)
            SendWebCommand(WEBCMD_CONCEDE);
        else if (std::strcmp(action, "show_minimap") == 0)
            SendWebCommand(WEBCMD_MINIMAP_ON);
        else if (std::strcmp(action, "hide_minimap") == 0)
            SendWebCommand(WEBCMD_MINIMAP_OFF);
        else if (std::strcmp(action, "enableGameInterface") == 0)
            SendWebCommand(WEBCMD_BLOCK_INPUT);
        else if (std::strcmp(action, "disableGameInterface") == 0)
            SendWebCommand(WEBCMD_UNBLOCK_INPUT);
        else if (std::strcmp(action, "openInGameSettings") == 0)
            SendWebCommand(WEBCMD_OPEN_SETTINGS);
        else if (std::strcmp(action, "back_to_lobby") == 0)
            SwitchState("OnlineMenu");
        else if (std::strcmp(action, "setRegion") == 0)
            regionArmed = true;
        else if (std::strcmp(action, "generateGameIdentifier") == 0)
        {
            GameIdentifier_New();
            // The identifier is the bearer token of the requests: the log shows only its place.
            OnlineLog().Printf("Generated identifier: %s \n", "****");
            cJSON_Delete(command);
            cJSON* reply = cJSON_CreateObject();
            cJSON_AddStringToObject(reply, "identifier", gGameIdentifier.GetBuffer());
            return Reply(reply, result);
        }
        else if (std::strcmp(action, "downloadCourseFile") == 0)
            downloadArmed = true;
        else if (std::strcmp(action, "getHoleLengthFromCourse") == 0)
        {
            cJSON_Delete(command);
            return HoleLengthReply(text, result, wait);
        }
    }
    cJSON_Delete(command);
    if (regionArmed && !regionRead && !notSaved)
    {
        gLog.Warning("The page's region has no settings after its action; the stored region stays");
        notSaved = "the region has no settings after its action";
    }
    if (notSaved)
    {
        cJSON* reply = cJSON_CreateObject();
        cJSON_AddBoolToObject(reply, "success", false);
        cJSON_AddStringToObject(reply, "error", notSaved);
        return Reply(reply, result);
    }
    return EmptyObject(result);
}

// The GameCommand actions whose answer their run makes (the saves among them: saved, refused or not taken by the
// disc); every other action answers {}.
const char* const kAnsweringActions[] = {"hasSavedLogin",           "canMakeMulligan", "mulligan",
                                         "generateGameIdentifier", "getHoleLengthFromCourse", "persistLogin",
                                         "logout",                  "setRegion"};
}  // namespace

namespace JsBridgeInternal
{
void SavePlayerSettings(const std::vector<Argument>& args)
{
    const char* text = ArgumentText(args, 0);
    if (!text)
        return;
    // The page's settings are read, but no setting of the game takes them.
    cJSON* settings = cJSON_Parse(text);
    int members = 0;
    for (const cJSON* member = settings ? settings->child : nullptr; member; member = member->next)
        ++members;
    (void)members;
    cJSON_Delete(settings);
}

std::optional<std::optional<std::string>> KnownAnswer(int function, const std::vector<Argument>& args)
{
    switch (function)
    {
    case JS_QUIT_GAME:
    case JS_GOTO_OFFLINE:
    case JS_GOTO_SETTINGS:
    case JS_START_IN_GAME_ROUND:
    case JS_PROCEED_IN_GAME_ROUND:
        return std::optional<std::string>();
    case JS_GAME_COMMAND:
    {
        const char* text = ArgumentText(args, 0);
        cJSON* command = text ? cJSON_Parse(text) : nullptr;
        bool fromRun = false;
        for (const cJSON* member = cJSON_IsObject(command) ? command->child : nullptr; member && !fromRun;
             member = member->next)
            if (member->string && std::strcmp(member->string, "action") == 0 && cJSON_IsString(member))
                for (const char* action : kAnsweringActions)
                    fromRun = fromRun || std::strcmp(member->valuestring, action) == 0;
        cJSON_Delete(command);
        if (fromRun)
            return std::nullopt;
        std::string empty;
        EmptyObject(empty);
        return std::optional<std::string>(empty);
    }
    default:
        return std::nullopt;
    }
}

bool RunOnMainThread(int function, const std::vector<Argument>& args, std::string& result, ListWait& wait)
{
    switch (function)
    {
    case JS_QUIT_GAME:
        Window_RequestClose();
        return false;
    case JS_GOTO_OFFLINE:
        gOnlineGolfLink.mLoggedIn = false;
        SwitchState("MainMenu");
        return false;
    case JS_GOTO_SETTINGS:
        SwitchState("Settings");
        return false;
    case JS_GET_VERSIONS:
        return GetVersions(result);
    case JS_GET_AVAILABLE_COURSES:
        GetAvailableCourses(wait);
        return false;
    case JS_START_IN_GAME_ROUND:
        if (gGolfLogicCourseGame)
            gGolfLogicCourseGame->RequestSkipFlyover();
        return false;
    case JS_PROCEED_IN_GAME_ROUND:
        if (gGolfLogicCourseGame)
            gGolfLogicCourseGame->RequestProceed();
        return false;
    case JS_GAME_COMMAND:
        return GameCommand(args, result, wait);
    default:
        return false;
    }
}
}  // namespace JsBridgeInternal

// ---- Reading a course's hole for its length, apart from the running course ----

int HoleYards(const CourseHoleLengths& lengths, int hole, int teeKind)
{
    const int slot = teeKind == 20 ? TEE_YELLOW : teeKind == 30 ? TEE_BLACK : TEE_RED;
    const int length = lengths.Get(hole, slot);
    if (length < 0)
        return -1;
    return int(float(length) * kMetresToYards);
}

// The hole's records are read by the course data's own readers into a course data of its own
// (CourseHoleLengths_Compute). The course loaders themselves read through the one course folder of the
// running course and reseed the pin choice, so they are not used here: the running round's folder, archive,
// hole data and pins stay untouched.
int HoleLength(const char* courseXmlPath, const char* archivePath, int hole, int teeKind)
{
    if (hole < 0 || hole >= kCourseHoles || !courseXmlPath || !courseXmlPath[0])
        return -1;
    // The XML is "<folder>/<file>" or "<archive>/<entry>"; an archive's directory is read here, never added
    // to the search paths.
    const Zek::CStr xml(courseXmlPath);
    Zek::CQpkArchive archive;
    const bool inArchive = archivePath && archivePath[0];
    if (inArchive && !archive.ReadDirectory(archivePath))
    {
        gLog.Warning("Course archive '%s' could not be read for a hole length", archivePath);
        return -1;
    }
    const CourseFiles files(xml, inArchive ? &archive : nullptr);
    Zek::CXmlDocument courseDoc;
    const Zek::CXmlNode* root = files.Load(courseDoc, xml.GetFileName().GetBuffer());
    if (!root)
        return -1;
    Zek::CXmlDocument listDoc;
    Zek::CXmlNode* list = files.Load(listDoc, "objects_list.xml");
    if (!list)
        return -1;
    CourseHoleLengths lengths;
    CourseHoleLengths_Compute(root, list, files.PathOf("objects_list.xml").GetBuffer(), lengths);
    return HoleYards(lengths, hole, teeKind);
}

bool JsBridge_IsRegionTrusted(const char* gameUrl, const char* apiUrl, Zek::CStrL* gameAddress, Zek::CStrL* apiAddress)
{
    const struct
    {
        const char* member;
        const char* address;
        Zek::CStrL* rebuilt;
    } addresses[] = {{"gameUrl", gameUrl, gameAddress}, {"apiUrl", apiUrl, apiAddress}};
    for (const auto& a : addresses)
    {
        if (a.rebuilt)
            a.rebuilt->Clear();
        // A missing member stays empty, as the page may leave it out.
        if (!a.address || !a.address[0])
            continue;
        const UrlVerdict verdict = UrlTrust_Judge(a.address, nullptr, a.rebuilt);
        if (verdict != URL_TRUSTED)
        {
            gLog.Warning("The page's region is refused: its %s is not an address the game trusts (%s); the stored "
                         "region stays",
                         a.member, UrlTrust_Reason(verdict));
            return false;
        }
    }
    return true;
}
