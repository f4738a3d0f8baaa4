// The README's table of the HUD's status line against the game: for every hardware type the README names (its
// table of shot sources), the words the table gives are those the HUD can show for that type, no more and no
// fewer (tests/support/HudStatusWords.h says how the game's are gathered). A placeholder of the README
// ("<address>", "<port>") stands for the part of the game's words it names.
#include "engine/core/Localization.h"

#include "tests/support/HudStatusWords.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

struct TableRow
{
    std::set<int> hardware;
    std::vector<std::string> cells;  // the cells after the first
    int line = 0;
};

// The rows of the README's table whose header line starts with the given cells.
std::vector<TableRow> ReadmeTable(const fs::path& readme, const std::string& header)
{
    std::vector<TableRow> rows;
    std::ifstream in(readme);
    std::string line;
    int number = 0;
    bool inTable = false;
    static const std::regex kNumber(R"(\d+)");
    while (std::getline(in, line))
    {
        ++number;
        if (!inTable)
        {
            inTable = line.rfind(header, 0) == 0;
            continue;
        }
        if (line.empty() || line[0] != '|')
            break;
        if (line.rfind("|---", 0) == 0)
            continue;
        TableRow row;
        row.line = number;
        size_t start = 1;
        for (size_t bar = line.find('|', start); bar != std::string::npos; bar = line.find('|', start))
        {
            row.cells.push_back(line.substr(start, bar - start));
            start = bar + 1;
        }
        if (row.cells.empty())
            continue;
        const std::string first = row.cells.front();
        for (auto it = std::sregex_iterator(first.begin(), first.end(), kNumber); it != std::sregex_iterator(); ++it)
            row.hardware.insert(std::stoi(it->str()));
        row.cells.erase(row.cells.begin());
        rows.push_back(row);
    }
    return rows;
}

// The quoted texts of a cell.
std::set<std::string> Quoted(const std::string& cell)
{
    std::set<std::string> texts;
    static const std::regex kQuoted("\"([^\"]+)\"");
    for (auto it = std::sregex_iterator(cell.begin(), cell.end(), kQuoted); it != std::sregex_iterator(); ++it)
        texts.insert((*it)[1].str());
    return texts;
}

// A README text as a pattern: its placeholders stand for the address and the port.
std::regex Pattern(const std::string& text)
{
    std::string pattern;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text.compare(i, 9, "<address>") == 0)
        {
            pattern += R"(\d+\.\d+\.\d+\.\d+)";
            i += 8;
        }
        else if (text.compare(i, 6, "<port>") == 0)
        {
            pattern += R"(\d+)";
            i += 5;
        }
        else
        {
            if (std::string("\\^$.|?*+()[]{}").find(text[i]) != std::string::npos)
                pattern += '\\';
            pattern += text[i];
        }
    }
    return std::regex(pattern);
}

TEST(ReadmeStatusWords, TheHudsStatusLineReadsWhatTheReadmeSaysForEveryHardwareType)
{
    ASSERT_TRUE(Localization_Load("content_parvane/localization/eng.xml")) << "the English texts";
    const fs::path readme = fs::path(ZEL_SOURCE_DIR) / "README.md";
    std::set<int> named;
    for (const TableRow& row : ReadmeTable(readme, "| \"Hardware\" | shot source |"))
        named.insert(row.hardware.begin(), row.hardware.end());
    ASSERT_EQ(named, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7})) << "README.md's table of shot sources";

    const std::vector<TableRow> rows = ReadmeTable(readme, "| \"Hardware\" | the HUD's status line reads |");
    ASSERT_FALSE(rows.empty()) << "README.md has no table of the HUD's status line";
    std::map<int, const TableRow*> rowOf;
    for (const TableRow& row : rows)
        for (int type : row.hardware)
        {
            EXPECT_TRUE(rowOf.emplace(type, &row).second)
                << "README line " << row.line << ": \"Hardware\" " << type << " has a row already";
            EXPECT_TRUE(named.count(type)) << "README line " << row.line << ": no shot source " << type;
        }

    for (int type : named)
    {
        SCOPED_TRACE("\"Hardware\" " + std::to_string(type));
        const auto row = rowOf.find(type);
        ASSERT_NE(row, rowOf.end()) << "README.md's status-line table has no row for it";
        const std::set<std::string> stated = Quoted(row->second->cells.at(0));
        const std::set<std::string> shown = HudStatusWords(type);
        for (const std::string& word : shown)
        {
            int matches = 0;
            for (const std::string& text : stated)
                matches += std::regex_match(word, Pattern(text)) ? 1 : 0;
            EXPECT_EQ(matches, 1) << "the HUD shows \"" << word << "\"; README line " << row->second->line
                                  << " names it " << matches << " times";
        }
        for (const std::string& text : stated)
        {
            bool shownSo = false;
            for (const std::string& word : shown)
                shownSo = shownSo || std::regex_match(word, Pattern(text));
            EXPECT_TRUE(shownSo) << "README line " << row->second->line << " says the HUD shows \"" << text
                                 << "\", which it never does";
        }
    }
}

// The table's reader takes the cells, the hardware types of a row in any spelling the table uses, and the
// placeholders of a text.
TEST(ReadmeStatusWords, ReadsTheRowsAndThePlaceholders)
{
    const fs::path file = fs::temp_directory_path() / "zel_readme_status_words.md";
    {
        std::ofstream out(file);
        out << "text\n\n| \"Hardware\" | the HUD's status line reads |\n|---|---|\n| 0 | \"A\" |\n"
            << "| 1, 2, 4 | \"B\", \"C <address>:<port>\" (note) |\n\nafter\n| 9 | \"D\" |\n";
    }
    const std::vector<TableRow> rows = ReadmeTable(file, "| \"Hardware\" | the HUD's status line reads |");
    fs::remove(file);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].hardware, std::set<int>{0});
    EXPECT_EQ(rows[1].hardware, (std::set<int>{1, 2, 4}));
    EXPECT_EQ(Quoted(rows[1].cells.at(0)), (std::set<std::string>{"B", "C <address>:<port>"}));
    EXPECT_TRUE(std::regex_match("C 10.0.0.1:12345", Pattern("C <address>:<port>")));
    EXPECT_FALSE(std::regex_match("C 10.0.0.1", Pattern("C <address>:<port>")));
    EXPECT_FALSE(std::regex_match("Cx", Pattern("C.")));
}

}  // namespace
