/*
 * Checks that Content_Check passes a whole content tree and refuses a damaged one with a message
 * naming the file or list at fault. Each case runs in a fresh folder: a good tree and its list are
 * written, the case's damage is done, then the check runs and its verdict and message are compared
 * with the table. All paths are relative to the current folder, so the scratch folder has to be
 * entered before anything is written and left before the next case begins.
 */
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
    // The byte counts in the returned list belong to these texts, newline included: 15 for the
    // shader, 13 for the materials and 33 for the GUI document. Changing a text means changing its
    // number too.
    WriteWholeFile("content/shaders/gui.glsl", "void main() {}\n");
    WriteWholeFile("content/materials.smt", "<materials/>\n");
    WriteWholeFile("content_parvane/guis/HV/splash.gui", "<gui><frame name=\"Start\"/></gui>\n");
    // One line per file with its size and path, then a closing line with the number of entries,
    // which lets a reader notice a list that stops early.
    return "15 content/shaders/gui.glsl\n13 content/materials.smt\n33 content_parvane/guis/HV/splash.gui\nend 3\n";
}

// Replaces the list but leaves the tree whole, so a refusal can only come from what the list says.
void WriteList(const std::string& text)
{
    WriteWholeFile("content.manifest", text);
}

// A shader of the same size as the listed one, outside the run folder's content.
std::string MakeForeignShader()
{
    std::filesystem::create_directories("elsewhere");
    WriteWholeFile("elsewhere/gui.glsl", "void main() {}\n");
    // The path is absolute because a relative link target would be resolved from the folder
    // holding the link, not from the run folder.
    return (std::filesystem::current_path() / "elsewhere/gui.glsl").string();
}

// Whole, the content passes; every way of being half-written stops it with a line that names what is wrong.
TEST(ContentCheck, AHalfWrittenTreeIsToldByName)
{
    struct Case
    {
        const char* what;
        // Runs inside the case's scratch folder, after the good tree and list are in place.
        std::function<void()> damage;
        const char* told;  // "" when the content passes
    };
    // In the case of the list cut short, 53 characters are exactly the first two lines, 28 and 25
    // long with their newlines. Both entries are then well formed, and only the absent closing
    // line gives the cut away.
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
             // The file has to go first, since a directory cannot be created under a name a file
             // already has.
             std::filesystem::remove("content/materials.smt");
             std::filesystem::create_directories("content/materials.smt");
         },
         "The game's content is incomplete: 'content/materials.smt' is not a file"},
        {"the list missing", [] { std::filesystem::remove("content.manifest"); },
         "The list of the game's content 'content.manifest' is missing"},
        {"the list cut short", [] { WriteWholeFile("content.manifest", MakeRunFolder().substr(0, 53)); },
         "The list of the game's content 'content.manifest' is damaged"},
        {"the list's count wrong",
         [] { WriteWholeFile("content.manifest", "15 content/shaders/gui.glsl\nend 2\n"); },
         "The list of the game's content 'content.manifest' is damaged"},
        {"a line that is no entry", [] { WriteWholeFile("content.manifest", "content/shaders/gui.glsl\nend 1\n"); },
         "The list of the game's content 'content.manifest' is damaged"},
        {"a list of nothing", [] { WriteList("end 0\n"); },
         "The list of the game's content 'content.manifest' is damaged"},
        {"a line after the last", [] { WriteList(MakeRunFolder() + "15 content/shaders/gui.glsl\n"); },
         "The list of the game's content 'content.manifest' is damaged"},
        {"a second last line", [] { WriteList(MakeRunFolder() + "end 3\n"); },
         "The list of the game's content 'content.manifest' is damaged"},
        {"a count with letters", [] { WriteList("15 content/shaders/gui.glsl\nend 1x\n"); },
         "The list of the game's content 'content.manifest' is damaged"},
        {"a size with letters", [] { WriteList("15abc content/shaders/gui.glsl\nend 1\n"); },
         "The list of the game's content 'content.manifest' is damaged"},
        {"a size with a sign", [] { WriteList("+15 content/shaders/gui.glsl\nend 1\n"); },
         "The list of the game's content 'content.manifest' is damaged"},
        {"a size with a blank before", [] { WriteList(" 15 content/shaders/gui.glsl\nend 1\n"); },
         "The list of the game's content 'content.manifest' is damaged"},
        {"a path from the root",
         [] { WriteList("15 " + std::filesystem::absolute("content/shaders/gui.glsl").string() + "\nend 1\n"); },
         "is no file of the game's content"},
        {"a path that climbs out",
         []
         {
             // Climbing out and back in through the folder's own name reaches the real shader with
             // its right size, so the '..' in the path is the sole ground for refusal.
             const std::string self = std::filesystem::current_path().filename().string();
             WriteList("15 ../" + self + "/content/shaders/gui.glsl\nend 1\n");
         },
         "is no file of the game's content"},
        {"a path that climbs back", [] { WriteList("15 content/shaders/../shaders/gui.glsl\nend 1\n"); },
         "is no file of the game's content"},
        {"a path through '.'", [] { WriteList("15 ./content/shaders/gui.glsl\nend 1\n"); },
         "is no file of the game's content"},
        {"a path with an empty part", [] { WriteList("15 content//shaders/gui.glsl\nend 1\n"); },
         "is no file of the game's content"},
        {"a file beside the content folders", [] { WriteList("16 content.manifest\nend 1\n"); },
         "is no file of the game's content"},
        {"a shader linked to a file outside the content",
         []
         {
             const std::string foreign = MakeForeignShader();
             // The name must be free before the link can be created. The foreign shader has the
             // listed 15 bytes, so the size agrees and only the place the link leads to is wrong.
             std::filesystem::remove("content/shaders/gui.glsl");
             std::filesystem::create_symlink(foreign, "content/shaders/gui.glsl");
         },
         "The game's content is damaged: 'content/shaders/gui.glsl' leads outside the game's content"},
        {"a content folder linked from elsewhere, as the build lays it out",
         []
         {
             // The whole folder moves away and a link takes its place. This must pass, so a file
             // counts as inside when it lies under the place the content folder leads to, even if
             // that has another name.
             std::filesystem::rename("content", "elsewhere");
             std::filesystem::create_directory_symlink(std::filesystem::absolute("elsewhere"), "content");
         },
         ""},
        {"a shader linked to another in its folder",
         []
         {
             // The link's target "base.glsl" is resolved within content/shaders, so it stays
             // inside the content. The new file holds the listed 15 bytes, and not being listed
             // itself does not fail the check.
             WriteWholeFile("content/shaders/base.glsl", "void main() {}\n");
             std::filesystem::remove("content/shaders/gui.glsl");
             std::filesystem::create_symlink("base.glsl", "content/shaders/gui.glsl");
         },
         ""},
    };
    for (const Case& c : cases)
    {
        ScratchCwd work;
        // If the folder cannot be entered the test ends here; otherwise the damage below would be
        // done to whatever folder is current.
        ASSERT_NO_FATAL_FAILURE(work.Enter("zel_content_"));
        WriteWholeFile("content.manifest", MakeRunFolder());
        c.damage();
        Zek::CStrL why;
        const bool whole = Content_Check(kContentManifest, why);
        // An empty expected message stands for a pass, so the verdict and the text cannot
        // contradict each other in the table.
        EXPECT_EQ(whole, c.told[0] == '\0') << c.what;
        // Only a part of the message has to match. For a passing case the search is for an empty
        // string, which is found in any text, so this line then demands nothing.
        EXPECT_NE(std::string(why.GetBuffer()).find(c.told), std::string::npos) << c.what << ": " << why.GetBuffer();
        ASSERT_NO_FATAL_FAILURE(work.Leave());
    }
}

}  // namespace
