// The players' bearer tokens are masked wherever a log line holds them: the round text's "game_identifier"
// values (plain or escaped inside a string, cut or whole), the set-up's "gameid" attributes and any
// "Authorization"; everything else of the line stays as it was.

#include "game/screens/LogMask.h"

#include <gtest/gtest.h>

#include <string>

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
        {R"({"my_game_identifiers": "keep", "gameidx": "keep"})", R"({"my_game_identifiers": "keep", "gameidx": "keep"})"},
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
