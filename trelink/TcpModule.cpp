/*
 * Runs the TCP image channel: outgoing packets pass through a queue to a send thread, while a
 * receive thread rebuilds packets from the stream, checks their CRC and feeds image headers and
 * chunks to the shared CImageStore. Begin fixes the address and starts a watch thread, and Connect
 * then opens the socket and starts the two workers. A worker that meets a connection error only
 * clears mRunning; the watch thread sees this later and calls Restart. mLifeMutex guards opening
 * and closing, mQueueMutex only the queue. Once stopped, the channel refuses to connect until
 * ResetAfterStop.
 */
#include "trelink/TcpModule.h"

#include "trelink/TrelinkLog.h"

#include <spdlog/spdlog.h>

#include <array>
#include <cstring>

namespace trlk
{

namespace
{

// Limits one wait for the socket and one idle pause of the send thread, and with it how late
// either notices that mRunning was cleared.
constexpr int kWaitStepMs = 100;

// Lookup table of the bit-reflected CRC-32C, built on first use; C++ makes that initialization
// thread-safe. Entry 0x80, for example, shifts down to 1 in seven rounds and becomes 0x82F63B78 in
// the eighth.
const std::array<uint32_t, 256>& CrcTable()
{
    static const std::array<uint32_t, 256> table = []
    {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

// Works on the raw register without the inversions at start and end, so that a checksum can be
// continued over several pieces.
uint32_t CrcUpdate(uint32_t crc, const uint8_t* data, size_t size)
{
    const auto& table = CrcTable();
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

// Writes the lowest byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void PutU32(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetU32(const uint8_t* in)
{
    // Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would run
    // into the sign bit.
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

std::mutex gSequenceMutex;
// Numbers packets across all connections and is not reset by a reconnect. The lock is needed
// because image requests and heartbeats are built on different threads.
uint32_t gSequence = 0;

uint32_t NextSequence()
{
    std::lock_guard<std::mutex> lock(gSequenceMutex);
    return gSequence++;
}

}  // namespace

uint32_t Crc32c(const uint8_t* data, size_t size)
{
    // Starts from all ones and inverts the result, as CRC-32C requires; the text "123456789" gives
    // 0xE3069283.
    return ~CrcUpdate(0xFFFFFFFFu, data, size);
}

uint32_t TcpPacket::ComputeCrc() const
{
    // The checksum covers length, type, sequence and data, but not the leading magic. These fields
    // must keep the order and byte layout that Serialize writes.
    uint8_t head[12];
    PutU32(head, static_cast<uint32_t>(data.size()));
    PutU32(head + 4, type);
    PutU32(head + 8, sequence);
    uint32_t c = CrcUpdate(0xFFFFFFFFu, head, sizeof(head));
    c = CrcUpdate(c, data.data(), data.size());
    return ~c;
}

// Lays out magic, data length, type, sequence, data and CRC. The crc member is written as it
// stands, so it has to be computed after the last change to the packet.
std::vector<uint8_t> TcpPacket::Serialize() const
{
    std::vector<uint8_t> out(kTcpHeadSize + data.size() + kTcpCrcSize);
    PutU32(out.data(), kTcpMagic);
    PutU32(out.data() + 4, static_cast<uint32_t>(data.size()));
    PutU32(out.data() + 8, type);
    PutU32(out.data() + 12, sequence);
    if (!data.empty())
        std::memcpy(out.data() + kTcpHeadSize, data.data(), data.size());
    PutU32(out.data() + kTcpHeadSize + data.size(), crc);
    return out;
}

// Returns the data length instead of storing it, so that the caller can check it before allocating
// anything.
uint32_t TcpPacket::ParseHead(const uint8_t* head, TcpPacket& packet)
{
    packet.type = GetU32(head + 8);
    packet.sequence = GetU32(head + 12);
    return GetU32(head + 4);
}

std::vector<uint8_t> BuildClientPacket(uint32_t type)
{
    TcpPacket packet;
    packet.type = type;
    packet.sequence = NextSequence();
    packet.UpdateCrc();
    return packet.Serialize();
}

CTcpModule::CTcpModule(const LinkSettings& settings, CImageStore& image) : mSettings(settings), mImage(image) {}

CTcpModule::~CTcpModule()
{
    Stop();
}

bool CTcpModule::Begin(const std::string& address)
{
    std::lock_guard<std::mutex> lock(mLifeMutex);
    // Succeeds once per start; further calls return false until Stop and ResetAfterStop have run.
    if (!mNotStarted || mStop)
        return false;
    mNotStarted = false;
    mAddress = address;
    // Read once here, so reconnects keep using this port even if the setting changes later.
    mPort = static_cast<uint16_t>(mSettings.imagePort.load());
    mWatchThread = std::thread(&CTcpModule::WatchThread, this);
    return true;
}

int CTcpModule::Connect()
{
    std::lock_guard<std::mutex> lock(mLifeMutex);
    if (mStop)
        return -1;
    // Ends the previous workers first, since assigning to a std::thread that is still joinable
    // would terminate the program.
    CloseLocked();
    // Both clocks start now, so a new connection gets the full heartbeat timeout instead of
    // inheriting the old silence.
    mLastHeartbeatAnswer = TickMs();
    mLastHeartbeatSent = TickMs();
    Ipv4Endpoint endpoint;
    endpoint.port = mPort;
    if (!ParseIpv4(mAddress.c_str(), endpoint))
    {
        GetLogger()->warn("connect device failed");
        return -1;
    }
    mSocket = TcpSocket();
    if (mSocket == kNoSocket)
    {
        GetLogger()->warn("create socket failed");
        return -1;
    }
    GetLogger()->info("try to connect device {0:s} {1:d}", mAddress, mPort);
    if (!TcpConnect(mSocket, endpoint, static_cast<int>(mSettings.Ms(5000)), mStop))
    {
        GetLogger()->warn("connect device failed");
        CloseSocket(mSocket);
        return -1;
    }
    // Set before the workers start, because their loops end as soon as they find it false.
    mRunning = true;
    mSendThread = std::thread(&CTcpModule::SendThread, this);
    mRecvThread = std::thread(&CTcpModule::RecvThread, this);
    GetLogger()->info("connect device success");
    return 0;
}

void CTcpModule::Close()
{
    std::lock_guard<std::mutex> lock(mLifeMutex);
    CloseLocked();
}

// The caller holds mLifeMutex and must not be one of the two workers, since both are joined here.
// That is why they only clear mRunning on an error.
void CTcpModule::CloseLocked()
{
    // The threads are joined before the socket is closed, so no thread ever uses a closed descriptor.
    mRunning = false;
    JoinThread(mSendThread);
    JoinThread(mRecvThread);
    CloseSocket(mSocket);
    std::lock_guard<std::mutex> queueLock(mQueueMutex);
    // Packets still unsent are dropped, so an old request does not go out on the next connection.
    mQueue.clear();
}

int CTcpModule::Restart()
{
    // A call made while another restart is under way returns 0 without doing anything.
    if (mRestartGuard.exchange(true))
        return 0;
    GetLogger()->info(" try to restart network...");
    int result = 0;
    // A stop cuts this pause short and skips the reconnect, and the result stays 0.
    if (!mStopEvent.Wait(mSettings.Ms(500)))
    {
        Close();
        if (!mStop)
        {
            result = Connect();
            if (result != 0)
                GetLogger()->warn("restart network failed...");
            else
                GetLogger()->info("restart network success!");
        }
    }
    mRestartGuard = false;
    return result;
}

void CTcpModule::Stop()
{
    // Set before mLifeMutex is taken, because a Connect in progress holds that lock and was handed
    // this flag.
    mStop = true;
    mRunning = false;
    mStopEvent.Set();
    std::thread watch;
    {
        std::lock_guard<std::mutex> lock(mLifeMutex);
        // Moved out under the lock but joined without it: the watch thread may be inside Restart
        // waiting for mLifeMutex, and joining while holding it would deadlock.
        watch = std::move(mWatchThread);
    }
    JoinThread(watch);
    Close();
}

void CTcpModule::ResetAfterStop()
{
    std::lock_guard<std::mutex> lock(mLifeMutex);
    if (!mStop)
        return;
    mStop = false;
    mStopEvent.Reset();
    // Allows the next Begin; without it the channel would stay refused after the first shutdown.
    mNotStarted = true;
}

bool CTcpModule::QueueImageRequest()
{
    // Without a connection nothing is queued, so requests do not pile up for later.
    if (!mRunning)
        return false;
    Queue(BuildClientPacket(MT_GETIMAGE));
    GetLogger()->debug("SendImageRequest");
    return true;
}

void CTcpModule::Queue(std::vector<uint8_t> packet)
{
    std::lock_guard<std::mutex> lock(mQueueMutex);
    mQueue.push_back(std::move(packet));
}

void CTcpModule::SendThread()
{
    while (mRunning)
    {
        SleepMs(1);
        SendStep();
    }
}

void CTcpModule::SendStep()
{
    const uint32_t now = TickMs();
    // Heartbeats take the same queue as requests, so only the send thread writes to the socket.
    if (now - mLastHeartbeatSent > mSettings.Ms(5000))
    {
        mLastHeartbeatSent = now;
        Queue(BuildClientPacket(MT_HEARTBEAT));
        GetLogger()->debug("send heartbeat.");
    }
    // The packet is moved out of the queue so that the lock is not held during a send that may
    // block.
    std::vector<uint8_t> packet;
    {
        std::lock_guard<std::mutex> lock(mQueueMutex);
        if (!mQueue.empty())
        {
            packet = std::move(mQueue.front());
            mQueue.pop_front();
        }
    }
    if (packet.empty())
    {
        // An idle queue is looked at about every 100 ms, so a new request may wait that long.
        SleepMs(kWaitStepMs);
        return;
    }
    // Each packet is sent at most once; a failed one is dropped.
    const int sent = TcpSend(mSocket, packet.data(), static_cast<int>(packet.size()));
    if (sent == 0)
    {
        GetLogger()->warn("send ret = 0: send failed");
        mRunning = false;
    }
    else if (sent == kSockError)
    {
        GetLogger()->warn("send failed errorcode{0:d}", SocketError());
        mRunning = false;
    }
    else if (sent == kSockWouldBlock)
    {
        // A timeout costs only this packet, while the two failures above give up the connection.
        GetLogger()->warn("send time out");
    }
}

void CTcpModule::RecvThread()
{
    while (mRunning)
        RecvStep();
}

// Reads one whole packet per call: head, data, then CRC. If a read fails part-way, the position in
// the stream is lost, so the connection is given up.
void CTcpModule::RecvStep()
{
    switch (WaitReadable(mSocket, kWaitStepMs))
    {
    case WaitResult::Timeout:
        SleepMs(10);
        return;
    case WaitResult::Error:
        GetLogger()->warn("WSAWaitForMultipleEvents err...");
        mRunning = false;
        return;
    case WaitResult::Failed:
        GetLogger()->error("FD_READ_BIT err...");
        mRunning = false;
        return;
    case WaitResult::Closed:
        GetLogger()->warn("fd_close...");
        mRunning = false;
        return;
    case WaitResult::Readable:
        break;
    }
    uint8_t head[kTcpHeadSize];
    if (!RecvAll(head, kTcpHeadSize))
    {
        mRunning = false;
        return;
    }
    TcpPacket packet;
    const uint32_t length = TcpPacket::ParseHead(head, packet);
    // Checked before the resize, so a bad length cannot cause a huge allocation.
    if (length > kTcpMaxData)
    {
        GetLogger()->warn("packet data length {0:d} too large, closing the connection", length);
        mRunning = false;
        return;
    }
    packet.data.resize(length);
    uint8_t crc[kTcpCrcSize];
    if ((length > 0 && !RecvAll(packet.data.data(), length)) || !RecvAll(crc, kTcpCrcSize))
    {
        mRunning = false;
        return;
    }
    packet.crc = GetU32(crc);
    HandlePacket(packet);
}

// TCP keeps no packet borders, so this collects pieces until size bytes are there: if 16 are
// wanted and 10 arrive, the next read asks for 6 at buffer + 10.
bool CTcpModule::RecvAll(uint8_t* buffer, uint32_t size)
{
    uint32_t got = 0;
    while (got < size)
    {
        const int n = TcpReceive(mSocket, buffer + got, static_cast<int>(size - got));
        if (n > 0)
        {
            got += static_cast<uint32_t>(n);
        }
        else if (n == 0)
        {
            GetLogger()->warn("recv ret is 0....");
            return false;
        }
        else if (n == kSockWouldBlock)
        {
            // Wait for the rest rather than spin; a stopped channel gives up.
            if (!mRunning)
                return false;
            WaitReadable(mSocket, kWaitStepMs);
        }
        else
        {
            GetLogger()->warn("socket error....");
            return false;
        }
    }
    return true;
}

void CTcpModule::HandlePacket(const TcpPacket& packet)
{
    const uint32_t computed = packet.ComputeCrc();
    if (computed != packet.crc)
    {
        GetLogger()->warn("checkflag error {0:x}--{1:x}", packet.crc, computed);
        // Only this packet is lost; it was read to its end, so the next read starts at a packet
        // border.
        return;
    }
    const auto& data = packet.data;
    switch (packet.type)
    {
    case MT_GETIMAGE_ACK:
    {
        if (data.size() < 16)
        {
            GetLogger()->warn("MT_GETIMAGE_ACK too short: {0:d} bytes", data.size());
            return;
        }
        // Four little-endian words: pixel type, width, height and count; further bytes are
        // ignored. BeginImage refuses sizes that are not positive.
        const int pixelType = static_cast<int>(GetU32(data.data()));
        const int width = static_cast<int>(GetU32(data.data() + 4));
        const int height = static_cast<int>(GetU32(data.data() + 8));
        const int count = static_cast<int>(GetU32(data.data() + 12));
        GetLogger()->debug("MT_GETIMAGE_ACK w:{0:d} h:{1:d} cnt:{2:d} type:{3:d}", width, height, count, pixelType);
        if (!mImage.BeginImage(pixelType, width, height, count))
            GetLogger()->warn("MT_GETIMAGE_ACK image size refused: w:{0:d} h:{1:d} cnt:{2:d} type:{3:d}", width, height,
                              count, pixelType);
        return;
    }
    case MT_IMAGEDATA:
    {
        if (data.size() < 8)
        {
            GetLogger()->warn("MT_IMAGEDATA too short: {0:d} bytes", data.size());
            return;
        }
        // The first 8 bytes are not image data, so 1008 bytes carry 1000. Chunks are appended in
        // the order of arrival.
        const int chunk = static_cast<int>(data.size() - 8);
        if (mImage.AppendChunk(data.data() + 8, chunk) == ChunkResult::Overflow)
            GetLogger()->warn("MT_IMAGEDATA chunk of {0:d} bytes does not fit the image, dropped", chunk);
        return;
    }
    case MT_HEARTBEAT:
        mLastHeartbeatAnswer = TickMs();
        GetLogger()->debug("recv heartbeat ack.");
        return;
    default:
        return;
    }
}

void CTcpModule::WatchThread()
{
    // Watching starts only after 20 waits of one second, scaled, each of which a stop can end.
    for (int i = 0; i < 20; ++i)
    {
        if (mStopEvent.Wait(mSettings.Ms(1000)))
            return;
    }
    uint32_t lastAction = 0;
    bool first = true;
    while (!mStopEvent.Wait(mSettings.Ms(500)))
    {
        const uint32_t now = TickMs();
        if (first)
        {
            // The first pass only sets the reference time, so the first action comes more than 10
            // scaled seconds later.
            lastAction = now;
            first = false;
            continue;
        }
        // Limits actions to one per interval. The unsigned difference stays right when the tick
        // counter wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
        if (now - lastAction <= mSettings.Ms(10000))
            continue;
        lastAction = now;
        if (!mRunning)
        {
            Restart();
        }
        else if (now - mLastHeartbeatAnswer > mSettings.Ms(20000))
        {
            // Only makes the workers end; the restart follows when the next action is due.
            mRunning = false;
            GetLogger()->warn("heart beat time out");
        }
    }
}

}  // namespace trlk
