/*
 * Plays the sensor's side of the protocol on loopback, with a UDP socket for text commands and a
 * TCP socket for images, each served by its own thread. Valid UDP frames are recorded and answered
 * as the test has configured, while TCP bytes are gathered into packets, checked, and answered
 * with heartbeats or a scripted image. The test thread reads the records and changes the replies
 * under one mutex, which is released before anything is sent. Texts go to the port the client last
 * sent from, so the client has to speak first.
 */
#include "tests/trelink/SimSensor.h"
#include "tests/support/Wait.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace trelink_test
{

namespace
{

sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    return addr;
}

uint16_t BoundPort(int fd)
{
    sockaddr_in addr{};
    socklen_t len = sizeof(addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

// Appends the value lowest byte first on any host, so 0x1DFCCF1A goes out as 1A CF FC 1D; Get
// reads the same order back.
void Put(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t Get(const uint8_t* p)
{
    // Each byte is widened to unsigned before the shift; shifting a plain int by 24 could reach
    // its sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A stream send may take only part of the bytes, so it repeats from where it stopped. MSG_NOSIGNAL
// turns a connection closed by the client into a false result instead of a signal that would end
// the test run.
bool WriteAll(int fd, const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::vector<uint8_t> FrameText(const std::string& text)
{
    // Five header bytes: two fixed marks, the check byte, and the length with its low byte first.
    // The check byte starts at 0xEF and is XORed with each character, so "OK\r\n" gives 0xEC and
    // length bytes 04 00. The length has 16 bits, so texts must stay below 65536 characters.
    std::vector<uint8_t> frame = {0xAA, 0x55, 0xEF, static_cast<uint8_t>(text.size() & 0xFF),
                                  static_cast<uint8_t>(text.size() >> 8)};
    for (char c : text)
    {
        frame[2] ^= static_cast<uint8_t>(c);
        frame.push_back(static_cast<uint8_t>(c));
    }
    return frame;
}

// CRC-32C computed bit by bit without a table. It shares no code with the library, so agreement
// between the two is a real check.
uint32_t Crc32cBitwise(const uint8_t* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];
        // The subtraction gives all ones when the lowest bit is set and 0 otherwise, so the
        // polynomial is applied only for a set bit.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0x82F63B78u & (0u - (crc & 1u)));
    }
    return ~crc;
}

CSimSensor::CSimSensor()
{
    mUdp = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr = Loopback(0);
    ::bind(mUdp, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    // The address was bound with port 0, so the port has to be read back. The same address, still
    // with port 0, then serves the TCP socket.
    mUdpPort = BoundPort(mUdp);

    mListen = ::socket(AF_INET, SOCK_STREAM, 0);
    ::bind(mListen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    ::listen(mListen, 4);
    mTcpPort = BoundPort(mListen);

    // The threads start last because their loops use the sockets at once.
    mUdpThread = std::thread(&CSimSensor::UdpLoop, this);
    mTcpThread = std::thread(&CSimSensor::TcpLoop, this);
}

CSimSensor::~CSimSensor()
{
    // The loops look at this flag at least every 20 ms while idle, because their polls time out.
    // The sockets are closed only after both joins, so neither thread can touch a closed
    // descriptor.
    mStop = true;
    mUdpThread.join();
    mTcpThread.join();
    ::close(mUdp);
    ::close(mListen);
}

void CSimSensor::SetFirmwareReply(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mFirmware = text;
}

void CSimSensor::SetImage(const SimImage& image)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mImage = image;
}

void CSimSensor::Send(const std::string& text)
{
    SendRaw(FrameText(text));
}

// Sends the bytes without a frame, so an empty vector becomes an empty datagram. It takes the
// mutex to read the port, so it must not be called with the mutex held.
void CSimSensor::SendRaw(const std::vector<uint8_t>& bytes)
{
    uint16_t port;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        port = mClientPort;
    }
    const sockaddr_in to = Loopback(port);
    ::sendto(mUdp, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
}

int CSimSensor::Count(const std::string& text) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Only whole texts count, line end included.
    return static_cast<int>(std::count(mTexts.begin(), mTexts.end(), text));
}

std::vector<std::string> CSimSensor::Texts() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mTexts;
}

std::vector<uint16_t> CSimSensor::ClientPorts() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mClientPorts;
}

// Counts packets that passed the checks in TcpLoop; damaged ones are counted separately.
int CSimSensor::TcpPackets(uint32_t type) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return static_cast<int>(std::count(mTcpTypes.begin(), mTcpTypes.end(), type));
}

bool CSimSensor::WaitFor(const std::function<bool()>& pred, int timeoutMs)
{
    const auto end = WaitDeadline(std::chrono::milliseconds(timeoutMs));
    while (std::chrono::steady_clock::now() < end)
    {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last look after the deadline, so a condition that came true during the final sleep still
    // counts, and the predicate runs at least once.
    return pred();
}

bool CSimSensor::WaitForText(const std::string& text, int count, int timeoutMs) const
{
    return WaitFor([&] { return Count(text) >= count; }, timeoutMs);
}

void CSimSensor::UdpLoop()
{
    while (!mStop)
    {
        pollfd pfd{mUdp, POLLIN, 0};
        if (::poll(&pfd, 1, 20) <= 0)
            continue;
        uint8_t buffer[512];
        sockaddr_in from{};
        socklen_t len = sizeof(from);
        const ssize_t n = ::recvfrom(mUdp, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &len);
        // The size test comes first: it also catches a failed receive (-1) and keeps the header
        // bytes from being read when they were not filled.
        if (n < 5 || buffer[0] != 0xAA || buffer[1] != 0x55)
            continue;
        const size_t length = buffer[3] | (buffer[4] << 8);
        // The datagram must hold exactly the announced text. One longer than the 512-byte buffer
        // is cut off, no longer matches its length, and is dropped too.
        if (length + 5 != static_cast<size_t>(n))
            continue;
        uint8_t check = 0xEF;
        for (size_t i = 0; i < length; ++i)
            check ^= buffer[5 + i];
        if (check != buffer[2])
            continue;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            // Stored before OnText runs, because its answers go to this port.
            mClientPort = ntohs(from.sin_port);
            // Only a change of port is added, so the list is the sequence of client sockets and
            // not one entry per datagram.
            if (mClientPorts.empty() || mClientPorts.back() != mClientPort)
                mClientPorts.push_back(mClientPort);
        }
        OnText(std::string(reinterpret_cast<const char*>(buffer + 5), length));
    }
}

// Records the text and answers the three requests it knows. An empty firmware text or a negative
// LR state means no answer. The firmware is copied so the lock can be released first: Send takes
// the same mutex and would deadlock.
void CSimSensor::OnText(const std::string& text)
{
    std::string firmware;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mTexts.push_back(text);
        firmware = mFirmware;
    }
    if (text == "OK\r\n" && answerHeartbeat)
        Send("OK\r\n");
    else if (text == "Get firmware ver\r\n" && !firmware.empty())
        Send(firmware);
    else if (text == "Get LRState\r\n" && lrStateReply >= 0)
        Send("LRState:" + std::to_string(lrStateReply.load()) + "\r\n");
}

void CSimSensor::TcpLoop()
{
    int connection = -1;
    std::vector<uint8_t> pending;
    while (!mStop)
    {
        // While there is no connection the second entry holds -1, and poll is told to look at the
        // first entry only.
        pollfd pfds[2] = {{mListen, POLLIN, 0}, {connection, POLLIN, 0}};
        if (::poll(pfds, connection >= 0 ? 2 : 1, 20) <= 0)
            continue;
        if (pfds[0].revents & POLLIN)
        {
            const int accepted = ::accept(mListen, nullptr, nullptr);
            if (accepted >= 0)
            {
                // The client reconnects only after giving up the old connection.
                if (connection >= 0)
                    ::close(connection);
                connection = accepted;
                // A half-received packet of the old connection must not be joined to the first
                // bytes of the new one.
                pending.clear();
                ++mTcpConnections;
            }
            // The second poll entry may still refer to the connection just closed, so its result
            // must not be used in this round.
            continue;
        }
        if (connection < 0 || !(pfds[1].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        uint8_t buffer[4096];
        const ssize_t n = ::recv(connection, buffer, sizeof(buffer), 0);
        if (n <= 0)
        {
            ::close(connection);
            connection = -1;
            continue;
        }
        pending.insert(pending.end(), buffer, buffer + n);
        // A packet has 16 header bytes (mark, length, type, sequence), the data, and a 4-byte
        // checksum, so 20 is the smallest size. TCP may split or join packets, so this takes all
        // complete ones and leaves the rest for the next read.
        while (pending.size() >= 20)
        {
            const uint32_t length = Get(pending.data() + 4);
            if (pending.size() < 20 + length)
                break;
            const uint32_t type = Get(pending.data() + 8);
            // The checksum covers length, type, sequence and data, which is 12 bytes plus the
            // data; the leading mark is left out.
            const bool good = Get(pending.data()) == 0x1DFCCF1A &&
                              Get(pending.data() + 16 + length) == Crc32cBitwise(pending.data() + 4, 12 + length);
            // Removed before the verdict is acted on, so a damaged packet is skipped by its length
            // and reading goes on with the next one.
            pending.erase(pending.begin(), pending.begin() + 20 + length);
            if (!good)
            {
                ++mTcpBad;
                continue;
            }
            OnTcpPacket(connection, type);
        }
    }
    if (connection >= 0)
        ::close(connection);
}

void CSimSensor::OnTcpPacket(int connection, uint32_t type)
{
    SimImage image;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mTcpTypes.push_back(type);
        // A copy, so the image can be sent without holding the mutex and a later SetImage cannot
        // change it halfway.
        image = mImage;
    }
    if (type == 0 && answerTcpHeartbeat)
    {
        SendTcp(connection, 0, {});
    }
    else if (type == 1)
    {
        // The acknowledgement is four numbers in this order, 16 bytes in all; the chunks follow as
        // packets of type 3.
        std::vector<uint8_t> ack;
        for (int v : {image.pixelType, image.width, image.height, image.count})
            Put(ack, static_cast<uint32_t>(v));
        // Sends a well-formed acknowledgement for a 1 by 1 image with a broken checksum first. A
        // client that accepted it would report the wrong size.
        if (image.badAckFirst)
        {
            std::vector<uint8_t> wrong;
            for (int v : {0, 1, 1, 1})
                Put(wrong, static_cast<uint32_t>(v));
            SendTcp(connection, 2, wrong, true);
        }
        SendTcp(connection, 2, ack);
        size_t offset = 0;
        std::vector<int> chunks = image.chunks;
        // Goes beyond the configured chunks, to see whether the client drops data after a complete
        // image.
        if (image.extraChunk > 0)
            chunks.push_back(image.extraChunk);
        for (int size : chunks)
        {
            // Eight filler bytes stand before the pixels in each chunk.
            std::vector<uint8_t> data(8, 0x11);
            // Past the end of the image the chunk is padded with 0xFF: with 900 bytes sent, an
            // extra chunk of 10 consists of padding only.
            for (int i = 0; i < size; ++i)
                data.push_back(offset + i < image.bytes.size() ? image.bytes[offset + i] : 0xFF);
            offset += static_cast<size_t>(size);
            SendTcp(connection, 3, data);
        }
    }
}

// Builds the layout that TcpLoop reads. The sequence number goes up with each packet, including a
// deliberately damaged one.
void CSimSensor::SendTcp(int connection, uint32_t type, const std::vector<uint8_t>& data, bool breakCrc)
{
    std::vector<uint8_t> packet;
    Put(packet, 0x1DFCCF1A);
    Put(packet, static_cast<uint32_t>(data.size()));
    Put(packet, type);
    Put(packet, mSequence++);
    packet.insert(packet.end(), data.begin(), data.end());
    uint32_t crc = Crc32cBitwise(packet.data() + 4, packet.size() - 4);
    // One flipped bit in the checksum leaves the length right, so the receiver can still find the
    // next packet.
    if (breakCrc)
        crc ^= 0x1;
    Put(packet, crc);
    WriteAll(connection, packet);
}

}  // namespace trelink_test
