/*
 * Keeps the user's choices in memory and moves them between the globals and one XML element, an
 * attribute per setting. Settings_Load refuses a file it cannot use and otherwise fills gSettings,
 * gShotInputSettings, the platform's data folder and the course file cap, while Settings_Save
 * builds the same attributes anew and hands the text to the file writer. Both end by passing the
 * root to the shot input and then to an optional hook of a higher layer. Loading can run before
 * the log opens, so warnings go through Warn, which queues them until Settings_LogDeferredWarnings
 * writes them out.
 */
#include "game/screens/Settings.h"

#include "game/shotinput/ShotInputSettings.h"

#include "engine/core/Array.h"
#include "engine/core/File.h"
#include "engine/core/FileWriter.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/Xml.h"

#include <cstdarg>
#include <cstdio>

GameSettings gSettings;
Zek::CStr gLanguageCode = "eng";
Zek::CStrL gWriteRootText;
CConsoleVar shotdata_type_vask("shotdata_type_vask", true);
CConsoleVar hw_kormlund("hw_kormlund", true);

namespace
{
// Entries of the name tables that the three "Default..." settings index.
constexpr int kBallTypeCount = 4;
constexpr int kClubSetCount = 4;
constexpr int kShotShapeCount = 5;
// Valid values run from 0 to count - 1, so eight types accept 0..7. A table that grows needs its
// count raised here, or the load turns the new entries away as out of range.
constexpr int kHardwareTypeCount = 8;
// The gimme distances of the round options and the 7-iron's typical distances that "DistTable" picks.
constexpr int kGimmeOptionCount = 8;
constexpr int kDistTableCount = 5;

// Warnings of a load that runs before the log is open wait here for Settings_LogDeferredWarnings.
Zek::TArray<Zek::CStrL>& DeferredWarnings()
{
    // Built on the first call, so a warning can be queued however early it comes, without
    // depending on the order in which globals are constructed.
    static Zek::TArray<Zek::CStrL> warnings;
    return warnings;
}

// Declared apart from the definition to carry the format attribute, which lets the compiler check
// the arguments against the format string.
void Warn(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Warn(const char* format, ...)
{
    // Longer messages are cut to 1023 characters plus the terminator.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // A log without a name counts as not open yet. The text is already formatted at this point, so
    // a queued warning does not depend on arguments that are gone by the time it is logged.
    if (gLog.GetName().IsEmpty())
        DeferredWarnings().Add(Zek::CStrL(text));
    else
        gLog.Warning("%s", text);
}

// Tells of a settings file that cannot be used, with why completing the sentence after the file
// name. It changes no setting itself; the callers in Settings_Load return right after it, so the
// values from before the load stay.
void RefuseFile(const Zek::CStrL& path, const char* why)
{
    // Moved before the warning is written, because the message names the new path, or says that
    // the move failed when the result is empty.
    const Zek::CStrL aside = Settings_SetAsideFile(path);
    if (aside.IsEmpty())
        Warn("Settings file '%s' %s and could not be set aside: using the defaults", path.GetBuffer(), why);
    else
        Warn("Settings file '%s' %s: kept as '%s', using the defaults", path.GetBuffer(), why, aside.GetBuffer());
}

// Reads an int that must lie in 0..count-1; anything else gives the default.
int GetIndex(const Zek::CXmlNode* root, const char* name, int def, int count)
{
    const int value = root->GetAttributeInt(name, def);
    if (value >= 0 && value < count)
        return value;
    // The value is replaced, not pulled to an end: "Hardware" = 9 with a count of 8 and a default
    // of 2 gives 2, where GetClamped would give 7.
    Warn("Setting '%s' = %d is out of range (0..%d), using %d", name, value, count - 1, def);
    return def;
}

// Reads an int that indexes a table of count entries; a value outside 0..count-1 is pulled to the nearest end
// with a warning, so nothing reads past the table.
int GetClamped(const Zek::CXmlNode* root, const char* name, int def, int count)
{
    const int value = root->GetAttributeInt(name, def);
    if (value >= 0 && value < count)
        return value;
    // With a count of 8, -3 becomes 0 and 12 becomes 7; def plays no part once a number is out of
    // range.
    const int clamped = value < 0 ? 0 : count - 1;
    Warn("Setting '%s' = %d is out of range (0..%d), using %d", name, value, count - 1, clamped);
    return clamped;
}

// Reads an int that must lie in lowest..highest; anything else gives the default.
int GetInRange(const Zek::CXmlNode* root, const char* name, int def, int lowest, int highest)
{
    const int value = root->GetAttributeInt(name, def);
    if (value >= lowest && value <= highest)
        return value;
    // Both ends are allowed values. With 1..2047 and a default of 64, a stored 4096 gives 64, not
    // 2047.
    Warn("Setting '%s' = %d is out of range (%d..%d), using %d", name, value, lowest, highest, def);
    return def;
}

void GetText(const Zek::CXmlNode* root, const char* name, const char* def, Zek::CStringBase& out)
{
    out = root->GetAttribute(name, def);
}
}  // namespace

namespace
{
// Null while no layer has installed its hooks; load and save test for that before calling.
SettingsReadHook gLayerRead = nullptr;
SettingsWriteHook gLayerWrite = nullptr;
}  // namespace

// Replaces both hooks together, and null switches that direction off. The root handed to a hook
// belongs to a document local to the load or save, so a hook must copy what it needs and not keep
// the pointer.
void Settings_SetLayerHooks(SettingsReadHook read, SettingsWriteHook write)
{
    gLayerRead = read;
    gLayerWrite = write;
}

void Settings_Warn(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // Passed as an argument to "%s", so a percent sign in the finished text is not read as a
    // format again. The formatting is done above because a variadic function cannot hand its "..."
    // on to another one.
    Warn("%s", text);
}

Zek::CStrL Settings_SetAsideFile(const Zek::CStrL& path)
{
    return Zek::SetAsideFile(path.GetBuffer());
}

void Settings_Load(const char* folder)
{
    // The name is appended without adding a separator: "C:/u/" gives "C:/u/settings.xml". A null
    // folder counts as empty and leaves a path relative to the working directory.
    Zek::CStrL path(folder ? folder : "");
    path += "settings.xml";

    // A save that was cut short leaves its unfinished file behind; the settings themselves are intact.
    Zek::CStrL temp = path;
    temp += ".tmp";
    // A failed removal is passed over without a warning, and the load goes on either way.
    if (Platform_GetPathKind(temp.GetBuffer()) == PATH_FILE && std::remove(temp.GetBuffer()) == 0)
        Warn("Removed the unfinished settings file '%s'", temp.GetBuffer());

    // Only a regular file is read: a FIFO would block the start until something writes to it.
    const PathKind kind = Platform_GetPathKind(path.GetBuffer());
    // No file is the normal first start, so there is no warning. Nothing below runs then, the
    // layer's read hook included.
    if (kind == PATH_NONE)
        return;
    if (kind != PATH_FILE)
    {
        RefuseFile(path, "is not a regular file");
        return;
    }
    Zek::CXmlDocument doc;
    // Held in a local so that the limit named in the warning below is the very one the file was
    // read under.
    const Zek::ReadCap cap = Zek::FILE_KIND_SETTINGS;
    const Zek::CXmlNode* root = doc.LoadFile(path.GetBuffer(), cap);
    if (!root)
    {
        // Tells an oversized file from one that could not be opened or parsed, so that the warning
        // gives the user the right reason.
        if (doc.GetLimitPassed() == Zek::XML_LIMIT_BYTES)
        {
            char why[96];
            std::snprintf(why, sizeof(why), "is larger than the %lld bytes a settings file may hold",
                          static_cast<long long>(cap.maxBytes));
            RefuseFile(path, why);
        }
        else
            RefuseFile(path, "cannot be read");
        return;
    }

    GameSettings& s = gSettings;
    // The defaults from here on apply to a file that lacks the attribute, and they replace the
    // current value. Some differ from the start values in GameSettings: without a file "Hardware"
    // stays 7, but a file without that attribute gives 2. Changing a default means deciding on
    // both places.
    s.DistUnit = root->GetAttributeInt("DistUnit", 0);
    s.DistUnitJapanese = root->GetAttributeBool("DistUnitJapanese", false);
    s.Hardware = GetIndex(root, "Hardware", 2, kHardwareTypeCount);
    s.Foamball = root->GetAttributeBool("Foamball", false);
    gLanguageCode = "eng";
    s.OffsetScreen = root->GetAttributeFloat("OffsetScreen", 0.0f);
    s.OffsetScreen_L = root->GetAttributeFloat("OffsetScreen_L", 0.0f);
    s.CamModeFollow = root->GetAttributeBool("CamModeFollow", true);
    s.CamModeHybrid = root->GetAttributeBool("CamModeHybrid", true);
    s.ShowGrid = root->GetAttributeBool("ShowGrid", true);
    s.ShowMinimap = root->GetAttributeBool("ShowMinimap", true);
    s.ViewFromBall = root->GetAttributeBool("ViewFromBall", true);
    s.ShowFlagmarker = root->GetAttributeBool("ShowFlagmarker", true);
    s.ShowShotTrace = root->GetAttributeBool("ShowShotTrace", true);
    // Taken as it stands; the settings page brings a value outside 0..3 to the nearest end before
    // it indexes its texts.
    s.ShowShotData = root->GetAttributeInt("ShowShotData", 1);
    s.ShowSideShotdata = root->GetAttributeBool("ShowSideShotdata", true);
    s.AllowMulligan = root->GetAttributeBool("AllowMulligan", true);
    s.DriverFromTee = root->GetAttributeBool("DriverFromTee", true);
    s.Gimmie_option = GetClamped(root, "Gimmie_option", 1, kGimmeOptionCount);
    s.Green_speed = root->GetAttributeInt("Green_speed", 1);
    s.ShowKillbox = root->GetAttributeInt("ShowKillbox", 0);
    s.DistTable = GetClamped(root, "DistTable", 1, kDistTableCount);
    // Counted from zero, while the page's boxes count from one: a stored 1 checks "Condition2".
    s.Altitude = root->GetAttributeInt("Altitude", 1);
    s.DefaultHandRight = root->GetAttributeBool("DefaultHandRight", true);
    s.RoughReduction = root->GetAttributeBool("RoughReduction", false);
    s.DefaultBallType = GetIndex(root, "DefaultBallType", 2, kBallTypeCount);
    s.DefaultClubSet = GetIndex(root, "DefaultClubSet", 2, kClubSetCount);
    s.DefaultShotShape = GetIndex(root, "DefaultShotShape", 2, kShotShapeCount);
    GetText(root, "landcode", "US", s.landcode);
    GetText(root, "BFPath", "C:/Program Files/Ditect/SwingBetterPrizm/SwingBetterPrizm_Zentrica.exe",
            gShotInputSettings.BFPath);
    GetText(root, "IPHost", "", s.IPHost);
    GetText(root, "SwingImageFolder", "c:/Images/Golf/", s.SwingImageFolder);
    s.CTPNumShots = root->GetAttributeInt("CTPNumShots", 3);
    s.EnableCTPMarkers = root->GetAttributeBool("EnableCTPMarkers", false);
    s.CTPname0 = "Red Player";
    GetText(root, "CTPdist0", "4", s.CTPdist0);
    s.CTPname1 = "Blue Player";
    GetText(root, "CTPdist1", "8", s.CTPdist1);
    // An empty distance becomes "0", so both hold a text after a load.
    if (s.CTPdist0.IsEmpty())
        s.CTPdist0 = "0";
    if (s.CTPdist1.IsEmpty())
        s.CTPdist1 = "0";
    s.Fullscreen = root->GetAttributeBool("Fullscreen", true);
    const int noWindow[4] = {0, 0, 0, 0};
    root->GetAttributeRect("Window", s.Window, noWindow);
    s.Minimize = root->GetAttributeBool("Minimize", true);
    s.HalvekExclusive = root->GetAttributeBool("HalvekExclusive", false);
    gShotInputSettings.SerialPort = root->GetAttributeInt("SerialPort", 3);
    // Goes through the setter because the number must also reach the cap of the course files;
    // assigning the field alone would leave the old cap in force.
    Settings_SetCourseXmlMaxMB(GetInRange(root, "CourseXmlMaxMB", 64, 1, 2047));
    Platform_SetCommonDataFolder(root->GetAttribute("CommonDataFolder", ""));
    ShotInputSettings_Read(root);
    // Called last, so the layer finds the settings above already in place.
    if (gLayerRead)
        gLayerRead(root);
}

// Does not check the range; the load limits its value to 1..2047 beforehand, and other callers
// must do the same.
void Settings_SetCourseXmlMaxMB(int megabytes)
{
    gSettings.CourseXmlMaxMB = megabytes;
    // 64 MB gives 67108864 bytes. The cast comes before the multiplication so that it is done in
    // 64 bits; 2048 MB would already overflow a 32-bit int.
    Zek::FileKind_SetMaxBytes(Zek::FILE_KIND_COURSE_XML, static_cast<int64_t>(megabytes) * 1024 * 1024);
}

void Settings_LogDeferredWarnings()
{
    for (const Zek::CStrL& warning : DeferredWarnings())
        gLog.Warning("%s", warning.GetBuffer());
    // Emptied after writing, so a second call does not repeat the warnings.
    DeferredWarnings().Clear();
}

// Turns the settings into text on the calling thread, so the writer's thread does not read
// gSettings while the game changes it. The attribute names must match those in Settings_Load: one
// spelt differently would be written, yet come back as its default.
bool Settings_Save()
{
    const GameSettings& s = gSettings;
    Zek::CXmlDocument doc(false);
    Zek::CXmlNode* root = doc.NewElement("root");
    doc.SetRoot(root);
    root->AddAttributeInt("DistUnit", s.DistUnit);
    root->AddAttributeBool("DistUnitJapanese", s.DistUnitJapanese);
    root->AddAttributeInt("Hardware", s.Hardware);
    root->AddAttributeBool("Foamball", s.Foamball);
    root->AddAttributeFloat("OffsetScreen", s.OffsetScreen, 0);
    root->AddAttributeFloat("OffsetScreen_L", s.OffsetScreen_L, 0);
    root->AddAttributeBool("CamModeFollow", s.CamModeFollow);
    root->AddAttributeBool("CamModeHybrid", s.CamModeHybrid);
    root->AddAttributeBool("ShowGrid", s.ShowGrid);
    root->AddAttributeBool("ShowMinimap", s.ShowMinimap);
    root->AddAttributeBool("ViewFromBall", s.ViewFromBall);
    root->AddAttributeBool("ShowFlagmarker", s.ShowFlagmarker);
    root->AddAttributeBool("ShowShotTrace", s.ShowShotTrace);
    root->AddAttributeInt("ShowShotData", s.ShowShotData);
    root->AddAttributeBool("ShowSideShotdata", s.ShowSideShotdata);
    root->AddAttributeBool("AllowMulligan", s.AllowMulligan);
    root->AddAttributeBool("DriverFromTee", s.DriverFromTee);
    root->AddAttributeInt("Gimmie_option", s.Gimmie_option);
    root->AddAttributeInt("Green_speed", s.Green_speed);
    root->AddAttributeInt("ShowKillbox", s.ShowKillbox);
    root->AddAttributeInt("DistTable", s.DistTable);
    root->AddAttributeInt("Altitude", s.Altitude);
    root->AddAttributeBool("DefaultHandRight", s.DefaultHandRight);
    root->AddAttributeBool("RoughReduction", s.RoughReduction);
    root->AddAttributeInt("DefaultBallType", s.DefaultBallType);
    root->AddAttributeInt("DefaultClubSet", s.DefaultClubSet);
    root->AddAttributeInt("DefaultShotShape", s.DefaultShotShape);
    root->AddAttribute("IPHost", s.IPHost.GetBuffer());
    root->AddAttribute("SwingImageFolder", s.SwingImageFolder.GetBuffer());
    root->AddAttributeInt("CTPNumShots", s.CTPNumShots);
    root->AddAttributeBool("EnableCTPMarkers", s.EnableCTPMarkers);
    root->AddAttribute("CTPname0", s.CTPname0.GetBuffer());
    root->AddAttribute("CTPdist0", s.CTPdist0.GetBuffer());
    root->AddAttribute("CTPname1", s.CTPname1.GetBuffer());
    root->AddAttribute("CTPdist1", s.CTPdist1.GetBuffer());
    root->AddAttributeBool("Fullscreen", s.Fullscreen);
    root->AddAttributeRect("Window", s.Window);
    root->AddAttributeBool("Minimize", s.Minimize);
    root->AddAttribute("landcode", s.landcode.GetBuffer());
    root->AddAttribute("BFPath", gShotInputSettings.BFPath.GetBuffer());
    root->AddAttributeBool("HalvekExclusive", s.HalvekExclusive);
    root->AddAttributeInt("SerialPort", gShotInputSettings.SerialPort);
    root->AddAttributeInt("CourseXmlMaxMB", s.CourseXmlMaxMB);
    // Fetched from the platform layer, where the load put it; gSettings holds no copy.
    root->AddAttribute("CommonDataFolder", Platform_GetCommonDataFolderSetting().GetBuffer());
    ShotInputSettings_Write(root);
    if (gLayerWrite)
        gLayerWrite(root);

    // Written whole or not at all, and synced: a full disc or a crash leaves the previous settings intact. Off
    // the frame, in order with the game's other saves; the close waits for it.
    const Zek::CStrL path = Zek::WritePath("settings.xml");
    Zek::CStrL text;
    doc.ToString(text);
    // The path is captured by value because this may run on the writer's thread after
    // Settings_Save has returned.
    const auto failed = [path] { gLog.Warning("Failed to save settings file '%s'", path.GetBuffer()); };
    return gFileWriter.Save(path.GetBuffer(), text.GetBuffer(), text.Length(), Zek::SAVE_DURABLE, failed);
}
