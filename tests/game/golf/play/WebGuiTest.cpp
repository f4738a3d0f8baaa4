/*
 * Checks that text quoted for JavaScript stays inside its literal, and that calls through gWebGui
 * reach the bridge WebGui_Set installed.
 */
#include "game/golf/play/WebGui.h"

#include <gtest/gtest.h>

TEST(WebGui, JsStringCannotEndItsLiteral)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"abc-123", "\"abc-123\""},
        {"a'); alert(1); ('", "\"a\\u0027); alert(1); (\\u0027\""},
        {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
        {"a\nb\r\x01", "\"a\\nb\\r\\u0001\""},
        {"</script>", "\"\\u003c/script\\u003e\""},
        {"x\xe2\x80\xa8y", "\"x\\u2028y\""},
        {"\xc3\xa9t\xc3\xa9", "\"\xc3\xa9t\xc3\xa9\""},
        {nullptr, "\"\""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(WebGui_JsString(c.in).GetBuffer(), c.out) << (c.in ? c.in : "(null)");
}

TEST(WebGui, SilentBridgeIsDefaultAndReportsNoGame)
{
    CWebGuiRecorder recorder;
    WebGui_Set(&recorder);
    gWebGui->QueueJsCall("f()");
    gWebGui->SendCommand(WEBGUI_ROUND_COMPLETED);
    ASSERT_EQ(recorder.mJsCalls.Count(), 1);
    EXPECT_STREQ(recorder.mJsCalls[0].GetBuffer(), "f()");
    ASSERT_EQ(recorder.mCommands.Count(), 1);
    // Null brings back the silent bridge, so gWebGui can still be called and no longer points at
    // the local recorder.
    WebGui_Set(nullptr);
    EXPECT_STREQ(gWebGui->GetCurrentGameAddress(), "");
}
