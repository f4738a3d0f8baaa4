/*
 * Makes shots without a launch monitor: from console variables, from the game's test-shot calls
 * and from triggers of the serial sensor. These sources mostly set up the console variables, and
 * TestShot then builds the record and hands it over with ReplaceShot. SetParam writes the same
 * variables and the club and putting state, so a parameter affects the shots made after it.
 * SimulatedShot_Update stands apart and gives a record to whichever provider it is passed.
 */
#include "game/shotinput/DataProvider_PC.h"

#include "engine/core/Log.h"
#include "engine/core/MathUtil.h"
#include "engine/core/Platform.h"
#include "engine/core/Units.h"
#include "game/shotinput/ClubTable.h"
#include "game/shotinput/ProviderFiles.h"
#include "game/shotinput/SerialSensor.h"
#include "game/shotinput/ShotInputHost.h"
#include "game/shotinput/ShotInputSettings.h"

#include <cstdlib>

// Registered without a range (minimum above maximum).
CConsoleVar shot_ballspeed_mph("shot_ballspeed_mph", 167.0f, 1.0f, 0.0f);
CConsoleVar shot_launchangle("shot_launchangle", 20.9f, 1.0f, 0.0f);
CConsoleVar shot_azimuth("shot_azimuth", 0.0f, 1.0f, 0.0f);
// Despite its name, the value goes into the record's backSpin without a change of sign.
CConsoleVar shot_backspin_neg("shot_backspin_neg", 4686.0f, 1.0f, 0.0f);
CConsoleVar shot_sidespin("shot_sidespin", 0.0f, 1.0f, 0.0f);
// shot_toggle_club, shot_simulate, sensor_status and sensor_levels are requests, cleared once
// served; shot_putt_mode and shot_calc_sidespin are modes that stay on until they are turned off.
CConsoleVar shot_toggle_club("shot_toggle_club", false);
CConsoleVar shot_putt_mode("shot_putt_mode", false);
CConsoleVar shot_simulate("shot_simulate", false);
CConsoleVar shot_simulate_speed_mph("shot_simulate_speed_mph", 130.0f, 1.0f, 0.0f);
CConsoleVar shot_simulate_launchangle("shot_simulate_launchangle", 20.0f, 1.0f, 0.0f);
CConsoleVar shot_simulate_backspin_neg("shot_simulate_backspin_neg", 4686.0f, 1.0f, 0.0f);
CConsoleVar shot_simulate_sidespin("shot_simulate_sidespin", 0.0f, 1.0f, 0.0f);
CConsoleVar shot_simulate_azimuth("shot_simulate_azimuth", 0.0f, 1.0f, 0.0f);
CConsoleVar shot_calc_sidespin("shot_calc_sidespin", false);
CConsoleVar shot_azimuth_for_calc("shot_azimuth_for_calc", 0.0f, 1.0f, 0.0f);
CConsoleVar shot_face_angle("shot_face_angle", 0.0f, 1.0f, 0.0f);
CConsoleVar sensor_status("sensor_status", false);
CConsoleVar sensor_levels("sensor_levels", false);

namespace
{

bool IsOdd(int n)
{
    return (n & 1) != 0;
}

// The launch values of shot_simulate.
void SimulatedLaunch(ShotLaunchData& launch)
{
    launch.sideSpin = shot_simulate_sidespin.GetFloat();
    launch.azimuth = shot_simulate_azimuth.GetFloat();
    launch.launchAngle = shot_simulate_launchangle.GetFloat();
    launch.backSpin = shot_simulate_backspin_neg.GetFloat();
    launch.ballSpeed = shot_simulate_speed_mph.GetFloat() * kMphToMetresPerSecond;
}
}  // namespace

void SimulatedShot_Update(IDataProviderInterface& provider)
{
    if (!shot_simulate.GetBool())
        return;
    // Cleared before the shot is made, so one setting gives one shot whether or not the provider
    // accepts the record.
    shot_simulate.SetBool(false);
    CShotData* shot = new CShotData();
    shot->valid = 1;
    SimulatedLaunch(shot->launch);
    // No club swung: the HUD shows the club's values as not measured rather than as zeros.
    shot->club.clubSpeedMissing = 1;
    shot->club.faceAngleMissing = 1;
    shot->club.clubPathMissing = 1;
    shot->club.attackAngleMissing = 1;
    shot->club.faceOffsetMissing = 1;
    if (provider.ReplaceShot(shot))
        gProviderLog.Printf("%s: SHOT simulated from the console\n", GetTimeStamp(TIMESTAMP_DOT).GetBuffer());
}

bool CDataProvider_PC::Init()
{
    // Only Update checks this; TestShot, AutoTestShot and SetParam do not look at it.
    mInitialized = true;
    OpenProviderLog("PC");
    gSerialSensor.Open(gShotInputSettings.SerialPort);
    return true;
}

void CDataProvider_PC::Update(float dt)
{
    (void)dt;
    if (!mInitialized)
        return;

    if (shot_toggle_club.GetBool())
    {
        shot_toggle_club.SetBool(false);
        // The ball speed alone tells which preset is in force: 167 switches to the slow, high-spin
        // one, and any other value, such as a typed 150, to the fast one.
        if (shot_ballspeed_mph.GetFloat() == 167.0f)
        {
            shot_ballspeed_mph.SetFloat(102.0f);
            shot_launchangle.SetFloat(24.2f);
            shot_backspin_neg.SetFloat(9304.0f);
        }
        else
        {
            shot_ballspeed_mph.SetFloat(167.0f);
            shot_launchangle.SetFloat(10.9f);
            shot_backspin_neg.SetFloat(2686.0f);
        }
    }

    if (shot_simulate.GetBool())
    {
        // Run while shot_simulate is still set: TestShot then plays the stored shot_simulate_
        // values. Clearing it first would make TestShot overwrite them with the current shot
        // instead.
        TestShot(100.0f);
        shot_simulate.SetBool(false);
    }

    switch (gSerialSensor.Poll())
    {
    case SENSOR_TRIGGER:
        OnSensorTrigger();
        break;
    case SENSOR_STATUS_OK:
        ShotInput_DebugText(10.0f, "Sensor RESPOND Status OK");
        break;
    case SENSOR_LEVELS:
        ShotInput_DebugText(10.0f, "Sensor RESPOND Levels:");
        for (int i = 0; i < 8; ++i)
            ShotInput_DebugText(10.0f, "%d %d", i, gSerialSensor.GetLevel(i));
        break;
    default:
        break;
    }

    if (sensor_status.GetBool() || sensor_levels.GetBool())
    {
        if (sensor_status.GetBool())
            gSerialSensor.Send("STATUS");
        if (sensor_levels.GetBool())
            gSerialSensor.Send("LEVELS");
        sensor_status.SetBool(false);
        sensor_levels.SetBool(false);
    }
}

// Turns a trigger into a test shot: angle, direction and spin are written to mLaunchAngle and the
// console variables, where TestShot picks them up. They stay there and also shape later test
// shots.
void CDataProvider_PC::OnSensorTrigger()
{
    const float clubSpeed = gSerialSensor.GetClubSpeed();
    const float faceAngle = gSerialSensor.GetFaceAngle();
    ShotInput_DebugText(5.0f, "Club speed %.1f", static_cast<double>(clubSpeed));
    ShotInput_DebugText(5.0f, "Face Angle %.1f", static_cast<double>(faceAngle));
    if (mClub == kClubPutter)
        mLaunchAngle = 0.0f;
    else
        mLaunchAngle = 10.0f + 2.0f * static_cast<float>(mClub) + 5.0f * Zek::RandomSigned();
    shot_azimuth.SetFloat(faceAngle + 5.0f * Zek::RandomSigned());
    shot_backspin_neg.SetFloat(3000.0f);
    shot_sidespin.SetFloat(0.0f);
    shot_sidespin.SetFloat(gSerialSensor.SideSpinFromAzimuth(shot_azimuth.GetFloat()));
    // TestShot expects a percentage of shot_ballspeed_mph, so 1.5 times a club speed of 60 asks
    // for 90 percent, or 150.3 mph at the default 167.
    TestShot(1.5f * clubSpeed);
}

// Later steps override earlier ones: the putting state, shot_putt_mode, shot_simulate,
// shot_calc_sidespin, and last the control key. With shot_ballspeed_mph at 167, a strength of 50
// starts from 83.5 mph.
void CDataProvider_PC::TestShot(float strength)
{
    const float mph = shot_ballspeed_mph.GetFloat() * strength / 100.0f;

    CShotData* shot = new CShotData();
    ShotLaunchData& launch = shot->launch;
    shot->valid = 1;
    launch.sideSpin = shot_sidespin.GetFloat();
    launch.azimuth = shot_azimuth.GetFloat();
    launch.launchAngle = mLaunchAngle;
    launch.ballSpeed = mph * kMphToMetresPerSecond;
    launch.clubSpeed = 0.0f;
    launch.backSpin = shot_backspin_neg.GetFloat();

    if (mPutting)
    {
        launch.launchAngle = 0.0f;
        launch.ballSpeed *= 0.5f;
    }
    shot->shotId = mShotCounter;

    if (shot_putt_mode.GetBool())
    {
        launch.launchAngle = 0.0f;
        launch.ballSpeed = 10.0f;
        launch.backSpin = 0.0f;
    }

    // This comes before shot_calc_sidespin and the control key, so the remembered values are the
    // launch without those two changes.
    if (shot_simulate.GetBool())
    {
        SimulatedLaunch(launch);
    }
    else
    {
        // Remembered so that the next shot_simulate repeats this shot.
        shot_simulate_sidespin.SetFloat(launch.sideSpin);
        shot_simulate_azimuth.SetFloat(launch.azimuth);
        shot_simulate_launchangle.SetFloat(launch.launchAngle);
        shot_simulate_backspin_neg.SetFloat(launch.backSpin);
        shot_simulate_speed_mph.SetFloat(launch.ballSpeed / kMphToMetresPerSecond);
    }

    if (shot_calc_sidespin.GetBool())
    {
        const float face = shot_face_angle.GetFloat();
        launch.azimuth = shot_azimuth_for_calc.GetFloat();
        // Solves azimuth = 0.87 * face + 0.13 * path for the path. An azimuth of 1 with a face of
        // 0 gives a path of about 7.69 and a side spin of about 1154; equal azimuth and face give
        // no spin.
        const float clubPath = (shot_azimuth_for_calc.GetFloat() - 0.87f * face) / (1.0f - 0.87f);
        launch.sideSpin = (clubPath - face) * 150.0f;
        ShotInput_DebugText(10.0f, "Club path %.2f", static_cast<double>(clubPath));
        ShotInput_DebugText(10.0f, "Spin %.2f", static_cast<double>(-launch.sideSpin));
    }

    shot->club.faceContact = (std::rand() % 7) - 3;
    shot->club.clubPath = 15.0f * Zek::Random() - 7.5f;
    shot->club.faceAngle = 15.0f * Zek::Random() - 7.5f;

    // Replaces the direction only; a side spin worked out above from another azimuth stays.
    if (gShotInputHost->IsControlKeyDown())
        launch.azimuth = 10.0f * Zek::Random() - 5.0f;

    launch.azimuthEstimated = IsOdd(std::rand()) ? 1 : 0;
    launch.ballSpeedEstimated = IsOdd(std::rand()) ? 1 : 0;
    launch.launchAngleEstimated = IsOdd(std::rand()) ? 1 : 0;
    shot->club.clubSpeedMissing = IsOdd(std::rand()) ? 1 : 0;

    shot->sequenceNumber = mShotCounter;
    ++mShotCounter;
    // Copied out before ReplaceShot, because the record is handed over there and must not be read
    // afterwards.
    const int sequence = shot->sequenceNumber;
    ReplaceShot(shot);
    gProviderLog.Printf("%s: SHOT taken id %d\n", GetTimeStamp(TIMESTAMP_DOT).GetBuffer(), sequence);
}

float CDataProvider_PC::SideSpinOfShare(float share)
{
    // The share runs from -1 to 1; the keyboard meter's strike hands up to four times that for a swing timed
    // far off, which would spin the ball 12000 rpm, four times any real shot. A share outside the range is
    // taken at its nearer end (one that is no number as none), with a line in the log.
    if (!(share >= -1.0f && share <= 1.0f))
    {
        // NaN fails both comparisons, so it enters this branch through the negated test and ends
        // up as 0; a share of 4 gives 1 and -2.5 gives -1.
        const float taken = share < -1.0f ? -1.0f : share > 1.0f ? 1.0f : 0.0f;
        gLog.Printf("Test mode: side-spin share %.2f is outside -1..1, %.0f taken\n", static_cast<double>(share),
                    static_cast<double>(taken));
        share = taken;
    }
    return share * kSideSpinPerShare;
}

bool CDataProvider_PC::SetParam(const Zek::CStr& name, const Zek::CStr& value)
{
    if (name == "sidespin")
    {
        shot_sidespin.SetFloat(SideSpinOfShare(value.ToFloat()));
        return true;
    }
    if (name == "backspin")
    {
        shot_backspin_neg.SetFloat(value.ToFloat());
        return true;
    }
    if (name == "azimuth")
    {
        shot_azimuth.SetFloat(value.ToFloat());
        return true;
    }
    if (name == "club")
    {
        const int club = value.ToInt();
        // The club index addresses the club table (automatic shots read its row), so a value outside the
        // table is refused and the current club kept.
        if (!ClubTable_IsValidIndex(club))
        {
            gLog.Warning("Test mode: club index '%s' is outside 0..%d, ignored", value.GetBuffer(), kClubCount - 1);
            return true;
        }
        mClub = club;
        // Choosing a club also sets the putting state, so a "putting" sent earlier is overruled by
        // the next valid "club".
        mPutting = (club == kClubPutter);
        return true;
    }
    if (name == "putting")
        mPutting = value.NotEqual("0");

    // Every other name, "putting" too, is logged and answered with "Device not ready".
    gProviderLog.Printf("%s: PARAM SET %s %s\n", GetTimeStamp(TIMESTAMP_DOT).GetBuffer(), name.GetBuffer(),
                        value.GetBuffer());
    PushStatus(PROVIDER_STATUS_NOT_READY);
    return true;
}

// Goes through text so that the float form obeys the same rules as SetParam, such as the club
// range; a null pointer counts as 0.
bool CDataProvider_PC::SetFloatParam(const Zek::CStr& name, const float* value)
{
    Zek::CStr text(value ? *value : 0.0f);
    SetParam(name, text);
    return true;
}

void CDataProvider_PC::GetStatusText(Zek::CStr& text, int& a, int& b, int& c)
{
    (void)a;
    (void)b;
    (void)c;
    text = "Debug PC Mode";
}

void CDataProvider_PC::AutoTestShot(float distance, bool flag)
{
    const ClubInfo* row = ClubTable_Get(mClub);
    if (!row)
        return;
    const bool putter = (mClub == kClubPutter);

    float launchAngle = row->launch;
    if (putter)
        launchAngle = 0.0f;
    else if (distance < 50.0f)
        launchAngle *= 1.5f;
    if (gDataProvider)
        gDataProvider->SetLaunchAngle(launchAngle);
    else
        SetLaunchAngle(launchAngle);

    // The share of the row's distances[2]; with the 0.85 below, the cap of 1 is reached at 200
    // when distances[2] is 170. A zero entry counts as a full share.
    float share = row->distances[2] != 0.0f ? distance / row->distances[2] : 1.0f;
    if (!putter)
        share *= 0.85f;
    if (share > 1.0f)
        share = 1.0f;
    share *= 100.0f;

    // Between 0.975 and 1.0245, a spread of about 2.5 percent either way.
    const float spread = (97.5f + 0.05f * static_cast<float>(std::rand() % 100)) / 100.0f;
    shot_azimuth.SetFloat(5.0f * Zek::RandomSigned());

    // Dividing by shot_ballspeed_mph cancels the multiplication in TestShot and leaves the row's
    // own speed: a share of 50 and a row speed of 120 give 60 mph before the spread, at 167 as at
    // 102.
    float strength = spread * share * row->ballSpeed / shot_ballspeed_mph.GetFloat();
    if (flag && distance < 30.0f)
        strength *= 2.0f;
    TestShot(strength);
}
