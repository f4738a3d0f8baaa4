/*
 * Turns the byte stream of a serial club sensor into answers that the game polls for. Poll appends
 * what has arrived to a pending buffer, cuts complete lines from its front and hands each to
 * ParseLine, which stores the speed, face angle or levels in the object. The getters and the
 * side-spin estimate work from those stored values, so they show the last line that parsed in
 * full.
 */
#include "game/shotinput/SerialSensor.h"

#include "engine/core/Log.h"
#include "game/shotinput/ShotInputSettings.h"

#include <cstdio>
#include <cstring>

CSerialSensor gSerialSensor;

namespace
{
// A device that never ends its lines must not grow the buffer without bound.
constexpr int kMaxPendingBytes = 4096;
}  // namespace

bool CSerialSensor::Open(int port)
{
    if (port != -1)
        mPortNumber = port;
    Zek::CStrL device(gShotInputSettings.SerialDevice);
    if (device.IsEmpty())
    {
        if (mPortNumber < 1)
        {
            gLog.Warning("Serial port number %d is not valid", mPortNumber);
            return false;
        }
        device.Format("/dev/ttyS%d", mPortNumber - 1);
    }
    return OpenDevice(device.GetBuffer());
}

bool CSerialSensor::OpenDevice(const char* devicePath)
{
    // Half a line left from an earlier connection would otherwise join the first bytes of the new
    // one.
    mPending.Clear();
    return mPort.Open(devicePath);
}

void CSerialSensor::Close()
{
    mPort.Close();
    mPending.Clear();
}

int CSerialSensor::Poll()
{
    if (!mPort.IsOpen())
        return SENSOR_NOTHING;
    char bytes[256];
    const int n = mPort.Read(bytes, sizeof(bytes));
    if (n > 0)
    {
        // Checked before appending, so the buffer stays within the limit: 4000 pending bytes and
        // 200 new ones make 4200, and both are dropped.
        if (mPending.Length() + n > kMaxPendingBytes)
        {
            gLog.Warning("Serial sensor sent %d bytes without a line end; dropped", mPending.Length() + n);
            mPending.Clear();
        }
        else
        {
            mPending.Append(bytes, n);
        }
    }
    for (;;)
    {
        // Fetched anew on each pass, because DropFirst below changes the buffer.
        const char* text = mPending.GetBuffer();
        const char* end = static_cast<const char*>(std::memchr(text, '\n', static_cast<size_t>(mPending.Length())));
        if (!end)
            return SENSOR_NOTHING;
        int lineLength = static_cast<int>(end - text);
        Zek::CStrL line;
        line.Assign(text, lineLength);
        // The line is taken out before this call because text points into mPending. The extra 1
        // removes the line feed itself.
        mPending.DropFirst(lineLength + 1);
        if (line.Length() > 0 && line[line.Length() - 1] == '\r')
            line.DropLast(1);
        const int answer = ParseLine(line.GetBuffer());
        if (answer != SENSOR_NOTHING)
            return answer;
    }
}

int CSerialSensor::ParseLine(const char* line)
{
    int a = 0;
    int b = 0;
    if (std::strncmp(line, "TRIGGER", 7) == 0)
    {
        if (std::sscanf(line, "TRIGGER %d %d", &a, &b) != 2)
            return SENSOR_NOTHING;
        // The device sends hundredths: "TRIGGER 4250 -150" gives 42.5 and -1.5. A line with fewer
        // than two numbers has already returned, so the earlier swing's values stay.
        mClubSpeed = static_cast<float>(a) * 0.01f;
        mFaceAngle = static_cast<float>(b) * 0.01f;
        return SENSOR_TRIGGER;
    }
    if (std::strcmp(line, "OK") == 0)
        return SENSOR_STATUS_OK;
    if (std::strncmp(line, "LEVELS", 6) == 0)
    {
        // Parsed into a local array first, so that a line with fewer than eight numbers leaves the
        // stored levels untouched.
        int levels[8];
        if (std::sscanf(line, "LEVELS %d %d %d %d %d %d %d %d", &levels[0], &levels[1], &levels[2], &levels[3],
                        &levels[4], &levels[5], &levels[6], &levels[7]) != 8)
            return SENSOR_NOTHING;
        std::memcpy(mLevels, levels, sizeof(mLevels));
        return SENSOR_LEVELS;
    }
    return SENSOR_NOTHING;
}

bool CSerialSensor::Send(const char* text)
{
    if (!text)
        return false;
    return mPort.Write(text, static_cast<int>(std::strlen(text)));
}

float CSerialSensor::SideSpinFromAzimuth(float azimuth) const
{
    // Solves azimuth = 0.87 * face angle + 0.13 * club path for the path. With face angle 2 and
    // azimuth 1.87 that is (1.87 - 1.74) / 0.13 = 1.
    const float clubPath = (azimuth - 0.87f * mFaceAngle) / 0.13f;
    return 10.0f * (clubPath + mFaceAngle);
}
