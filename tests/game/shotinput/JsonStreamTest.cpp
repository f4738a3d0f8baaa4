/*
 * Checks how CJsonStream cuts a flow of received bytes into whole JSON objects. The cases feed
 * pieces, drain the finished messages and then compare the count of dropped bytes, so both what
 * comes out and what is thrown away are pinned down. After each kind of damage a good object
 * follows, to show that the stream has recovered.
 */
#include "game/shotinput/JsonStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Takes messages until Next reports none, so an unfinished object simply stays in the stream for
// the next Feed.
std::vector<std::string> Drain(CJsonStream& stream)
{
    std::vector<std::string> messages;
    Zek::CStrL message;
    while (stream.Next(message))
        messages.emplace_back(message.GetBuffer());
    return messages;
}

TEST(JsonStream, SplitAndMergedObjectsComeOutWhole)
{
    const std::string first = R"({"msg_type": "ShotDetected", "data": {"shot_data": {"ball_speed": 180}}})";
    const std::string second = R"({"msg_type":"ShotStatus","data":{"shot_status":1}})";
    const std::string stream = first + second + "\r\n" + first;

    // Every way of cutting the stream in three gives the same messages.
    for (size_t a = 1; a < stream.size(); a += 7)
    {
        // Starting at b == a makes the middle piece empty, so feeding zero bytes is covered as
        // well.
        for (size_t b = a; b < stream.size(); b += 11)
        {
            CJsonStream splitter;
            std::vector<std::string> got;
            for (const std::string& piece : {stream.substr(0, a), stream.substr(a, b - a), stream.substr(b)})
            {
                splitter.Feed(piece.data(), static_cast<int>(piece.size()));
                // Drained after every piece, so an object handed out before its last brace has
                // arrived would show up as an extra message.
                for (const std::string& m : Drain(splitter))
                    got.push_back(m);
            }
            ASSERT_EQ(got, (std::vector<std::string>{first, second, first})) << a << " " << b;
            // The line break between the objects is skipped without being counted as dropped.
            EXPECT_EQ(splitter.TakeDroppedBytes(), 0);
        }
    }
}

TEST(JsonStream, BracesInsideStringsDoNotCount)
{
    // The escaped quote must not end the first string, while the quote after the escaped backslash
    // must end the last one.
    const std::string text = R"({"a": "}{\"}", "b": {"c": "\\"}})";
    CJsonStream splitter;
    splitter.Feed(text.data(), static_cast<int>(text.size()));
    EXPECT_EQ(Drain(splitter), (std::vector<std::string>{text}));
}

TEST(JsonStream, StrayBytesAndOverlongObjectsAreDropped)
{
    CJsonStream splitter;
    const std::string text = "junk {\"a\": 1}";
    splitter.Feed(text.data(), static_cast<int>(text.size()));
    EXPECT_EQ(Drain(splitter), (std::vector<std::string>{"{\"a\": 1}"}));
    // Only the four letters of "junk" count; the space after them does not.
    EXPECT_EQ(splitter.TakeDroppedBytes(), 4);

    std::string open = "{\"a\": \"";
    // With the seven characters before it, the object passes the limit while still inside a
    // string, so dropping it must also forget the open quote.
    open.append(CJsonStream::kMaxMessageBytes, 'x');
    splitter.Feed(open.data(), static_cast<int>(open.size()));
    EXPECT_TRUE(Drain(splitter).empty());
    EXPECT_GT(splitter.TakeDroppedBytes(), CJsonStream::kMaxMessageBytes);
    const std::string next = "{\"b\": 2}";
    splitter.Feed(next.data(), static_cast<int>(next.size()));
    EXPECT_EQ(Drain(splitter), (std::vector<std::string>{next}));
}
// An unfinished object can be given up, so the stream starts over with the next one.
TEST(JsonStream, PendingFragmentCanBeDropped)
{
    CJsonStream splitter;
    const std::string garbled = "{ not json";
    splitter.Feed(garbled.data(), static_cast<int>(garbled.size()));
    EXPECT_TRUE(Drain(splitter).empty());
    EXPECT_EQ(splitter.Pending(), 10);
    // Returns the number of bytes given up, here all ten of the fragment.
    EXPECT_EQ(splitter.DropPending(), 10);
    EXPECT_EQ(splitter.Pending(), 0);
    const std::string next = "{\"b\": 2}";
    splitter.Feed(next.data(), static_cast<int>(next.size()));
    EXPECT_EQ(Drain(splitter), (std::vector<std::string>{next}));
}

TEST(JsonStream, LeadingObjectLength)
{
    struct Case
    {
        const char* text;
        int length;
    };
    // The length includes leading blanks: two blanks and a nine-character object give 11, and what
    // follows is ignored. Zero stands for an unfinished object, a text that starts with something
    // else, or an empty one.
    const Case cases[] = {
        {"{\"a\": 1}", 8}, {"  {\"a\": {}}{\"b", 11}, {"{\"a\": \"}\"}", 10},
        {"\"a\": 1}", 0},  {"{\"a\": {", 0},          {"x{}", 0},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CJsonStream::LeadingObjectLength(c.text, static_cast<int>(std::string(c.text).size())), c.length)
            << c.text;
}
}  // namespace
