#pragma once
// The files that the providers share: the active provider's log, the shot CSV file and the per-club
// tweak tables.

#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/Str.h"
#include "game/shotinput/ClubTable.h"

class CShotData;

// The active provider's log and the shot CSV file (lines only, no prefixes).
extern Zek::CLog gProviderLog;
extern Zek::CLog gShotCsv;

// The file name of a provider log: name + "_Log_" + "20240131_09.05" + ".txt".
Zek::CStrL ProviderLog_FileName(const char* name, const LocalDateTime& when);
// The file name of a shot CSV file: "Shotdata_20240131_09_05.csv".
Zek::CStrL ShotCsv_FileName(const LocalDateTime& when);

// The path, or when it is taken the same path with "_2", "_3", ... before the extension, the first that is free,
// claimed (made empty, its folders with it) as it is chosen: so a second run in the same minute never truncates
// the first run's file, and two writers choosing at once never share one. A path where nothing can be made is
// given back as it is, for its opener to tell why; empty (with a warning) when all kUniqueNames names are taken.
constexpr int kUniqueNames = 999;
Zek::CStrL MakeUniqueFilePath(const Zek::CStringBase& path);

// Opens gProviderLog in the per-user "Halvek/DEZozi/Logs/" folder under ProviderLog_FileName (made
// unique). Returns the path; a file that cannot be opened leaves the log closed.
Zek::CStrL OpenProviderLog(const char* name);
// Opens gShotCsv in the common "Zentrica/UlmarLive/" + folder + "/" under ShotCsv_FileName (made unique)
// and writes the header line. Returns the path.
Zek::CStrL OpenShotCsv(const char* folder);

// The header line of the shot CSV file, without its line break.
extern const char* const kShotCsvHeader;

// The values of one shot as the launch monitor delivered them.
struct ShotCsvLaunch
{
    float speed;  // m/s
    float launchAngle;
    float azimuth;
    float backSpin;
    float sideSpin;
    float trajConf;
    float spinConf;
};

struct ShotCsvClub
{
    float clubSpeed;
    float horizPath;
    float vertAttack;
    float faceOffset;
    float clubSpeedConf;
    float horizPathConf;
    float vertAttackConf;
    float faceOffsetConf;
};

// Fields 1 to 12 of a shot line, each followed by its ',': the record's shot id, the club's name, the
// delivered launch values, and the record's speed factor, back spin and side spin after corrections.
// An invalid club index gives an empty name.
void ShotCsv_BeginLine(Zek::CStrL& line, const CShotData& record, int club, const ShotCsvLaunch& delivered);
// Appends fields 13 to 20 (the delivered club values) to a line begun by ShotCsv_BeginLine.
void ShotCsv_EndLine(Zek::CStrL& line, const ShotCsvClub& delivered);
// Writes a finished line and its line break to gShotCsv.
void ShotCsv_WriteLine(const Zek::CStrL& line);

// Reads a speed-factor tweak table from the write root (fileName like "tweak_sv_v2.xml"): attribute
// "c0".."c24" of the root element, 1.0 for a missing attribute, and writes logLine to the engine log.
// A missing or broken file changes nothing and gives false.
bool TweakTable_Read(const char* fileName, float factors[kClubCount], const char* logLine);

// The foam-ball table "tweak_pm_v2_foam.xml" in the write root: written with the default texts when it
// does not load, then read with atof (a missing attribute gives 0.0).
void TweakTable_ReadFoam(float factors[kClubCount]);
