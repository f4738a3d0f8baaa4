#pragma once
// The optional trigger sensor on a serial port: text lines ending in CR LF.
// "TRIGGER <speed> <direction>" is a shot, "OK" and "LEVELS ..." carry nothing the plug-in uses.

#include <string>
#include <vector>

// The port the trigger sensor sits on unless the game names another ("serialdevice").
inline constexpr const char* kDefaultTriggerDevice = "/dev/ttyS3";

class CSerialTrigger
{
public:
    CSerialTrigger() = default;
    ~CSerialTrigger();

    CSerialTrigger(const CSerialTrigger&) = delete;
    CSerialTrigger& operator=(const CSerialTrigger&) = delete;

    // Opens the device exclusively at 9600 baud, 8 data bits, no parity, one stop bit, DTR on, with
    // reads that never wait. False (and no port) when the device cannot be opened.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // Reads what has arrived (at most 256 bytes) and returns the lines it completed, without their
    // CR LF; a partial line waits for the rest.
    std::vector<std::string> ReadLines();

private:
    int fd_ = -1;
    std::string pending_;
};

// True for "TRIGGER <speed> <direction>" with two decimal numbers.
bool ParseTriggerLine(const std::string& line, int& speed, int& direction);
