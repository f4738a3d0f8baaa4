// The ".gui" reader against damaged files: a bounded corpus of mutants of the
// fixtures (truncated text, huge counts, bad numbers, unknown tags, flipped
// bytes, deep nesting) is loaded, laid out, drawn, fed input, saved and loaded
// again. Nothing may crash or touch memory it does not own (run under ASan).

#include "GuiFixtures.h"
#include "GuiTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace Zek;

namespace
{

std::vector<std::string> MakeCorpus()
{
    const std::string seeds[4] = {GuiFixtures::V7(), GuiFixtures::V4(), GuiFixtures::V5(), GuiFixtures::Effects()};
    std::vector<std::string> corpus;
    std::mt19937 rng(1234);
    const char* badNumbers[] = {
        "-1", "2147483647", "-2147483648", "99999999999999", "1e40",         "nan", "inf", "abc", "0x", "0xZZ",
        "",   " ",          "--5",         "7 7 7 7 7 7",    "0x7FFFFFFF 1", "-0"};
    const char* tags[] = {"Frame", "Text", "List", "CheckBox", "EditBox", "ComboBox", "Keys", "Children", "Key"};
    for (const std::string& seed : seeds)
    {
        // Truncated at 40 points.
        for (int i = 1; i <= 40; ++i)
            corpus.push_back(seed.substr(0, seed.size() * i / 41));
        // Every quoted value replaced in turn by bad numbers.
        for (size_t q = seed.find('"'); q != std::string::npos;)
        {
            const size_t end = seed.find('"', q + 1);
            if (end == std::string::npos)
                break;
            std::string m = seed;
            m.replace(q + 1, end - q - 1, badNumbers[rng() % (sizeof(badNumbers) / sizeof(badNumbers[0]))]);
            corpus.push_back(m);
            q = seed.find('"', end + 1);
        }
        // Huge and negative counts everywhere.
        for (const char* count : {"Count=\"2147483647\"", "Count=\"-2147483648\"", "Count=\"100000\""})
        {
            std::string m = seed;
            for (size_t p = m.find("Count=\""); p != std::string::npos; p = m.find("Count=\"", p + 1))
                m.replace(p, m.find('"', p + 7) + 1 - p, count);
            corpus.push_back(m);
        }
        // Tags renamed: unknown names, other frame types, case changes.
        for (const char* tag : tags)
        {
            for (const char* replacement : {"Bogus", "frame", "Text", "List", "Keys"})
            {
                std::string m = seed;
                const std::string open = std::string("<") + tag;
                const size_t p = m.find(open + " ");
                if (p == std::string::npos)
                    continue;
                m.replace(p + 1, open.size() - 1, replacement);
                corpus.push_back(m);
            }
        }
        // Random byte flips and deletions.
        for (int i = 0; i < 60; ++i)
        {
            std::string m = seed;
            for (int k = 0; k < 1 + static_cast<int>(rng() % 8); ++k)
            {
                const size_t p = rng() % m.size();
                if (rng() % 2)
                    m[p] = static_cast<char>(rng() % 256);
                else
                    m.erase(p, 1 + rng() % 16);
            }
            corpus.push_back(m);
        }
    }
    // Effect records: attached elements announced but missing, huge counts and
    // uids that name nothing.
    const std::string effects = GuiFixtures::Effects();
    for (const char* cut : {"<AttachedFrames>", "<AttachedFrame1 ", "<AttachedFrame2 ", "<AttachedRadioButtons "})
    {
        std::string m = effects;
        for (size_t p = m.find(cut); p != std::string::npos; p = m.find(cut, p + 1))
            m.replace(p + 1, 8, "Detached");
        corpus.push_back(m);
    }
    for (const char* key : {"NumAttachedFrames=\"", "NumAttachedRadioButtons=\"", "FrameUid=\"", "FrameToScaleUid=\"",
                            "MarkerFrameUid=\"", "Uid=\""})
        for (const char* value : {"2147483647", "-2147483648", "99999", "4294967295"})
        {
            std::string m = effects;
            const size_t len = std::string(key).size();
            for (size_t p = m.find(key); p != std::string::npos; p = m.find(key, p + 1))
                m.replace(p + len, m.find('"', p + len) - p - len, value);
            corpus.push_back(m);
        }
    // Deep nesting, and wide child lists.
    std::string deep = "<Gui Ver=\"7\">";
    for (int i = 0; i < 400; ++i)
        deep += "<Frame><Children>";
    for (int i = 0; i < 400; ++i)
        deep += "</Children></Frame>";
    corpus.push_back(deep + "</Gui>");
    // A legacy file nests one element a frame: 200 frames are within what the reader takes of a GUI file
    // and past the frame tree's own limit.
    std::string legacyDeep = "<Gui Ver=\"4\">";
    for (int i = 0; i < 200; ++i)
        legacyDeep += "<Frame>";
    for (int i = 0; i < 200; ++i)
        legacyDeep += "</Frame>";
    corpus.push_back(legacyDeep + "</Gui>");
    std::string wide = "<Gui Ver=\"7\"><Frame><Children Count=\"3000\">";
    for (int i = 0; i < 3000; ++i)
        wide += "<Frame FrameFlags=\"124\"/>";
    corpus.push_back(wide + "</Children></Frame></Gui>");
    return corpus;
}

class GuiMutationTest : public GuiFixture
{
};

TEST_F(GuiMutationTest, DamagedFilesLoadOrFailCleanly)
{
    MakeTexture("./atlas.png", 256, 128);
    const std::vector<std::string> corpus = MakeCorpus();
    ASSERT_GT(corpus.size(), 500u);
    int loaded = 0;
    const std::string path = mDir.File("mutant.gui"), saved = mDir.File("saved.gui");
    for (size_t i = 0; i < corpus.size(); ++i)
    {
        CGui gui;
        WriteGui("mutant.gui", corpus[i]);
        if (!gui.Load(path.c_str()))
            continue;
        ++loaded;
        gui.Update(0.016f);
        gui.Render();
        // Presses on the effect frames start every effect type; updates run them.
        for (const Vector2i& p :
             {Vector2i(560, 120), Vector2i(120, 510), Vector2i(650, 120), Vector2i(820, 120), Vector2i(300, 200)})
        {
            gui.HandleInput(Event(INPUT_LBUTTON_DOWN, p.x, p.y));
            gui.Update(0.25f);
            gui.HandleInput(Event(INPUT_LBUTTON_UP, p.x, p.y));
            gui.Update(0.25f);
        }
        gui.HandleInput(Event(INPUT_LBUTTON_DOWN, 560, 120));
        gui.HandleInput(Event(INPUT_MOUSE_MOVE, 10, 10));
        gui.HandleInput(Event(INPUT_LBUTTON_UP, 10, 10));
        gui.Update(0.0f);
        while (gui.PopEvent())
        {
        }
        if (CGuiFrame* root = gui.GetRoot())
            delete root->Duplicate();
        ASSERT_TRUE(gui.Save(saved.c_str())) << i;
        CGui again;
        EXPECT_TRUE(again.Load(saved.c_str())) << i;
        ResetBatch();
    }
    EXPECT_GT(loaded, 100);
    EXPECT_TRUE(LogHas("deeper than 128 levels"));
    EXPECT_TRUE(LogHas("' refused: elements nested more than 260 deep"));
}

}  // namespace
