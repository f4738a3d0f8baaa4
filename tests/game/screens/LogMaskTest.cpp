// The players' bearer tokens are masked wherever a log line holds them: the round text's "game_identifier"
// values (in every spelling JSON permits, plain or escaped inside a string, cut or whole), the set-up's
// "gameid" attributes and any "Authorization"; everything else of the line stays as it was.

#include "game/screens/LogMask.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Secrets.h"
#include "tests/support/Scratch.h"

TEST(LogMaskTest, TokensAreMaskedAndTheRestStays)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {R"(JS String received  {"players": [{"uuid": "u-ann", "game_identifier": "6f1c-aa", "player_name": "Ann"},)"
         R"( {"game_identifier":"77b0-bb","player_name":"Bob"}]})",
         R"(JS String received  {"players": [{"uuid": "u-ann", "game_identifier": "****", "player_name": "Ann"},)"
         R"( {"game_identifier":"****","player_name":"Bob"}]})"},
        {R"({"Game_Identifier" : "x\"y"})", R"({"Game_Identifier" : "****"})"},
        {R"(msg: "{\"game_identifier\":\"6f1c-aa\",\"n\":1}")", R"(msg: "{\"game_identifier\":\"****\",\"n\":1}")"},
        {R"({"game_identifier": "cut off at the buffer's e)", R"({"game_identifier": "****)"},
        {R"({"game_identifier": null, "a": 1})", R"({"game_identifier": ****, "a": 1})"},
        {R"({"game_identifier": ""})", R"({"game_identifier": ""})"},
        {R"(setup_xml <setup><players><ply uuid="u-ann" gameid="6f1c-aa" name="Ann"/><ply gameid='77b0-bb'/>)",
         R"(setup_xml <setup><players><ply uuid="u-ann" gameid="****" name="Ann"/><ply gameid='****'/>)"},
        {"HTTP openrequest /x, header Accept: a \r\n Authorization: Bearer 6f1c-aa\r\n",
         "HTTP openrequest /x, header Accept: a \r\n Authorization: Bearer ****\r\n"},
        {"Authorization: Bearer ****", "Authorization: Bearer ****"},
        {"Authorization: Bearer 6f1c-aa \n", "Authorization: Bearer **** \n"},
        {R"({"authorization": "Basic dXNlcjpwdw=="})", R"({"authorization": "****"})"},
        // Names that only contain the secret names, and the names without a value, stay.
        {R"({"my_game_identifiers": "keep", "gameidx": "keep"})",
         R"({"my_game_identifiers": "keep", "gameidx": "keep"})"},
        {"the game_identifier is missing", "the game_identifier is missing"},
        {"Generated identifier: **** ", "Generated identifier: **** "},
        {"", ""},
    };
    for (const auto& c : cases)
    {
        Zek::CStrL text(c.in);
        LogMask_Secrets(text);
        EXPECT_STREQ(text.GetBuffer(), c.out) << c.in;
    }
}

// Every spelling JSON permits for a secret member's name, and the non-JSON forms the logs carry, as an
// attacker would write them: the value is masked, and what stands around it stays. S is the token.
TEST(LogMaskTest, EverySpellingOfASecretNameIsMasked)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        // Line breaks, tabs and blanks on both sides of the separator.
        {"{\"game_identifier\"\n: \"S-1\"}", "{\"game_identifier\"\n: \"****\"}"},
        {"{\"game_identifier\"\t:\r\n\"S-1\"}", "{\"game_identifier\"\t:\r\n\"****\"}"},
        {"{\"game_identifier\" \r\n\t :\n\n\"S-1\", \"n\": 1}", "{\"game_identifier\" \r\n\t :\n\n\"****\", \"n\": 1}"},
        // Every byte the game's JSON reader skips (1 up to the blank), before and after the separator: a form
        // feed, a vertical tab, 0x01, and their escapes in a JSON text inside a string.
        {"{\"game_identifier\"\f: \"S-1\"}", "{\"game_identifier\"\f: \"****\"}"},
        {"{\"game_identifier\"\v:\x01\"S-1\"}", "{\"game_identifier\"\v:\x01\"****\"}"},
        {"<ply gameid\x01\x1f=\"S-1\"/>", "<ply gameid\x01\x1f=\"****\"/>"},
        {"msg: \"{\\\"gameid\\\"\\f:\\u000b\\\"S-1\\\"}\"", "msg: \"{\\\"gameid\\\"\\f:\\u000b\\\"****\\\"}\""},
        // Percent-encoded names and separators in an address, encoded once or twice.
        {"GET /r?game%5Fidentifier=S-1&x=2", "GET /r?game%5Fidentifier=****&x=2"},
        {"GET /r?q=%67ameid%3DS-1%26x%3D2", "GET /r?q=%67ameid%3D****%26x%3D2"},
        {"next=%2Fr%3Fgame%255Fidentifier%253DS-1%2526x", "next=%2Fr%3Fgame%255Fidentifier%253D****%2526x"},
        {"h=Authorization%3A%20Bearer%20S-1", "h=Authorization%3A%20Bearer%20****"},
        // Escapes in the name: \u of any letter, upper- or lower-case hex digits, an escaped quote before it.
        {R"({"game\u005fidentifier": "S-1"})", R"({"game\u005fidentifier": "****"})"},
        {R"({"\u0067\u0061\u006D\u0065\u0069\u0044": "S-1"})", R"({"\u0067\u0061\u006D\u0065\u0069\u0044": "****"})"},
        {R"({"Auth\u006frization": "Bearer S-1"})", R"({"Auth\u006frization": "Bearer ****"})"},
        {R"({"a\"b": 1, "gameid": "S-1"})", R"({"a\"b": 1, "gameid": "****"})"},
        // A name that a zero escape ends early is the name JSON readers in C see.
        {R"({"game_identifier\u0000x": "S-1"})", R"({"game_identifier\u0000x": "****"})"},
        // Escapes in the value are masked with it.
        {R"({"gameid": "S\u002d1\"x"})", R"({"gameid": "****"})"},
        // The header and "name=value" forms, also with a line break before the separator.
        {"Authorization\n: Bearer S-1\r\nAccept: x", "Authorization\n: Bearer ****\r\nAccept: x"},
        {"{\"Authorization\"\n: \"Bearer S-1\"}", "{\"Authorization\"\n: \"Bearer ****\"}"},
        {"{\"gameid\"\n= \"S-1\"}", "{\"gameid\"\n= \"****\"}"},
        {"GET /r?gameid=S-1&x=2", "GET /r?gameid=****&x=2"},
        {"<ply gameid = \"S-1\" name=\"Ann\"/>", "<ply gameid = \"****\" name=\"Ann\"/>"},
        // An empty value hides nothing behind it.
        {R"({"game_identifier":"","gameid":"S-1"})", R"({"game_identifier":"","gameid":"****"})"},
        {R"({"gameid":"","Authorization":"Bearer S-1"})", R"({"gameid":"","Authorization":"Bearer ****"})"},
        {R"({"gameid":'',"game_identifier":'S-1'})", R"({"gameid":'',"game_identifier":'****'})"},
        // Numbers, literals, objects and arrays as values: the whole value goes.
        {R"({"gameid": 123456789, "n": 2})", R"({"gameid": ****, "n": 2})"},
        {R"({"gameid": -1.5e3})", R"({"gameid": ****})"},
        {R"({"game_identifier": {"v": "S-1", "w": ["S-2"]}, "n": 2})", R"({"game_identifier": ****, "n": 2})"},
        {R"({"game_identifier": ["S-1", "S-2"], "n": 2})", R"({"game_identifier": ****, "n": 2})"},
        // Nested and in arrays.
        {R"({"players": [{"p": {"gameid": "S-1"}}, [{"Game_Identifier": "S-2"}]]})",
         R"({"players": [{"p": {"gameid": "****"}}, [{"Game_Identifier": "****"}]]})"},
        // A stray quote before the member pairs nothing wrongly.
        {R"(x" {"gameid": "S-1"})", R"(x" {"gameid": "****"})"},
        // A JSON text inside a string, escaped once or twice, or with its quotes as \u0022.
        {R"(msg: "{\"gameid\"\n:\"S-1\"}")", R"(msg: "{\"gameid\"\n:\"****\"}")"},
        {R"("{\"game\\u005fidentifier\": \"S-1\"}")", R"("{\"game\\u005fidentifier\": \"****\"}")"},
        {R"("{\u0022gameid\u0022:\u0022S-1\u0022}")", R"("{\u0022gameid\u0022:\u0022****\u0022}")"},
        {R"("\"{\\\"gameid\\\":\\\"S-1\\\"}\"")", R"("\"{\\\"gameid\\\":\\\"****\\\"}\"")"},
        // Cut off in the value, in an escape of it, or inside an escaped string.
        {R"({"game\u005fidentifier": "S-1-cut)", R"({"game\u005fidentifier": "****)"},
        {R"({"gameid": "S-1\u00)", R"({"gameid": "****)"},
        {R"(msg: "{\"gameid\":\"S-1-cu)", R"(msg: "{\"gameid\":\"****)"},
        // A page's console line, and a JavaScript object literal.
        {"src: ConsoleAPI \nmsg: {\"round\":1,\"players\":[{\"game_identifier\"\n:\"S-1\"}]} \n################ \n",
         "src: ConsoleAPI \nmsg: {\"round\":1,\"players\":[{\"game_identifier\"\n:\"****\"}]} \n################ \n"},
        {"msg: {gameid: 'S-1', name: 'Ann'}", "msg: {gameid: '****', name: 'Ann'}"},
    };
    for (const auto& c : cases)
    {
        Zek::CStrL text(c.in);
        LogMask_Secrets(text);
        EXPECT_STREQ(text.GetBuffer(), c.out) << c.in;
        EXPECT_EQ(std::string(text.GetBuffer()).find("S-1"), std::string::npos) << c.in;
    }
}

// What JSON means decides: a value the parse finds under a secret name (also in a JSON text held in a
// string) is masked wherever else the line holds it, named or not.
TEST(LogMaskTest, AParsedSecretIsMaskedWhereverItStands)
{
    const std::string token = "5e0c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9c";
    const std::string texts[] = {
        "JS String received  {\"players\": [{\"game_identifier\": \"" + token + "\"}], \"echo\": \"" + token + "\"} \n",
        "{\"note\": \"{\\\"gameid\\\": \\\"" + token + "\\\"}\", \"again\": \"" + token + "\"}",
        "{\"Authorization\": \"Bearer " + token + "\"} then " + token,
    };
    for (const std::string& in : texts)
    {
        Zek::CStrL text(in.c_str());
        LogMask_Secrets(text);
        EXPECT_EQ(std::string(text.GetBuffer()).find("5e0c2a71"), std::string::npos) << text.GetBuffer();
    }
    // Short values are masked where they stand only: a repeat of "1" elsewhere stays.
    Zek::CStrL shortValue(R"({"gameid": "1", "hole": 1})");
    LogMask_Secrets(shortValue);
    EXPECT_STREQ(shortValue.GetBuffer(), R"({"gameid": "****", "hole": 1})");
}

// Through the log itself: a round text longer than a log line is cut inside a token's value, and what is
// written holds no part of it; the line before the cut keeps its other members. The title may open 300
// objects inside its string (what a JSON reader would try to read), and the name may stand before bytes the
// reader skips.
TEST(LogMaskTest, ALineCutInsideAValueHoldsNoPartOfIt)
{
    gSecrets.Clear();
    ScratchDir folder("logmask");
    const std::string token = "a7d3e915-6c2b-48f0-b1e4-9f8c7d6e5a4b";
    const std::string braces(300, '{');
    for (const std::string& title : {std::string(), braces})
        for (const char* name : {"\"game_identifier\"\n:\r\n\"", "\"game\\u005Fidentifier\": \"", "\"gameid\"\t= \"",
                                 "\"game_identifier\"\f: \"", "\"game_identifier\"\v\x01:\f\""})
        {
            Zek::CLog log;
            log.SetFilter(LogMask_Secrets);
            const std::string path = folder.File("online.log");
            log.OpenPrivate(path.c_str());
            // "JS String received  " and the filler end 12 characters into the token at the line's limit.
            const std::string head = "{\"title\": \"" + title;
            std::string filler(12287 - std::strlen("JS String received  ") - head.size() - 3 - std::strlen(name) - 12,
                               'x');
            const std::string round = head + filler + "\", " + name + token + "\", \"uuid\": \"u-1\"}";
            log.Printf("JS String received  %s \n", round.c_str());
            log.Open("/dev/null");
            std::ifstream file(path);
            const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            EXPECT_EQ(written.substr(written.size() - 5), "\"****") << name;
            EXPECT_EQ(written.find("a7d3e915"), std::string::npos) << name;
            EXPECT_EQ(written.find("a7d3"), std::string::npos) << name;
            EXPECT_NE(written.find(name), std::string::npos) << name;
        }
}

// The secrets the game holds are masked by value in every log, whatever name they stand under or none: the
// game's own identifier as the page logs the bridge's answer, a player's token, and a value with the
// characters JSON and addresses escape. Written through a log as the game sets its logs up.
TEST(LogMaskTest, TheSecretsTheGameHoldsAreMaskedWhereverTheyStand)
{
    gSecrets.Clear();
    const char kIdentifier[] = "c3f1a9e2-7b4d-4e8a-9f0c-1d2e3f4a5b6c";
    ASSERT_TRUE(gSecrets.Register(kIdentifier));
    ASSERT_TRUE(gSecrets.Register("5e0c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9c"));
    ASSERT_TRUE(gSecrets.Register("Zm9v/YmFy+YmF6=="));
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        // The bridge's answer to "generateGameIdentifier" as the page logs it (printed by cJSON, or by the
        // page's JSON.stringify inside another text), and the identifier under no name at all.
        {"src: ConsoleAPI \nmsg: {\n\t\"identifier\":\t\"c3f1a9e2-7b4d-4e8a-9f0c-1d2e3f4a5b6c\"\n} \n################ "
         "\n",
         "src: ConsoleAPI \nmsg: {\n\t\"identifier\":\t\"****\"\n} \n################ \n"},
        {"msg: {\"reply\":\"{\\\"identifier\\\":\\\"c3f1a9e2-7b4d-4e8a-9f0c-1d2e3f4a5b6c\\\"}\"} \n",
         "msg: {\"reply\":\"{\\\"identifier\\\":\\\"****\\\"}\"} \n"},
        {"msg: my id is c3f1a9e2-7b4d-4e8a-9f0c-1d2e3f4a5b6c, keep it \n", "msg: my id is ****, keep it \n"},
        {"msg: C3F1A9E2-7B4D-4E8A-9F0C-1D2E3F4A5B6C \n", "msg: **** \n"},
        {"JS Result: c3f1a9e2-7b4d-4e8a-9f0c-1d2e3f4a5b6c \n", "JS Result: **** \n"},
        // A player's token under a name no mask knows, and in an address.
        {"{\"player\": {\"t\": \"5e0c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9c\"}}", "{\"player\": {\"t\": \"****\"}}"},
        {"GET /p?t=5e0c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9c&h=1", "GET /p?t=****&h=1"},
        // Percent-encoded and JSON-escaped ("\/", "\u00xx", escaped twice).
        {"GET /p?t=%35%65%30%632a71-3b9d-4f6e-8a1c-0d2e4f6a8b9c", "GET /p?t=****"},
        {"GET /p?k=Zm9v%2FYmFy%2BYmF6%3D%3D&h=1", "GET /p?k=****&h=1"},
        {"{\"k\": \"Zm9v\\/YmFy\\u002bYmF6\\u003D\\u003d\"}", "{\"k\": \"****\"}"},
        {"{\"s\": \"{\\\"k\\\": \\\"Zm9v\\\\\\/YmFy\\\\u002BYmF6==\\\"}\"}", "{\"s\": \"{\\\"k\\\": \\\"****\\\"}\"}"},
        // Under a secret name it is masked once, "Bearer" kept.
        {"Authorization: Bearer 5e0c2a71-3b9d-4f6e-8a1c-0d2e4f6a8b9c\r\n", "Authorization: Bearer ****\r\n"},
    };
    ScratchDir folder("logmask");
    const std::string path = folder.File("ultralight.log");
    for (const auto& c : cases)
    {
        Zek::CLog log;
        log.SetFilter(LogMask_Secrets);
        log.OpenPrivate(path.c_str());
        log.Write(c.in);
        log.Open("/dev/null");
        std::ifstream file(path);
        const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(written, c.out) << c.in;
    }
    gSecrets.Clear();
}
