#include "hv/interface/if_sarvo/SerialTrigger.h"

#include "hv/interface/if_sarvo/SarvoLog.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace
{

// A sensor that never sends a line end must not make the buffer grow without bound.
constexpr size_t kMaxPendingBytes = 4096;
constexpr size_t kReadChunk = 256;

bool ParseInt(const char*& text, int& value)
{
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE || number < INT_MIN || number > INT_MAX)
    {
        return false;
    }
    value = static_cast<int>(number);
    text = end;
    return true;
}

}  // namespace

CSerialTrigger::~CSerialTrigger()
{
    Close();
}

bool CSerialTrigger::Open(const std::string& path)
{
    Close();
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        return false;
    }
    // Without sharing: a second open of the same port fails. TIOCEXCL does not hold against root,
    // the lock does.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        ::close(fd);
        return false;
    }
    ::ioctl(fd, TIOCEXCL);
    // The line settings' and DTR's results are not checked: the port is read in whatever settings it
    // ends up with. No line discipline, like a serial port elsewhere: the bytes arrive as sent.
    termios settings{};
    if (::tcgetattr(fd, &settings) == 0)
    {
        cfmakeraw(&settings);
        cfsetispeed(&settings, B9600);
        cfsetospeed(&settings, B9600);
        settings.c_cflag &= ~(PARENB | CSTOPB | CSIZE);
        settings.c_cflag |= CS8 | CREAD | CLOCAL;
        settings.c_cc[VMIN] = 0;
        settings.c_cc[VTIME] = 0;
        ::tcsetattr(fd, TCSANOW, &settings);
    }
    int dtr = TIOCM_DTR;
    ::ioctl(fd, TIOCMBIS, &dtr);
    fd_ = fd;
    pending_.clear();
    return true;
}

void CSerialTrigger::Close()
{
    if (fd_ >= 0)
    {
        ::close(fd_);
        fd_ = -1;
    }
    pending_.clear();
}

std::vector<std::string> CSerialTrigger::ReadLines()
{
    std::vector<std::string> lines;
    if (fd_ < 0)
    {
        return lines;
    }
    char chunk[kReadChunk];
    const ssize_t count = ::read(fd_, chunk, sizeof(chunk));
    if (count > 0)
    {
        pending_.append(chunk, static_cast<size_t>(count));
    }
    size_t start = 0;
    for (;;)
    {
        const size_t end = pending_.find("\r\n", start);
        if (end == std::string::npos)
        {
            break;
        }
        lines.push_back(pending_.substr(start, end - start));
        start = end + 2;
    }
    pending_.erase(0, start);
    if (pending_.size() > kMaxPendingBytes)
    {
        PrintMessage("Serial input without line end dropped (%d bytes)\n", int(pending_.size()));
        pending_.clear();
    }
    return lines;
}

bool ParseTriggerLine(const std::string& line, int& speed, int& direction)
{
    static const char kWord[] = "TRIGGER";
    if (line.compare(0, sizeof(kWord) - 1, kWord) != 0)
    {
        return false;
    }
    const char* text = line.c_str() + sizeof(kWord) - 1;
    return ParseInt(text, speed) && ParseInt(text, direction);
}
