/*
 * Drives a serial device through a non-blocking descriptor and termios. Open closes any earlier
 * port, sets up the new one and stores its descriptor last; from then on mFd decides whether Read
 * and Write touch the device. Read does not wait, while Write waits a limited time for room in the
 * output buffer.
 */
#include "game/shotinput/SerialPort.h"

#include "engine/core/Log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

bool CSerialPort::Open(const char* devicePath)
{
    Close();
    if (!devicePath || !*devicePath)
        return false;
    // O_NOCTTY keeps the device from becoming the game's controlling terminal, O_NONBLOCK keeps
    // the open from waiting for a carrier, and O_CLOEXEC keeps programs the game starts from
    // inheriting the port.
    const int fd = ::open(devicePath, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        gLog.Warning("Serial port '%s' could not be opened: %s", devicePath, std::strerror(errno));
        return false;
    }
    // Nobody else may use the sensor's port while the game has it.
    if (ioctl(fd, TIOCEXCL) != 0)
        gLog.Warning("Serial port '%s': exclusive use could not be set: %s", devicePath, std::strerror(errno));

    termios tio;
    if (tcgetattr(fd, &tio) != 0)
    {
        gLog.Warning("Serial port '%s': settings could not be read: %s", devicePath, std::strerror(errno));
    }
    else
    {
        cfmakeraw(&tio);
        cfsetispeed(&tio, B9600);
        cfsetospeed(&tio, B9600);
        // CSIZE masks all the character-size bits, so it must be cleared before CS8 is set.
        tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
        tio.c_cflag |= CS8 | CLOCAL | CREAD;
        // With software flow control on, the data bytes 0x11 and 0x13 could be taken as start and
        // stop signals.
        tio.c_iflag &= ~(IXON | IXOFF | IXANY);
        // A read returns at once with what has arrived.
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        if (tcsetattr(fd, TCSANOW, &tio) != 0)
            gLog.Warning("Serial port '%s': settings could not be applied: %s", devicePath, std::strerror(errno));
    }
    int dtr = TIOCM_DTR;
    if (ioctl(fd, TIOCMBIS, &dtr) != 0)
        gLog.Warning("Serial port '%s': DTR could not be raised: %s", devicePath, std::strerror(errno));
    mFd = fd;
    return true;
}

void CSerialPort::Close()
{
    if (mFd >= 0)
    {
        ::close(mFd);
        // Makes a second Close, such as the destructor's, do nothing instead of closing a number
        // the system may have given to another file.
        mFd = -1;
    }
}

int CSerialPort::Read(void* buffer, int size)
{
    if (mFd < 0 || size <= 0)
        return 0;
    const ssize_t n = ::read(mFd, buffer, static_cast<size_t>(size));
    return n > 0 ? static_cast<int>(n) : 0;
}

bool CSerialPort::Write(const void* data, int size)
{
    if (mFd < 0)
        return false;
    const char* bytes = static_cast<const char*>(data);
    int done = 0;
    // The port is non-blocking; a full output buffer is waited out briefly (the requests are a few bytes).
    for (int tries = 0; done < size && tries < 50; ++tries)
    {
        // A write may take only a part: when 3 of 5 bytes are accepted, done is 3 and the next try
        // sends the last 2.
        const ssize_t n = ::write(mFd, bytes + done, static_cast<size_t>(size - done));
        if (n > 0)
        {
            done += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        // Each wait lasts at most 10 ms, so 50 tries without progress give up after about half a
        // second.
        pollfd p{mFd, POLLOUT, 0};
        ::poll(&p, 1, 10);
    }
    return done == size;
}
