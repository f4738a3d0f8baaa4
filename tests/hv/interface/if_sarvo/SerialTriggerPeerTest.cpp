// The serial trigger input against a pty standing in for the trigger sensor's port.

#include "hv/interface/if_sarvo/SerialTrigger.h"

#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

// These tests drive the port reader through a pseudo-terminal: the fixture writes raw bytes to the
// master end while the port under test has the slave path open, so text passes through a real
// terminal device. Each pty test opens the port itself, sends pieces of text and then polls for
// finished lines. The last test needs no pty and feeds the line parser directly.
class SerialTriggerPeerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        // The slave cannot be opened until both grantpt and unlockpt have succeeded, so they run
        // before any test gets the path.
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        slavePath = ptsname(master);
    }

    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, so the port may never have been opened and
        // master may still be -1.
        port.Close();
        if (master >= 0)
        {
            close(master);
        }
    }

    // A short write counts as a failure. The ASSERT leaves only this helper, not the test that
    // called it.
    void Send(const std::string& text) { ASSERT_EQ(write(master, text.data(), text.size()), ssize_t(text.size())); }

    // Reads until at least count lines came, for at most twenty seconds (a busy machine).
    std::vector<std::string> ReadLines(size_t count)
    {
        std::vector<std::string> lines;
        const auto deadline = WaitDeadline(std::chrono::seconds(20));
        while (lines.size() < count && std::chrono::steady_clock::now() < deadline)
        {
            for (std::string& line : port.ReadLines())
            {
                // A whole batch is kept even when it goes past count, so comparing the full vector
                // also exposes surplus lines.
                lines.push_back(std::move(line));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return lines;
    }

    int master = -1;
    std::string slavePath;
    CSerialTrigger port;
};

TEST_F(SerialTriggerPeerTest, LineSplitAcrossWritesIsJoined)
{
    ASSERT_TRUE(port.Open(slavePath));
    Send("TRIG");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(port.ReadLines().empty());  // no line end yet: the part waits
    Send("GER 2500 700\r");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(port.ReadLines().empty());  // CR alone does not end a line
    Send("\n");
    const std::vector<std::string> lines = ReadLines(1);
    ASSERT_EQ(lines, std::vector<std::string>{"TRIGGER 2500 700"});

    int speed = 0;
    int direction = 0;
    ASSERT_TRUE(ParseTriggerLine(lines[0], speed, direction));
    EXPECT_EQ(speed, 2500);
    EXPECT_EQ(direction, 700);
}

TEST_F(SerialTriggerPeerTest, SeveralLinesInOneReadAreAllKept)
{
    ASSERT_TRUE(port.Open(slavePath));
    // One write holds three finished lines and the start of a fourth. The rest "TRIG" must not be
    // reported, yet must survive until "GER 1 2" completes it.
    Send("OK\r\nTRIGGER 1000 500\r\nLEVELS 1 2 3 4 5 6 7 8\r\nTRIG");
    EXPECT_EQ(ReadLines(3), (std::vector<std::string>{"OK", "TRIGGER 1000 500", "LEVELS 1 2 3 4 5 6 7 8"}));
    Send("GER 1 2\r\n");
    EXPECT_EQ(ReadLines(1), std::vector<std::string>{"TRIGGER 1 2"});
}

TEST_F(SerialTriggerPeerTest, PortIsExclusiveAndMissingDeviceFails)
{
    ASSERT_TRUE(port.Open(slavePath));
    CSerialTrigger second;
    EXPECT_FALSE(second.Open(slavePath));
    EXPECT_FALSE(second.IsOpen());

    CSerialTrigger missing;
    EXPECT_FALSE(missing.Open("/dev/this-port-does-not-exist"));
    EXPECT_TRUE(missing.ReadLines().empty());
}

TEST(SerialTriggerLineTest, TriggerLines)
{
    struct Case
    {
        const char* line;
        bool trigger;
        int speed;
        int direction;
    };
    // Two whole numbers must follow the exact upper-case word. 99999999999 does not fit an int (at
    // most 2147483647) and is refused, not wrapped.
    const Case cases[] = {
        {"TRIGGER 2500 700", true, 2500, 700},   {"TRIGGER -10 0", true, -10, 0},
        {"TRIGGER 2500", false, 0, 0},           {"TRIGGER", false, 0, 0},
        {"TRIGGER 99999999999 1", false, 0, 0},  {"OK", false, 0, 0},
        {"LEVELS 1 2 3 4 5 6 7 8", false, 0, 0}, {"trigger 1 2", false, 0, 0},
    };
    for (const Case& c : cases)
    {
        int speed = 0;
        int direction = 0;
        EXPECT_EQ(ParseTriggerLine(c.line, speed, direction), c.trigger) << c.line;
        if (c.trigger)
        {
            EXPECT_EQ(speed, c.speed) << c.line;
            EXPECT_EQ(direction, c.direction) << c.line;
        }
    }
}

}  // namespace
