// XML parse and write of a few-MB document, ours beside pugixml and tinyxml2; random reads of 1,000
// ".qpk" entries (packed and stored) beside the same files loose on disc.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include <pugixml.hpp>
#include <tinyxml2.h>

#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/Xml.h"
#include "tests/engine/core/QpkBuilder.h"
#include "tests/support/Scratch.h"

namespace
{

// A course-like document: nested elements, several attributes each, some text and entities.
const std::string& XmlSource()
{
    // Built once, at the first call, and shared by all the XML cases, so each parser reads the
    // same text. A case must call this before its timed loop, or the first one would time the
    // building.
    static const std::string text = []
    {
        std::string s = "<?xml version=\"1.0\"?>\n<Course Name=\"Bench &amp; Test\" Version=\"8\">\n";
        std::mt19937 rng(1);
        // 300 holes of 60 objects make 18,000 Object elements of about 119 bytes each, a little
        // over 2 MB in all.
        for (int hole = 0; hole < 300; ++hole)
        {
            // The escaped quotes make each parser decode entities inside attributes; the note
            // below does the same for element text.
            s += "  <Hole Index=\"" + std::to_string(hole) + "\" Par=\"4\" Name=\"Hole &quot;" + std::to_string(hole) +
                 "&quot;\">\n";
            for (int o = 0; o < 60; ++o)
            {
                s += "    <Object Type=\"Tree\" Position=\"" + std::to_string(rng() % 1000) + ".25 " +
                     std::to_string(rng() % 100) + " -" + std::to_string(rng() % 1000) +
                     ".5\" Rotation=\"0x0000803F 1\" Scale=\"1.25\" Flags=\"0x1F\" Enabled=\"true\"/>\n";
            }
            s += "    <Note>Dogleg left &lt;careful&gt;</Note>\n  </Hole>\n";
        }
        s += "</Course>\n";
        return s;
    }();
    return text;
}

void BM_XmlParse_Zel(benchmark::State& state)
{
    // The copy into the engine's string is made here, outside the timing.
    const Zek::CStrL text(XmlSource().c_str());
    Zek::CXmlDocument doc;
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.Parse(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.Length());
}
BENCHMARK(BM_XmlParse_Zel)->Unit(benchmark::kMillisecond);

void BM_XmlParse_Pugixml(benchmark::State& state)
{
    const std::string& text = XmlSource();
    // One document serves every iteration, so freeing the previous tree is timed as well.
    // load_buffer parses a private copy and leaves the shared source intact; that copy counts too.
    pugi::xml_document doc;
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.load_buffer(text.data(), text.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_XmlParse_Pugixml)->Unit(benchmark::kMillisecond);

void BM_XmlParse_Tinyxml2(benchmark::State& state)
{
    const std::string& text = XmlSource();
    // Parse also clears the former tree and copies the text first, so the work matches the pugixml
    // case.
    tinyxml2::XMLDocument doc;
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.Parse(text.data(), text.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_XmlParse_Tinyxml2)->Unit(benchmark::kMillisecond);

void BM_XmlWrite_Zel(benchmark::State& state)
{
    Zek::CXmlDocument doc;
    doc.Parse(Zek::CStrL(XmlSource().c_str()));
    // The writers format differently, so each rate is taken from the bytes that writer really
    // produced, not from the source's size.
    int64_t bytes = 0;
    for (auto _ : state)
    {
        Zek::CStrL out;
        doc.ToString(out);
        bytes += out.Length();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_XmlWrite_Zel)->Unit(benchmark::kMillisecond);

// pugixml hands its output over in chunks, which are joined here in the order they come.
struct StringWriter : pugi::xml_writer
{
    std::string text;
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

void BM_XmlWrite_Pugixml(benchmark::State& state)
{
    pugi::xml_document doc;
    doc.load_buffer(XmlSource().data(), XmlSource().size());
    int64_t bytes = 0;
    for (auto _ : state)
    {
        StringWriter writer;
        // Without the no-declaration flag, save would add an XML declaration of its own, as the
        // default parse keeps none from the source.
        doc.save(writer, "  ", pugi::format_indent | pugi::format_no_declaration);
        bytes += static_cast<int64_t>(writer.text.size());
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_XmlWrite_Pugixml)->Unit(benchmark::kMillisecond);

void BM_XmlWrite_Tinyxml2(benchmark::State& state)
{
    tinyxml2::XMLDocument doc;
    doc.Parse(XmlSource().data(), XmlSource().size());
    int64_t bytes = 0;
    for (auto _ : state)
    {
        tinyxml2::XMLPrinter printer;
        doc.Print(&printer);
        // CStrSize counts the terminating null, so each document adds one byte more than its text.
        bytes += printer.CStrSize();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_XmlWrite_Tinyxml2)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------------
// Archives: 1,000 files of 1 to 16 KB of terrain-like data, in one packed archive, one stored archive
// and loose in a folder. Each case works in its own folder so the loose files are found only there.

constexpr int kEntries = 1000;

// Entry 257 is "zone2/tile257.raw"; 1,000 entries fill zone0 to zone9 with 100 each. The fixture
// and the reader both take names from here, so they cannot drift apart.
std::string EntryName(int i)
{
    return "zone" + std::to_string(i / 100) + "/tile" + std::to_string(i) + ".raw";
}

struct ArchiveFixture
{
    ScratchDir scratch{"zel_filesbench_"};
    // Must stay declared after scratch: members are initialized in declaration order, and this one
    // reads scratch's path.
    std::string root = scratch.Path();
    ArchiveFixture()
    {
        std::mt19937 rng(3);
        std::vector<QpkTestEntry> packed, stored;
        for (int i = 0; i < kEntries; ++i)
        {
            // Sizes run from 1024 to 16383 bytes; the reader's buffer relies on that upper bound.
            std::string data(1024 + rng() % (15 * 1024), '\0');
            uint16_t height = static_cast<uint16_t>(rng());
            // Writes 16-bit heights, low byte first. With an odd size the last byte stays zero:
            // for 1025 bytes the last pair is 1022 and 1023.
            for (size_t k = 0; k + 1 < data.size(); k += 2)
            {
                // Each height moves by -3 to 3 from the one before, wrapping at 16 bits (1 - 3
                // gives 65534). Such small steps leave the packer something to compress, which
                // pure noise would not.
                height = static_cast<uint16_t>(height + static_cast<int>(rng() % 7) - 3);
                data[k] = static_cast<char>(height);
                data[k + 1] = static_cast<char>(height >> 8);
            }
            // Both archives get the same names and bytes; only the flag differs, so the two cases
            // differ in packing alone.
            packed.push_back({EntryName(i), data, true});
            stored.push_back({EntryName(i), data, false});
            const std::string loose = root + "/loose/" + EntryName(i);
            Zek::SaveFile(loose.c_str(), data.data(), static_cast<int>(data.size()));
        }
        CreateFolders((root + "/packed/").c_str());
        CreateFolders((root + "/stored/").c_str());
        WriteBytes((root + "/packed/course.qpk").c_str(), BuildQpk(packed));
        WriteBytes((root + "/stored/course.qpk").c_str(), BuildQpk(stored));
    }
};

ArchiveFixture& Archives()
{
    // The first archive case to run builds all three sets; the scratch folder lives until the
    // program ends.
    static ArchiveFixture fixture;
    return fixture;
}

// Opens and reads whole random entries from the current folder and its search paths.
void ReadRandomEntries(benchmark::State& state, const std::string& folder, const char* searchPath)
{
    const std::string previous = GetCurrentFolder().GetBuffer();
    // The current folder belongs to the whole process, so the old one is kept and restored at the
    // end. Going on in the wrong folder would make the figures meaningless, hence the abort.
    if (chdir((Archives().root + "/" + folder).c_str()) != 0)
        abort();
    // The archive's name is relative and the same in both folders, so it is added only after the
    // folder has changed.
    if (searchPath)
        Zek::AddSearchPath(searchPath);
    // Built ahead so that making the text is not timed.
    std::vector<std::string> names;
    for (int i = 0; i < kEntries; ++i)
        names.push_back(EntryName(i));
    // The fixed seed makes every run, in each of the three layouts, ask for entries in the same
    // order.
    std::mt19937 rng(11);
    // 16400 bytes, above the largest entry of 16383. The read below asks for the file's full size
    // without a limit, so larger entries need a larger buffer.
    std::vector<char> buffer(16 * 1024 + 16);
    int64_t bytes = 0;
    for (auto _ : state)
    {
        Zek::CFile file;
        if (!file.Open(names[rng() % kEntries].c_str(), Zek::FILE_READ))
            abort();
        bytes += file.Read(buffer.data(), file.GetSize());
    }
    state.SetBytesProcessed(bytes);
    // Taken off again so that a later case does not find its entries through this archive.
    if (searchPath)
        Zek::RemoveSearchPath(searchPath);
    if (chdir(previous.c_str()) != 0)
        abort();
}

void BM_RandomRead_Loose(benchmark::State& state)
{
    ReadRandomEntries(state, "loose", nullptr);
}
BENCHMARK(BM_RandomRead_Loose)->Unit(benchmark::kMicrosecond);

void BM_RandomRead_QpkPacked(benchmark::State& state)
{
    ReadRandomEntries(state, "packed", "course.qpk");
}
BENCHMARK(BM_RandomRead_QpkPacked)->Unit(benchmark::kMicrosecond);

void BM_RandomRead_QpkStored(benchmark::State& state)
{
    ReadRandomEntries(state, "stored", "course.qpk");
}
BENCHMARK(BM_RandomRead_QpkStored)->Unit(benchmark::kMicrosecond);

}  // namespace
