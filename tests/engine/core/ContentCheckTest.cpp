#include "engine/core/ContentCheck.h"

#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{

// A run folder of its own as the current one: a shader, a material and a GUI document, listed whole.
std::string MakeRunFolder()
{
    std::filesystem::create_directories("content/shaders");
    std::filesystem::create_directories("content_parvane/guis/HV");
    WriteWholeFile("content/shaders/gui.glsl", "void main() {}\n");
    WriteWholeFile("content/materials.smt", "<materials/>\n");
    WriteWholeFile("content_parvane/guis/HV/splash.gui", "<gui><frame name=\"Start\"/></gui>\n");
    return "15 content/shaders/gui.glsl\n13 content/materials.smt\n33 content_parvane/guis/HV/splash.gui\nend 3\n";
}

// Whole, the content passes; every way of being half-written stops it with a line that names what is wrong.
TEST(ContentCheck, AHalfWrittenTreeIsToldByName)
{
    struct Case
    {
        const char* what;
        std::function<void()> damage;
        const char* told;  // "" when the content passes
    };
    const std::vector<Case> cases = {
        {"whole", [] {}, ""},
        {"a shader missing", [] { std::filesystem::remove("content/shaders/gui.glsl"); },
         "The game's content is incomplete: 'content/shaders/gui.glsl' is missing"},
        {"a GUI document cut short",
         [] { WriteWholeFile("content_parvane/guis/HV/splash.gui", "<gui><frame name=\"St"); },
         "'content_parvane/guis/HV/splash.gui' holds 20 bytes of 33"},
        {"a material emptied", [] { WriteWholeFile("content/materials.smt", ""); },
         "'content/materials.smt' holds 0 bytes of 13"},
        {"a folder in a file's place",
         []
         {
             std::filesystem::remove("content/materials.smt");
             std::filesystem::create_directories("content/materials.smt");
         },
         "'content/materials.smt' is missing"},
        {"the list missing", [] { std::filesystem::remove("content.manifest"); },
         "The list of the game's content 'content.manifest' is missing"},
        {"the list cut short", [] { WriteWholeFile("content.manifest", MakeRunFolder().substr(0, 53)); },
         "The list of the game's content 'content.manifest' is damaged"},
        {"the list's count wrong",
         [] { WriteWholeFile("content.manifest", "15 content/shaders/gui.glsl\nend 2\n"); },
         "The list of the game's content 'content.manifest' is damaged"},
        {"a line that is no entry", [] { WriteWholeFile("content.manifest", "content/shaders/gui.glsl\nend 1\n"); },
         "The list of the game's content 'content.manifest' is damaged"},
    };
    for (const Case& c : cases)
    {
        ScratchCwd work;
        ASSERT_NO_FATAL_FAILURE(work.Enter("zel_content_"));
        WriteWholeFile("content.manifest", MakeRunFolder());
        c.damage();
        Zek::CStrL why;
        const bool whole = Content_Check(kContentManifest, why);
        EXPECT_EQ(whole, c.told[0] == '\0') << c.what;
        EXPECT_NE(std::string(why.GetBuffer()).find(c.told), std::string::npos) << c.what << ": " << why.GetBuffer();
        ASSERT_NO_FATAL_FAILURE(work.Leave());
    }
}

}  // namespace
