// A simulated camera sensor on loopback: it speaks the framed UDP command protocol and serves the TCP image
// channel, with its own frame and CRC code so that the library is checked against an independent peer.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace trelink_test
{

std::vector<uint8_t> FrameText(const std::string& text);
uint32_t Crc32cBitwise(const uint8_t* data, size_t size);

struct SimImage
{
    int pixelType = 2, width = 10, height = 10, count = 3;
    std::vector<uint8_t> bytes;
    std::vector<int> chunks;   // chunk sizes in order
    bool badAckFirst = false;  // send an acknowledgement with a broken CRC before the good one
    int extraChunk = 0;        // bytes of one more chunk after the image (must be dropped)
};

class CSimSensor
{
public:
    CSimSensor();
    ~CSimSensor();

    uint16_t UdpPort() const { return mUdpPort; }
    uint16_t TcpPort() const { return mTcpPort; }

    // Behaviour, changeable at any time.
    std::atomic<bool> answerHeartbeat{true};         // answer the client's "OK\r\n" with "OK\r\n"
    std::atomic<bool> answerTcpHeartbeat{true};      // answer MT_HEARTBEAT packets
    std::atomic<int> lrStateReply{-1};               // answer "Get LRState" with this state; -1 stays silent
    void SetFirmwareReply(const std::string& text);  // answer to "Get firmware ver"; empty stays silent
    void SetImage(const SimImage& image);

    // Sends a framed text, or raw bytes, to the client (its last known address).
    void Send(const std::string& text);
    void SendRaw(const std::vector<uint8_t>& bytes);

    int Count(const std::string& text) const;
    std::vector<std::string> Texts() const;
    std::vector<uint16_t> ClientPorts() const;
    int TcpConnections() const { return mTcpConnections; }
    int TcpPackets(uint32_t type) const;
    int TcpBadPackets() const { return mTcpBad; }

    // Polls pred every 5 ms for up to timeoutMs.
    static bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 3000);
    bool WaitForText(const std::string& text, int count = 1, int timeoutMs = 3000) const;

private:
    void UdpLoop();
    void TcpLoop();
    void OnText(const std::string& text);
    void OnTcpPacket(int connection, uint32_t type);
    void SendTcp(int connection, uint32_t type, const std::vector<uint8_t>& data, bool breakCrc = false);

    int mUdp = -1;
    int mListen = -1;
    uint16_t mUdpPort = 0;
    uint16_t mTcpPort = 0;
    std::atomic<bool> mStop{false};
    std::thread mUdpThread;
    std::thread mTcpThread;

    mutable std::mutex mMutex;
    std::vector<std::string> mTexts;
    std::vector<uint16_t> mClientPorts;
    uint16_t mClientPort = 0;
    std::string mFirmware;
    SimImage mImage;
    std::vector<uint32_t> mTcpTypes;
    std::atomic<int> mTcpConnections{0};
    std::atomic<int> mTcpBad{0};
    uint32_t mSequence = 0;
};

}  // namespace trelink_test
