/*
 * Names and opens the provider log and the shot CSV, builds CSV rows and reads the per-club factor
 * tables. A file name is made from the time, claimed on disk under a unique form and only then
 * opened. A CSV row is built in steps, so that it can wait for its club values: ShotCsv_BeginLine
 * clears and starts the text, ShotCsv_EndLine completes it and ShotCsv_WriteLine puts it in the
 * file.
 */
#include "game/shotinput/ProviderFiles.h"

#include "engine/core/File.h"
#include "engine/core/Xml.h"
#include "game/shotinput/ShotData.h"
#include "game/shotinput/ShotInputSettings.h"

#include <cstdio>
#include <cstdlib>

Zek::CLog gProviderLog;
Zek::CLog gShotCsv;

// The first twelve columns are filled by ShotCsv_BeginLine and the last eight by ShotCsv_EndLine.
// A column added here needs its value at the same place there, or the later values land under the
// wrong names.
const char* const kShotCsvHeader =
    "id,club,speed,launchAngle,azumith,backSpin,sideSpin,trajConf,spinConf,"
    "speed_factor,backSpin_Mod,sideSpin_Mod,"
    "clubSpeed,horizPath,vertAttack,faceOffset,clubSpeedConf,horizPathConf,vertAttackConf,faceOffsetConf";

namespace
{
const char* const kFoamTableFile = "tweak_pm_v2_foam.xml";

void AppendField(Zek::CStrL& line, float value)
{
    // Room for the longest finite float: a sign, 39 digits, the point, two decimals, the comma and
    // the ending zero take 45 bytes.
    char text[64];
    std::snprintf(text, sizeof(text), "%0.2f,", static_cast<double>(value));
    line += text;
}

// The ranges are tested in ascending order, so each test needs only its upper bound: club 11 fails
// the test against 10, passes the one against 13 and gets 1.124. The values are texts because they
// go into the XML file as they stand.
const char* FoamDefault(int club)
{
    if (club == 0)
        return "1.190";
    if (club <= 2)
        return "1.170";
    if (club <= 10)
        return "1.165";
    if (club <= 13)
        return "1.124";
    if (club <= 19)
        return "1.120";
    if (club == 20)
        return "1.080";
    if (club <= 23)
        return "1.020";
    return "1.0";
}
}  // namespace

Zek::CStrL ProviderLog_FileName(const char* name, const LocalDateTime& when)
{
    Zek::CStrL fileName(name ? name : "");
    fileName += "_Log_";
    fileName += FormatTimeStamp(when, TIMESTAMP_DOT);
    fileName += ".txt";
    return fileName;
}

Zek::CStrL ShotCsv_FileName(const LocalDateTime& when)
{
    Zek::CStrL stamp(FormatTimeStamp(when, TIMESTAMP_COLON));
    // A colon cannot stand in a Windows file name, so 09:05 becomes 09_05.
    stamp.ReplaceChar(':', '_');
    Zek::CStrL fileName("Shotdata_");
    fileName += stamp;
    fileName += ".csv";
    return fileName;
}

Zek::CStrL MakeUniqueFilePath(const Zek::CStringBase& path)
{
    Zek::CStrL stem(path);
    Zek::CStr extension = path.GetExtension();
    // The extra 1 is the dot: shot.csv gives the stem "shot", from which shot_2.csv and shot_3.csv
    // are made.
    if (!extension.IsEmpty())
        stem.DropLast(extension.Length() + 1);
    // Each name is claimed as it is chosen: a name merely seen free could be another writer's by the time it is
    // opened, and opening it then would empty that writer's file.
    Zek::CStrL result(path);
    // The first pass claims the path itself, and each later pass claims the name numbered n - 1.
    // The last pass, n = 1000, therefore claims "_999", which makes 999 names with the plain one.
    for (int n = 2; n <= kUniqueNames + 1; ++n)
    {
        const ClaimResult claim = Platform_ClaimNewFile(result.GetBuffer());
        if (claim == CLAIM_MADE)
            return result;
        if (claim == CLAIM_FAILED)
            return result;  // nothing can be made there: its opener tells why
        // Starts from the stem again, so that the numbers do not pile up as "_2_3".
        result = stem;
        result += "_";
        result.AppendInt(n);
        if (!extension.IsEmpty())
        {
            result += ".";
            result += extension;
        }
    }
    gLog.Warning("Every name from '%s' to its number %d is taken; nothing is written there", path.GetBuffer(),
                 kUniqueNames);
    return Zek::CStrL();
}

Zek::CStrL OpenProviderLog(const char* name)
{
    LocalDateTime now;
    Zek::CStrL path = GetAppDataFolder(true, "Halvek\\DEZozi\\Logs\\");
    path += ProviderLog_FileName(name, GetLocalDateTime(now));
    path = MakeUniqueFilePath(path);
    gProviderLog.Open(path.GetBuffer());
    return path;
}

Zek::CStrL OpenShotCsv(const char* folder)
{
    LocalDateTime now;
    Zek::CStrL path = GetAppDataFolder(false, "Zentrica\\UlmarLive\\");
    path += folder ? folder : "";
    path += "/";
    path += ShotCsv_FileName(GetLocalDateTime(now));
    path = MakeUniqueFilePath(path);
    gShotCsv.Open(path.GetBuffer());
    gShotCsv.WriteLine(kShotCsvHeader);
    return path;
}

void ShotCsv_BeginLine(Zek::CStrL& line, const CShotData& record, int club, const ShotCsvLaunch& delivered)
{
    line.Clear();
    line.AppendInt(record.shotId);
    line += ",";
    if (ClubTable_IsValidIndex(club))
        line += gClubTable[club].name;
    // Added even when there is no club name, so that the speed stays in the third column.
    line += ",";
    AppendField(line, delivered.speed);
    AppendField(line, delivered.launchAngle);
    AppendField(line, delivered.azimuth);
    AppendField(line, delivered.backSpin);
    AppendField(line, delivered.sideSpin);
    AppendField(line, delivered.trajConf);
    AppendField(line, delivered.spinConf);
    // From here on the values come from the record, after corrections, so one row shows them
    // beside what the monitor delivered.
    AppendField(line, record.launch.speedFactor);
    AppendField(line, record.launch.backSpin);
    AppendField(line, record.launch.sideSpin);
}

void ShotCsv_EndLine(Zek::CStrL& line, const ShotCsvClub& delivered)
{
    AppendField(line, delivered.clubSpeed);
    AppendField(line, delivered.horizPath);
    AppendField(line, delivered.vertAttack);
    AppendField(line, delivered.faceOffset);
    AppendField(line, delivered.clubSpeedConf);
    AppendField(line, delivered.horizPathConf);
    AppendField(line, delivered.vertAttackConf);
    AppendField(line, delivered.faceOffsetConf);
    line.DropLast(1);  // the last field has no separator after it
}

void ShotCsv_WriteLine(const Zek::CStrL& line)
{
    gShotCsv.WriteLine(line.GetBuffer());
}

bool TweakTable_Read(const char* fileName, float factors[kClubCount], const char* logLine)
{
    const Zek::CStrL path = Zek::WritePath(fileName);
    Zek::CXmlDocument doc;
    const Zek::CXmlNode* root = doc.LoadFile(path.GetBuffer());
    if (!root)
        return false;
    for (int i = 0; i < kClubCount; ++i)
    {
        char name[8];
        std::snprintf(name, sizeof(name), "c%d", i);
        factors[i] = root->GetAttributeFloat(name, 1.0f);
    }
    // A null logLine reads the table without a log entry.
    if (logLine)
        gLog.WriteLine(logLine);
    return true;
}

void TweakTable_ReadFoam(float factors[kClubCount])
{
    const Zek::CStrL path = Zek::WritePath(kFoamTableFile);
    Zek::CXmlDocument doc;
    const Zek::CXmlNode* root = doc.LoadFile(path.GetBuffer());
    if (!root)
    {
        Zek::CXmlNode* created = doc.NewElement("KillBoxParams");
        doc.SetRoot(created);
        for (int i = 0; i < kClubCount; ++i)
        {
            char name[8];
            std::snprintf(name, sizeof(name), "c%d", i);
            created->AddAttribute(name, FoamDefault(i));
        }
        if (!doc.SaveFile(path.GetBuffer()))
            gLog.Warning("Could not write the foam ball table '%s'", path.GetBuffer());
        // The new tree is read even when it could not be saved, so the defaults apply in either
        // case.
        root = created;
    }
    for (int i = 0; i < kClubCount; ++i)
    {
        char name[8];
        std::snprintf(name, sizeof(name), "c%d", i);
        factors[i] = static_cast<float>(std::atof(root->GetAttribute(name, "")));
    }
}
