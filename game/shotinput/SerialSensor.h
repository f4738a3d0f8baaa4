#pragma once
// The serial trigger sensor: a club sensor that reports each swing's club speed and face angle as a text
// line and answers a status and a levels request.
//
// Device lines (each ended by CR LF): "TRIGGER <club speed x 100> <face angle x 100>", "OK" (answer to
// "STATUS"), "LEVELS" and eight signal levels (answer to "LEVELS"). The game sends "STATUS" and "LEVELS"
// without a line end. Bytes are collected across reads and taken line by line, so a line split over two
// reads or two lines in one read are both read whole. Main thread only; reads never block.

#include "engine/core/Str.h"
#include "game/shotinput/SerialPort.h"

enum SerialSensorAnswer
{
    SENSOR_NOTHING = 0,
    SENSOR_TRIGGER = 1,
    SENSOR_STATUS_OK = 2,
    SENSOR_LEVELS = 3,
};

class CSerialSensor
{
public:
    // Opens the device of a COM port number (-1 keeps the stored number): the setting "SerialDevice" when
    // it is set, else "/dev/ttyS" + (port - 1). A port that cannot be opened leaves the sensor closed.
    bool Open(int port);
    // Opens the sensor on a device path.
    bool OpenDevice(const char* devicePath);
    void Close();
    bool IsOpen() const { return mPort.IsOpen(); }

    // Reads what has arrived and answers the first complete line that means something (SerialSensorAnswer);
    // further complete lines wait for the next poll.
    int Poll();
    // Sends the text without a line end; false when the port is closed or the write failed.
    bool Send(const char* text);

    // The side spin (rpm) of a ball that starts at this azimuth after a strike with the last face angle.
    float SideSpinFromAzimuth(float azimuth) const;

    float GetClubSpeed() const { return mClubSpeed; }
    float GetFaceAngle() const { return mFaceAngle; }
    int GetLevel(int i) const { return (i >= 0 && i < 8) ? mLevels[i] : 0; }
    int GetPortNumber() const { return mPortNumber; }

private:
    // Parses one line without its line end.
    int ParseLine(const char* line);

    CSerialPort mPort;
    int mPortNumber = 7;
    float mClubSpeed = 0.0f;
    float mFaceAngle = 0.0f;
    int mLevels[8] = {};
    Zek::CStrL mPending;  // bytes received that do not yet end a line
};

extern CSerialSensor gSerialSensor;
