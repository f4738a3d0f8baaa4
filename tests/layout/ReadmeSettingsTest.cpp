// The README's settings table against the code: every attribute of "settings.xml" that the game writes or
// reads has its row, every row names one of them, and a row's default is the value a first start writes.
// What the game writes is taken from a save it makes here (the online side's settings with it, as the
// program installs them); what it reads is taken from the source of its readers (the shell's Settings_Load
// and every "..Settings_Read" of the layers beside it), so that a setting read and never written is not
// missed either.
#include "game/online/OnlineStore.h"
#include "game/screens/Settings.h"
#include "game/shell/OnlineWiring.h"
#include "game/shotinput/ShotInputSettings.h"

#include "engine/core/File.h"
#include "engine/core/Xml.h"

#include "tests/support/ResetCore.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace
{

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Row
{
    std::string defaultCell;
    int line = 0;
};

// The rows of the table under the README's "## Settings" heading: a first cell that is a quoted attribute
// name, and the third cell, the default.
std::map<std::string, Row> ReadmeSettingsRows(const fs::path& readme)
{
    std::map<std::string, Row> rows;
    std::ifstream in(readme);
    static const std::regex kRow(R"re(^\|\s*"([A-Za-z_][A-Za-z0-9_]*)"\s*\|[^|]*\|\s*([^|]*)\|)re");
    std::string line;
    std::smatch m;
    bool inSection = false;
    int number = 0;
    while (std::getline(in, line))
    {
        ++number;
        if (line.rfind("## ", 0) == 0)
            inSection = line == "## Settings";
        if (!inSection || !std::regex_search(line, m, kRow))
            continue;
        const bool fresh = rows.emplace(m[1].str(), Row{m[2].str(), number}).second;
        EXPECT_TRUE(fresh) << "README line " << number << ": \"" << m[1].str() << "\" has a row already";
    }
    return rows;
}

// The attributes of a saved settings file, with their values.
std::map<std::string, std::string> SavedAttributes(const std::string& folder)
{
    std::map<std::string, std::string> saved;
    EXPECT_TRUE(Settings_Save());
    Zek::CXmlDocument doc;
    const Zek::CXmlNode* root = doc.LoadFile((folder + "settings.xml").c_str());
    EXPECT_NE(root, nullptr) << "no settings file was written";
    if (!root)
        return saved;
    for (const Zek::CXmlAttribute* a = root->GetFirstAttribute(); a; a = a->GetNext())
        saved[a->GetName()] = a->GetValue() ? a->GetValue() : "";
    return saved;
}

// The body of every settings reader in the source file: "Settings_Load" and the "..Settings_Read" of the layers,
// from the opening brace to the one that closes it.
std::vector<std::string> ReaderBodies(const std::string& source)
{
    std::vector<std::string> bodies;
    static const std::regex kReader(R"((^|\n)(void|bool)\s+\w*Settings_(Load|Read)\s*\([^)]*\)\s*\{)");
    for (auto it = std::sregex_iterator(source.begin(), source.end(), kReader); it != std::sregex_iterator(); ++it)
    {
        const size_t open = size_t(it->position(0) + it->length(0)) - 1;
        int depth = 0;
        size_t close = open;
        for (; close < source.size(); ++close)
        {
            if (source[close] == '{')
                ++depth;
            else if (source[close] == '}' && --depth == 0)
                break;
        }
        bodies.push_back(source.substr(open, close - open));
    }
    return bodies;
}

// The attribute names a reader's body asks the settings root for: a name in quotes as the first text given to a
// call, after the root where the call takes it first (root->GetAttributeInt("Hardware", ...),
// GetText(root, "landcode", ...)).
std::set<std::string> NamesAskedFor(const std::string& body)
{
    std::set<std::string> names;
    static const std::regex kName(R"re(\(\s*(root\s*,\s*)?"([A-Za-z_][A-Za-z0-9_]*)"\s*[,)])re");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), kName); it != std::sregex_iterator(); ++it)
        names.insert((*it)[2].str());
    return names;
}

// The attribute names the settings readers of the game's sources ask for, with the file that reads each.
std::map<std::string, std::string> ReadNames(const fs::path& sourceRoot)
{
    std::map<std::string, std::string> names;
    for (const char* top : {"engine", "game"})
        for (const auto& entry : fs::recursive_directory_iterator(sourceRoot / top))
        {
            if (entry.path().extension() != ".cpp")
                continue;
            const std::string source = ReadText(entry.path());
            for (const std::string& body : ReaderBodies(source))
                for (const std::string& name : NamesAskedFor(body))
                    names.emplace(name, fs::relative(entry.path(), sourceRoot).generic_string());
        }
    return names;
}

// The value a row's default cell gives: the first `quoted` value, "" for a cell that starts with "empty", none
// (false) for a cell that states it in words only.
bool DefaultOfCell(const std::string& cell, std::string& value)
{
    static const std::regex kCode(R"(^\s*`([^`]*)`)");
    std::smatch m;
    if (std::regex_search(cell, m, kCode))
    {
        value = m[1].str();
        return true;
    }
    if (cell.find_first_not_of(' ') != std::string::npos && cell.compare(cell.find_first_not_of(' '), 5, "empty") == 0)
    {
        value.clear();
        return true;
    }
    return false;
}

class ReadmeSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mFolder = mScratch.Path() + "/";
        Zek::SetDataPaths("", mFolder.c_str());
        OnlineWiring_InstallSettings();
    }
    void TearDown() override
    {
        Settings_SetLayerHooks(nullptr, nullptr);
        TestReset_DataPaths();
    }

    ScratchDir mScratch{"zel_readme_settings_"};
    std::string mFolder;
};

TEST_F(ReadmeSettings, TableHasARowForEverySettingAndNoOther)
{
    const fs::path root(ZEL_SOURCE_DIR);
    const std::map<std::string, Row> rows = ReadmeSettingsRows(root / "README.md");
    ASSERT_FALSE(rows.empty()) << "no settings table under \"## Settings\" in README.md";

    // A first start's save: the values that the table gives as defaults.
    const std::map<std::string, std::string> firstStart = SavedAttributes(mFolder);
    // The settings written only when they differ from the built-in value, changed so that they are written.
    gShotInputSettings.KormlundSessionKey = "00000000-1111-2222-3333-444444444444";
    ASSERT_TRUE(OnlineStore_SetKey(std::string(kStoreKeyLength, 'k').c_str()));
    const std::map<std::string, std::string> written = SavedAttributes(mFolder);
    gShotInputSettings = ShotInputSettings();
    OnlineStore_SetKey(OnlineStore_DefaultKey());
    ASSERT_GT(written.size(), firstStart.size()) << "the changed settings were not written";

    std::set<std::string> code;
    for (const auto& entry : written)
    {
        const std::string& name = entry.first;
        code.insert(name);
        EXPECT_TRUE(rows.count(name)) << "the game writes the setting \"" << name
                                      << "\" into settings.xml, and README.md's settings table has no row for it";
    }
    for (const auto& [name, file] : ReadNames(root))
    {
        code.insert(name);
        EXPECT_TRUE(rows.count(name)) << file << " reads the setting \"" << name
                                      << "\" from settings.xml, and README.md's settings table has no row for it";
    }
    for (const auto& [name, row] : rows)
    {
        EXPECT_TRUE(code.count(name)) << "README line " << row.line << " has a row for \"" << name
                                      << "\", which the game neither reads nor writes";
        std::string stated;
        const auto saved = firstStart.find(name);
        if (saved == firstStart.end() || !DefaultOfCell(row.defaultCell, stated))
            continue;
        EXPECT_EQ(stated, saved->second) << "README line " << row.line << ": \"" << name
                                         << "\" defaults to what a first start writes";
    }
}

// The built-in keys the README names are the code's: a stated default of a key setting (written only when it is
// not the built-in one, so no first start shows it) and every session key in the text, the smartphone section's
// included.
TEST_F(ReadmeSettings, BuiltInKeysTheReadmeNamesAreTheCodes)
{
    const fs::path readme = fs::path(ZEL_SOURCE_DIR) / "README.md";
    const std::map<std::string, std::string> builtIn = {
        {"KormlundSessionKey", ShotInputSettings().KormlundSessionKey.GetBuffer()},
        {"OnlineStoreKey", OnlineStore_DefaultKey()},
    };
    const std::map<std::string, Row> rows = ReadmeSettingsRows(readme);
    for (const auto& [name, value] : builtIn)
    {
        const auto row = rows.find(name);
        std::string stated;
        if (row != rows.end() && DefaultOfCell(row->second.defaultCell, stated))
        {
            EXPECT_EQ(stated, value) << "README line " << row->second.line << ": \"" << name
                                     << "\" defaults to the built-in key";
        }
    }
    const std::string text = ReadText(readme);
    static const std::regex kSessionKey(
        R"([0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12})");
    int named = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kSessionKey); it != std::sregex_iterator(); ++it)
    {
        ++named;
        EXPECT_EQ(it->str(), builtIn.at("KormlundSessionKey"))
            << "README.md names a session key the game does not have";
    }
    EXPECT_GT(named, 0) << "README.md does not say which session key the smartphone app must send";
}

// The readers' names are found in the forms the settings code uses, and only there.
TEST(ReadmeSettingsScan, FindsTheNamesOfTheReadersCalls)
{
    const std::string source = R"(
void Settings_Load(const char* folder)
{
    s.DistUnit = root->GetAttributeInt("DistUnit", 0);
    GetText(root, "landcode", "US", s.landcode);
    Settings_Warn("Setting '%s' is out of range", name);
    if (x) { Platform_SetCommonDataFolder(root->GetAttribute("CommonDataFolder", "")); }
}
void Other()
{
    root->GetAttribute("NotASetting", "");
}
void WebViewSettings_Read(const Zek::CXmlNode* root)
{
    const char* t = root ? root->GetAttribute("OnlinePageTimeout", nullptr) : nullptr;
}
)";
    const std::vector<std::string> bodies = ReaderBodies(source);
    ASSERT_EQ(bodies.size(), 2u);
    std::set<std::string> found;
    for (const std::string& body : bodies)
        for (const std::string& name : NamesAskedFor(body))
            found.insert(name);
    EXPECT_EQ(found, (std::set<std::string>{"DistUnit", "landcode", "CommonDataFolder", "OnlinePageTimeout"}));
}

}  // namespace
