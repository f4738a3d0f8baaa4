#pragma once
// A serial port opened for the trigger sensor: 9600 baud, 8 data bits, no parity, one stop bit, DTR
// raised, raw bytes, reads that return at once with whatever has arrived. The operating system's side
// of CSerialSensor; SerialPort_Posix.cpp holds it.

#include "engine/core/Str.h"

#include <cstddef>

class CSerialPort
{
public:
    CSerialPort() = default;
    ~CSerialPort() { Close(); }
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Opens an existing device for reading and writing, exclusively, and sets it up. False (with a log
    // line) when the device cannot be opened; a set-up step that fails is logged and the port stays open
    // with the settings the system gave it.
    bool Open(const char* devicePath);
    void Close();
    bool IsOpen() const { return mFd >= 0; }

    // Reads what has arrived, at most size bytes, without waiting; 0 when nothing (or on an error).
    int Read(void* buffer, int size);
    // Writes all bytes; false when the port is closed or the write failed.
    bool Write(const void* data, int size);

private:
    int mFd = -1;
};
