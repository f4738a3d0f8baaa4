// The camera sensor's TCP image channel: heartbeats, image requests and the image chunks that answer them.
// Every packet is a 16-byte head (magic, data length, type, sequence, little-endian), the data, and the
// CRC-32C of everything after the magic.
#pragma once

#include "trelink/ImageStore.h"
#include "trelink/LinkSettings.h"
#include "trelink/TrelinkPlatform.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace trlk
{

enum TcpPacketType : uint32_t
{
    MT_HEARTBEAT = 0,
    MT_GETIMAGE = 1,
    MT_GETIMAGE_ACK = 2,
    MT_IMAGEDATA = 3,
};

constexpr uint32_t kTcpMagic = 0x1DFCCF1A;
constexpr int kTcpHeadSize = 16;
constexpr int kTcpCrcSize = 4;
// Larger data lengths are not image packets; the connection is dropped rather than the memory spent.
constexpr uint32_t kTcpMaxData = 16 * 1024 * 1024;

// Standard CRC-32C (Castagnoli, reflected, initial value and final complement 0xFFFFFFFF).
uint32_t Crc32c(const uint8_t* data, size_t size);

struct TcpPacket
{
    uint32_t type = 0;
    uint32_t sequence = 0;
    std::vector<uint8_t> data;
    uint32_t crc = 0;

    // The CRC of length, type, sequence and data as they travel.
    uint32_t ComputeCrc() const;
    void UpdateCrc() { crc = ComputeCrc(); }
    // Head, data and CRC as one buffer.
    std::vector<uint8_t> Serialize() const;
    // Reads the head fields; the magic is not checked (the CRC is). Returns the data length.
    static uint32_t ParseHead(const uint8_t* head, TcpPacket& packet);
};

// A heartbeat or image request with the next process-wide sequence number.
std::vector<uint8_t> BuildClientPacket(uint32_t type);

class CTcpModule
{
public:
    CTcpModule(const LinkSettings& settings, CImageStore& image);
    ~CTcpModule();
    CTcpModule(const CTcpModule&) = delete;
    CTcpModule& operator=(const CTcpModule&) = delete;

    // Starts the channel's watch thread for the sensor at address, once: false when it was started before
    // or the channel has been stopped.
    bool Begin(const std::string& address);
    // Opens the connection and starts the send and receive threads: 0, or -1.
    int Connect();
    // Ends the connection: joins the send and receive threads, closes the socket, drops queued packets.
    void Close();
    // Reconnects (watch thread only): the result of Connect, 0 when skipped.
    int Restart();
    // Stops everything for good (until ResetAfterStop): the threads are joined when it returns.
    void Stop();
    // Lets a later sensor announcement start the channel again after Stop.
    void ResetAfterStop();
    bool IsStopped() const { return mStop.load(); }

    bool IsRunning() const { return mRunning.load(); }
    // Queues an image request while the connection is up; false otherwise.
    bool QueueImageRequest();
    // Checks and acts on one received packet.
    void HandlePacket(const TcpPacket& packet);

private:
    void SendThread();
    void RecvThread();
    void WatchThread();
    void SendStep();
    void RecvStep();
    bool RecvAll(uint8_t* buffer, uint32_t size);
    void Queue(std::vector<uint8_t> packet);
    void CloseLocked();

    const LinkSettings& mSettings;
    CImageStore& mImage;

    std::mutex mQueueMutex;
    std::deque<std::vector<uint8_t>> mQueue;
    std::atomic<bool> mRunning{false};
    std::atomic<bool> mStop{false};
    CStopEvent mStopEvent;
    Socket mSocket = kNoSocket;
    std::string mAddress;
    uint16_t mPort = 0;
    std::atomic<uint32_t> mLastHeartbeatAnswer{0};
    std::atomic<uint32_t> mLastHeartbeatSent{0};
    std::thread mSendThread;
    std::thread mRecvThread;
    std::thread mWatchThread;
    bool mNotStarted = true;
    std::atomic<bool> mRestartGuard{false};
    // Guards the socket, the address, the threads and the not-started flag: connecting, closing and
    // stopping never overlap.
    std::mutex mLifeMutex;
};

}  // namespace trlk
