#include "game/shotinput/ShotData.h"
#include "game/shotinput/DataProvider.h"

#include "engine/core/Log.h"

#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <thread>

namespace
{
TEST(ShotDataLayout, BlocksAndRecordKeepTheirBytes)
{
    // The blocks are copied byte for byte from plug-ins, so the sizes and offsets are the contract.
    EXPECT_EQ(sizeof(ShotLaunchData), 36u);
    EXPECT_EQ(sizeof(ShotClubData), 40u);
    EXPECT_EQ(sizeof(CShotData), 152u);

    struct Field
    {
        size_t actual, expected;
        const char* name;
    };
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    const Field fields[] = {
        {offsetof(ShotLaunchData, ballSpeed), 0, "ballSpeed"},
        {offsetof(ShotLaunchData, speedFactor), 4, "speedFactor"},
        {offsetof(ShotLaunchData, clubSpeed), 8, "clubSpeed"},
        {offsetof(ShotLaunchData, launchAngle), 12, "launchAngle"},
        {offsetof(ShotLaunchData, azimuth), 16, "azimuth"},
        {offsetof(ShotLaunchData, backSpin), 20, "backSpin"},
        {offsetof(ShotLaunchData, sideSpin), 24, "sideSpin"},
        {offsetof(ShotLaunchData, sideSpinFactor), 28, "sideSpinFactor"},
        {offsetof(ShotLaunchData, ballSpeedEstimated), 32, "ballSpeedEstimated"},
        {offsetof(ShotLaunchData, spinEstimated), 35, "spinEstimated"},
        {offsetof(ShotClubData, clubPath), 4, "clubPath"},
        {offsetof(ShotClubData, faceAngle), 8, "faceAngle"},
        {offsetof(ShotClubData, faceContact), 20, "faceContact"},
        {offsetof(ShotClubData, faceOffset), 24, "faceOffset"},
        {offsetof(ShotClubData, attackAngle), 28, "attackAngle"},
        {offsetof(ShotClubData, clubSpeedMissing), 32, "clubSpeedMissing"},
        {offsetof(ShotClubData, faceOffsetMissing), 36, "faceOffsetMissing"},
        {offsetof(CShotData, sequenceNumber), 56, "sequenceNumber"},
        {offsetof(CShotData, shotId), 60, "shotId"},
        {offsetof(CShotData, valid), 64, "valid"},
        {offsetof(CShotData, clubDataOnly), 65, "clubDataOnly"},
        {offsetof(CShotData, launch), 68, "launch"},
        {offsetof(CShotData, club), 104, "club"},
        {offsetof(CShotData, ball), 144, "ball"},
    };
#pragma GCC diagnostic pop
    for (const Field& f : fields)
        EXPECT_EQ(f.actual, f.expected) << f.name;
}

TEST(ShotDataLayout, LaunchBlockReadsPluginBytes)
{
    // A block as a plug-in would deliver it: little-endian floats and flag bytes at fixed offsets.
    unsigned char bytes[36] = {};
    const float speed = 61.5f;
    const float backSpin = 2750.0f;
    std::memcpy(bytes + 0, &speed, 4);
    std::memcpy(bytes + 20, &backSpin, 4);
    bytes[35] = 1;
    CShotData record;
    std::memcpy(&record.launch, bytes, sizeof(bytes));
    EXPECT_FLOAT_EQ(record.launch.ballSpeed, 61.5f);
    EXPECT_FLOAT_EQ(record.launch.backSpin, 2750.0f);
    EXPECT_EQ(record.launch.spinEstimated, 1);
}

TEST(ShotData, NewRecordIsEmptyWithUnitFactors)
{
    CShotData record;
    EXPECT_EQ(record.GetNumKeys(), 0);
    EXPECT_EQ(record.GetMode(), 0);
    EXPECT_EQ(record.shotId, 0);
    EXPECT_EQ(record.sequenceNumber, 0);
    EXPECT_EQ(record.valid, 0);
    EXPECT_EQ(record.clubDataOnly, 0);
    EXPECT_FLOAT_EQ(record.launch.speedFactor, 1.0f);
    EXPECT_FLOAT_EQ(record.launch.sideSpinFactor, 1.0f);
    EXPECT_FLOAT_EQ(record.launch.ballSpeed, 0.0f);
    EXPECT_EQ(record.club.faceContact, 0);
    EXPECT_EQ(record.ball, nullptr);
}

TEST(ShotData, CopyKeepsTrajectoryFieldsAndBall)
{
    CShotData record;
    record.AddKey(0.0f, Zek::Vector3(0, 0, 0));
    record.AddKey(0.5f, Zek::Vector3(10, 5, 1));
    record.shotId = 7;
    record.valid = 1;
    record.launch.ballSpeed = 70.0f;
    record.club.faceContact = -2;
    record.ball = reinterpret_cast<CGolfBall*>(&record);  // any address: only the reference is copied

    const CShotData copy(record);
    EXPECT_EQ(copy.GetNumKeys(), 2);
    EXPECT_FLOAT_EQ(copy.GetValueAt(1).y, 5.0f);
    EXPECT_EQ(copy.shotId, 7);
    EXPECT_EQ(copy.valid, 1);
    EXPECT_FLOAT_EQ(copy.launch.ballSpeed, 70.0f);
    EXPECT_EQ(copy.club.faceContact, -2);
    EXPECT_EQ(copy.ball, record.ball);
}

TEST(ShotData, FaceContactLabelsAreBoundsChecked)
{
    struct Case
    {
        int code;
        const char* label;
    };
    const Case cases[] = {
        {-4, "Whif (missed club face)"},
        {-3, "Extreme Heel Hit"},
        {-1, "Slight Heel Hit"},
        {0, "Center Hit"},
        {2, "Toe Hit"},
        {4, "Whif (missed club face)"},
        {5, ""},
        {-5, ""},
        {1000000, ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(ShotData_GetFaceContactLabel(c.code), c.label) << c.code;
}

// A provider with nothing but the interface's behaviour, to drive the queues.
class QueueProvider : public IDataProviderInterface
{
public:
    bool Init() override { return true; }
    void Update(float) override {}
    bool SetParam(const Zek::CStr& name, const Zek::CStr& value) override
    {
        params.push_back(std::string(name.GetBuffer()) + "=" + value.GetBuffer());
        return true;
    }
    void GetStatusText(Zek::CStr& text, int&, int&, int&) override { text = "queue"; }
    std::vector<std::string> params;
};

CShotData* MakeShot(int id)
{
    CShotData* record = new CShotData();
    record->shotId = id;
    record->valid = 1;
    return record;
}

TEST(ShotQueue, ReplaceKeepsOnlyTheNewestAndAppendFollowsIt)
{
    QueueProvider provider;
    provider.ReplaceShot(MakeShot(1));
    provider.ReplaceShot(MakeShot(2));
    CShotData* clubOnly = MakeShot(2);
    clubOnly->clubDataOnly = 1;
    provider.AppendShot(clubOnly);

    CShotData* first = provider.TakeShot();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->shotId, 2);
    EXPECT_EQ(first->clubDataOnly, 0);
    delete first;
    CShotData* second = provider.TakeShot();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->clubDataOnly, 1);
    delete second;
    EXPECT_EQ(provider.TakeShot(), nullptr);
}

// Each value a device can put out of bounds, with the name the log line gives it.
TEST(ShotQueue, ShotsNoGolfShotCanBeAreRefused)
{
    struct Case
    {
        const char* name;
        void (*spoil)(CShotData&);
    };
    const Case cases[] = {
        {"ball speed", [](CShotData& s) { s.launch.ballSpeed = std::nanf(""); }},
        {"ball speed", [](CShotData& s) { s.launch.ballSpeed = 151.0f; }},
        {"ball speed", [](CShotData& s) { s.launch.ballSpeed = -1.0f; }},
        {"speed factor", [](CShotData& s) { s.launch.speedFactor = INFINITY; }},
        {"club speed", [](CShotData& s) { s.launch.clubSpeed = 1e30f; }},
        {"launch angle", [](CShotData& s) { s.launch.launchAngle = 91.0f; }},
        {"azimuth", [](CShotData& s) { s.launch.azimuth = -181.0f; }},
        {"back spin", [](CShotData& s) { s.launch.backSpin = 40000.0f; }},
        {"side spin", [](CShotData& s) { s.launch.sideSpin = -INFINITY; }},
        {"side-spin factor", [](CShotData& s) { s.launch.sideSpinFactor = -0.5f; }},
        {"club path", [](CShotData& s) { s.club.clubPath = std::nanf(""); }},
        {"face contact", [](CShotData& s) { s.club.faceContact = 5; }},
    };
    for (const Case& c : cases)
    {
        QueueProvider provider;
        ASSERT_TRUE(provider.ReplaceShot(MakeShot(1)));
        CShotData* bad = MakeShot(2);
        bad->launch.ballSpeed = 50.0f;
        c.spoil(*bad);
        float value = 0.0f;
        EXPECT_STREQ(ShotData_FindImplausibleValue(*bad, &value), c.name);
        EXPECT_FALSE(provider.ReplaceShot(bad)) << c.name;  // deleted by the queue
        CShotData* kept = provider.TakeShot();
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->shotId, 1) << "the queue stays as it was";
        delete kept;
    }

    // Missing club values from devices (-9999.0 and sums with it) and zero speeds still go through.
    CShotData* sentinels = MakeShot(3);
    sentinels->launch.clubSpeed = -9999.0f;
    sentinels->club.clubPath = -9999.0f;
    sentinels->club.faceAngle = -19998.0f;
    sentinels->club.faceOffset = -9.999f;
    QueueProvider provider;
    EXPECT_EQ(ShotData_FindImplausibleValue(*sentinels, nullptr), nullptr);
    EXPECT_TRUE(provider.AppendShot(sentinels));
    delete provider.TakeShot();
}

TEST(ShotQueue, StatusCodesComeOutOldestFirstAndEightAsksForReset)
{
    QueueProvider provider;
    int last = -1;
    EXPECT_FALSE(DataProvider_TakeStatus(provider, last));
    EXPECT_EQ(last, -1);
    for (int code : {6, 5, 8, 4})
        provider.PushStatus(code);
    std::vector<int> seen;
    while (DataProvider_TakeStatus(provider, last))
        seen.push_back(last);
    EXPECT_EQ(seen, (std::vector<int>{6, 5, 8, 4}));
    EXPECT_EQ(last, 4);
    EXPECT_EQ(provider.params, (std::vector<std::string>{"reset="}));
}

TEST(ShotQueue, AStatusQueueNobodyTakesStaysBoundedAndKeepsTheNewest)
{
    ScratchDir scratch("zel_status_queue_");
    const std::string log = scratch.File("default.log");
    gLog.Open(log.c_str());
    QueueProvider provider;
    const int pushed = 10 * IDataProviderInterface::kMaxQueuedStatus;
    for (int i = 0; i < pushed; ++i)
        provider.PushStatus(i);
    std::vector<int> seen;
    int last = -1;
    while (DataProvider_TakeStatus(provider, last))
        seen.push_back(last);
    ASSERT_EQ(seen.size(), static_cast<size_t>(IDataProviderInterface::kMaxQueuedStatus));
    EXPECT_EQ(seen.front(), pushed - IDataProviderInterface::kMaxQueuedStatus);
    EXPECT_EQ(seen.back(), pushed - 1);
    const std::string text = ReadWholeFile(log);
    const std::string line = "Provider status queue full";
    ASSERT_NE(text.find(line), std::string::npos) << text;
    EXPECT_EQ(text.find(line, text.find(line) + 1), std::string::npos) << "logged once";
}

TEST(ShotQueue, KillboxWordsOfTheCodes)
{
    EXPECT_STREQ(ProviderStatus_KillboxText(0), "");
    EXPECT_STREQ(ProviderStatus_KillboxText(3), "Device not ready");
    EXPECT_STREQ(ProviderStatus_KillboxText(4), "No ball present");
    EXPECT_STREQ(ProviderStatus_KillboxText(5), "Ready to hit");
    EXPECT_STREQ(ProviderStatus_KillboxText(6), "Searching for ball");
    for (int code : {1, 2, 7, 8, 99})
        EXPECT_STREQ(ProviderStatus_KillboxText(code), "No connection to hardware") << code;
}

TEST(ShotQueue, ProducersOnOtherThreadsNeverLoseTheNewestShot)
{
    QueueProvider provider;
    constexpr int kShots = 2000;
    std::thread producer(
        [&]
        {
            for (int i = 1; i <= kShots; ++i)
            {
                provider.ReplaceShot(MakeShot(i));
                provider.PushStatus(i);
            }
        });
    int lastId = 0;
    int statusCount = 0;
    int code = 0;
    // A consumer that falls behind may lose the oldest codes (the queue is bounded), never the newest.
    for (int spins = 0; spins < 1000000 && (lastId < kShots || code < kShots); ++spins)
    {
        if (CShotData* record = provider.TakeShot())
        {
            EXPECT_GT(record->shotId, lastId);
            lastId = record->shotId;
            delete record;
        }
        while (provider.TakeStatus(code))
            ++statusCount;
    }
    producer.join();
    if (CShotData* record = provider.TakeShot())
    {
        lastId = record->shotId;
        delete record;
    }
    while (provider.TakeStatus(code))
        ++statusCount;
    EXPECT_EQ(lastId, kShots);
    EXPECT_EQ(code, kShots);
    EXPECT_LE(statusCount, kShots);
    EXPECT_GE(statusCount, IDataProviderInterface::kMaxQueuedStatus);
}
}  // namespace
