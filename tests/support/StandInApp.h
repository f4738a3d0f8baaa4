#pragma once
// A stand-in for the smartphone app on loopback, for the tests of its provider and of the game with it: it
// connects to the game's server as a phone does once it hears the announcement, sends the app's messages (in
// pieces when asked) and collects the game's, one JSON object each. Header-only.

#include "game/shotinput/JsonStream.h"

#include <arpa/inet.h>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace standin
{

// The session key the game has built in.
constexpr const char* kBuiltInKey = "5E3A1C9F-7B24-4D61-A8E0-3F92C6D471B8";

inline sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

inline int BoundPort(int fd)
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// A loopback TCP port that nothing listens on right now.
inline int FreeTcpPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    const int port = BoundPort(fd);
    close(fd);
    return port;
}

// The app's side of the connection.
class SimulatedApp
{
public:
    // Connects once, as a phone does when it hears the announcement: the provider announces itself (and
    // waits for a client) only once its server listens.
    explicit SimulatedApp(int port)
    {
        const sockaddr_in address = Loopback(port);
        mFd = socket(AF_INET, SOCK_STREAM, 0);
        mConnected = connect(mFd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~SimulatedApp() { close(mFd); }
    bool Connected() const { return mConnected; }

    // Sends the text in the given pieces, pausing between them so that they arrive apart.
    void SendPieces(const std::vector<std::string>& pieces)
    {
        for (const std::string& piece : pieces)
        {
            ASSERT_EQ(send(mFd, piece.data(), piece.size(), MSG_NOSIGNAL), static_cast<ssize_t>(piece.size()));
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    }
    void Send(const std::string& text) { SendPieces({text}); }

    // Reads whatever has arrived without waiting; false once the game closed the connection.
    bool Collect()
    {
        char buffer[1024];
        for (;;)
        {
            const ssize_t n = recv(mFd, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (n > 0)
            {
                mStream.Feed(buffer, static_cast<int>(n));
                Zek::CStrL message;
                while (mStream.Next(message))
                    messages.emplace_back(message.GetBuffer());
                continue;
            }
            return n != 0;
        }
    }

    std::vector<std::string> messages;

private:
    int mFd = -1;
    bool mConnected = false;
    CJsonStream mStream;
};

inline std::string StartSession(const std::string& key)
{
    return R"({"msg_type": "StartSession", "data": {"device_name": "Phone", "user_id": "u-1", "Secret_key": ")" + key +
           R"("}})";
}

inline std::string Shot(int kmh, const std::string& spins)
{
    return R"({"msg_type": "ShotDetected", "data": {"timestamp": 1700000000, "shot_data": {"ball_speed": )" +
           std::to_string(kmh) + R"(, "launch_angle": 12.5, "launch_direction": -2.0)" + spins + "}}}";
}

}  // namespace standin
