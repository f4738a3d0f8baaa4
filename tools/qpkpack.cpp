// qpkpack: packs every file below a folder into a ".qpk" archive.
//
//   qpkpack <folder> <archive.qpk> [--store]
//
// Entry names are the paths below the folder with '/' between folders, in sorted order, so the same
// folder always gives the same archive. Each file is packed as one LZ4 block unless that does not make
// it smaller (or --store is given); then it is stored as is. Hidden files are left out.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <lz4hc.h>

#include "engine/core/File.h"
#include "engine/core/Platform.h"
#include "engine/core/Qpk.h"

namespace
{

struct Item
{
    std::string name;
    std::vector<char> stored;  // the bytes written into the archive
    uint32_t unpackedSize = 0;
};

void CollectFiles(const std::string& root, const std::string& relative, std::vector<std::string>& names)
{
    const std::string folder = relative.empty() ? root : root + "/" + relative;
    Zek::TArray<Zek::CStrL> files;
    Zek::TArray<Zek::CStrL> folders;
    FindFiles(folder.c_str(), "*", false, &files, &folders, 0);
    const std::string prefix = relative.empty() ? std::string() : relative + "/";
    for (const Zek::CStrL& f : files)
        names.push_back(prefix + f.GetBuffer());
    for (const Zek::CStrL& d : folders)
        CollectFiles(root, prefix + d.GetBuffer(), names);
}

bool ReadWhole(const std::string& path, std::vector<char>& out)
{
    int size = 0;
    // An archive's entries are counted in ints: any file that fits one is packed.
    char* data = Zek::LoadFile(path.c_str(), &size, Zek::FILE_STORAGE_NEW, Zek::FILE_KIND_TO_PACK);
    if (!data)
        return false;
    out.assign(data, data + size);
    delete[] data;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4 || (argc == 4 && strcmp(argv[3], "--store") != 0))
    {
        fprintf(stderr, "usage: qpkpack <folder> <archive.qpk> [--store]\n");
        return 2;
    }
    std::string root = argv[1];
    while (root.size() > 1 && (root.back() == '/' || root.back() == '\\'))
        root.pop_back();
    const bool storeOnly = argc == 4;

    std::vector<std::string> names;
    CollectFiles(root, "", names);
    std::sort(names.begin(), names.end());

    // The game refuses a directory past its caps: such an archive is not written.
    int64_t nameBytes = 0;
    for (const std::string& name : names)
        nameBytes += static_cast<int64_t>(name.size()) + 1;
    if (names.size() > Zek::kQpkMaxEntries || nameBytes > Zek::kQpkMaxNameBytes)
    {
        fprintf(stderr, "qpkpack: %zu files whose names take %lld bytes: an archive holds at most %u, whose names "
                        "take at most %lld\n",
                names.size(), static_cast<long long>(nameBytes), Zek::kQpkMaxEntries,
                static_cast<long long>(Zek::kQpkMaxNameBytes));
        return 1;
    }

    std::vector<Item> items;
    uint64_t end = Zek::kQpkHeaderSize + static_cast<uint64_t>(names.size()) * Zek::kQpkRecordSize;
    for (const std::string& name : names)
    {
        if (name.size() >= static_cast<size_t>(Zek::kQpkNameSize))
        {
            fprintf(stderr, "qpkpack: name longer than %d characters: %s\n", Zek::kQpkNameSize - 1, name.c_str());
            return 1;
        }
        Item item;
        item.name = name;
        if (!ReadWhole(root + "/" + name, item.stored))
        {
            fprintf(stderr, "qpkpack: cannot read %s/%s\n", root.c_str(), name.c_str());
            return 1;
        }
        item.unpackedSize = static_cast<uint32_t>(item.stored.size());
        if (!storeOnly && !item.stored.empty())
        {
            std::vector<char> block(static_cast<size_t>(LZ4_compressBound(static_cast<int>(item.stored.size()))));
            const int n = LZ4_compress_HC(item.stored.data(), block.data(), static_cast<int>(item.stored.size()),
                                          static_cast<int>(block.size()), LZ4HC_CLEVEL_DEFAULT);
            // An entry whose stored size equals its size reads as stored, so only a smaller block is kept.
            if (n > 0 && static_cast<uint32_t>(n) < item.unpackedSize)
            {
                block.resize(static_cast<size_t>(n));
                item.stored.swap(block);
            }
        }
        end += item.stored.size();
        items.push_back(std::move(item));
    }
    if (end > 0x7FFFFFFFu)
    {
        fprintf(stderr, "qpkpack: an archive must stay below 2 GiB\n");
        return 1;
    }

    std::vector<uint8_t> directory(Zek::kQpkHeaderSize + items.size() * Zek::kQpkRecordSize);
    const Zek::QpkHeader header{{'Q', 'P', 'K', 0}, Zek::kQpkVersion, static_cast<uint32_t>(items.size()), {0, 0}};
    Zek::Qpk_WriteHeader(directory.data(), header);
    uint32_t offset = static_cast<uint32_t>(directory.size());
    for (size_t i = 0; i < items.size(); ++i)
    {
        Zek::QpkDirEntry record{};
        memcpy(record.name, items[i].name.c_str(), items[i].name.size() + 1);
        record.entry.dataOffset = offset;
        record.entry.unpackedSize = items[i].unpackedSize;
        record.entry.packedSize = static_cast<uint32_t>(items[i].stored.size());
        Zek::Qpk_WriteRecord(directory.data() + Zek::kQpkHeaderSize + i * Zek::kQpkRecordSize, record);
        offset += record.entry.packedSize;
    }

    FILE* out = fopen(argv[2], "wb");
    if (!out)
    {
        fprintf(stderr, "qpkpack: cannot create %s\n", argv[2]);
        return 1;
    }
    bool ok = fwrite(directory.data(), 1, directory.size(), out) == directory.size();
    for (const Item& item : items)
        ok = ok && fwrite(item.stored.data(), 1, item.stored.size(), out) == item.stored.size();
    ok = fclose(out) == 0 && ok;
    if (!ok)
    {
        fprintf(stderr, "qpkpack: cannot write %s\n", argv[2]);
        remove(argv[2]);
        return 1;
    }
    printf("qpkpack: %zu entries, %u bytes\n", items.size(), offset);
    return 0;
}
