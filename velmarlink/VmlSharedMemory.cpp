/*
 * Sets up one process's hold on the shared block and lets it go again. Opening asks the platform
 * layer for the object; a creator then fills it with a complete starting image, while an opener
 * only reads the header and compares it. The outcome is kept in the block's state, which decides
 * whether later code may write, only read, or do neither.
 */
#include "velmarlink/VmlSharedMemory.h"

#include <cstring>

namespace
{

// The creator's values: fields no export touches keep them for the companion program.
void WriteCreatorValues(VmlSharedMemory* shm)
{
    shm->version = VML_SHM_VERSION;
    shm->size = VML_SHM_SIZE;
    // Equal indices mean nothing is unread. From -1 the next index is (-1 + 32 + 1) % 32 = 0, so
    // the first message lands in slot 0.
    shm->ringReadIndex = -1;
    shm->ringWriteIndex = -1;
    for (int i = 0; i < 16; ++i)
    {
        shm->textSlots[i][0] = 0;
        shm->slotValues[i] = -1;
    }
    shm->reserved3634 = 0;
    shm->reserved3638 = 1;
    shm->reserved3764 = 10;
    shm->reserved3768 = 1;
    shm->teeState = 3;
    shm->reserved3792 = -1;
    std::memset(shm->reserved3796, 0xFF, sizeof(shm->reserved3796));
    shm->teeStateCopy = -1;
    shm->reserved3812 = -1;
    shm->magic = VML_SHM_MAGIC;
}

// Logs the first mismatch of the header; true when it matches.
bool CheckHeader(const VmlSharedMemory* shm)
{
    if (shm->version != VML_SHM_VERSION)
    {
        VmlPlatform_Log("ERROR: Shared memory buffer version mismatch, saw %d, expected %d\n",
                        static_cast<int>(shm->version), static_cast<int>(VML_SHM_VERSION));
        return false;
    }
    if (shm->size != VML_SHM_SIZE)
    {
        VmlPlatform_Log("ERROR: Shared memory buffer size mismatch, saw %d, expected %d\n", static_cast<int>(shm->size),
                        static_cast<int>(VML_SHM_SIZE));
        return false;
    }
    if (shm->magic != VML_SHM_MAGIC)
    {
        VmlPlatform_Log("ERROR: Shared memory buffer magic number mismatch, saw 0x%x, expected 0x%x\n", shm->magic,
                        VML_SHM_MAGIC);
        return false;
    }
    return true;
}

}  // namespace

// The block is reset without closing what it held, so a caller must close an open one first or its
// descriptor and shared lock stay held.
VmlBlockState VmlSharedMemory_Open(const std::string& name, VmlBlock* block)
{
    *block = VmlBlock{};
    long long foundSize = 0;
    VmlOpenResult result = VmlPlatform_OpenMapping(name, VML_SHM_SIZE, &block->mapping, &foundSize);
    switch (result)
    {
    case VmlOpenResult::Failed:
        return VmlBlockState::None;
    case VmlOpenResult::TooSmall:
        VmlPlatform_Log("ERROR: Shared memory buffer size mismatch, saw %d, expected %d\n", static_cast<int>(foundSize),
                        static_cast<int>(VML_SHM_SIZE));
        // The platform layer has already closed the object here, so this refused block has fd -1
        // and cannot even be read.
        block->state = VmlBlockState::Refused;
        return block->state;
    case VmlOpenResult::Created:
    case VmlOpenResult::Opened:
        break;
    }

    bool created = result == VmlOpenResult::Created;
    if (created)
    {
        // The image is built locally and written whole, so fields without a creator's value start
        // as zero.
        VmlSharedMemory fresh;
        std::memset(&fresh, 0, sizeof fresh);
        WriteCreatorValues(&fresh);
        if (VmlPlatform_Write(block->mapping, 0, &fresh, sizeof fresh, nullptr) != VmlAccess::Ok)
        {
            VmlPlatform_Log("velmarlink: cannot initialize %s\n", name.c_str());
            // Closing also removes the name when no other process holds the object, so a later
            // start creates it anew.
            VmlPlatform_CloseMapping(&block->mapping);
            return VmlBlockState::None;
        }
    }
    else
    {
        VmlSharedMemory header;
        std::memset(&header, 0, sizeof header);
        // The 8 bytes cover version and size, which lie side by side in the packed layout; magic
        // sits at the far end and needs its own read. A failed read is refused just like a
        // mismatch.
        bool read = VmlPlatform_Read(block->mapping, 0, &header.version, 8, nullptr) == VmlAccess::Ok &&
                    VmlPlatform_Read(block->mapping, offsetof(VmlSharedMemory, magic), &header.magic,
                                     sizeof header.magic, nullptr) == VmlAccess::Ok;
        if (!read)
            VmlPlatform_Log("velmarlink: cannot read the header of %s\n", name.c_str());
        if (!read || !CheckHeader(&header))
        {
            // A block of another layout is never written: our fields would corrupt it. It stays open only
            // for the exports that read.
            block->state = VmlBlockState::Refused;
            return block->state;
        }
    }

    block->state = VmlBlockState::Ready;
    VmlPlatform_Log("FileMapping version %d size %d magic 0x%x  Created %s\n", static_cast<int>(VML_SHM_VERSION),
                    static_cast<int>(VML_SHM_SIZE), VML_SHM_MAGIC, created ? "Yes" : "No");
    VmlPlatform_Log("wqrdll_init successful\n");
    return block->state;
}

// With no object open, closing the mapping does nothing, but the log lines still appear and the
// state still becomes None.
void VmlSharedMemory_Close(VmlBlock* block)
{
    VmlPlatform_Log("wqrdll_deinit()\n\n");
    VmlPlatform_CloseMapping(&block->mapping);
    block->state = VmlBlockState::None;
    VmlPlatform_Log("wqrdll_deinit Shutdown\n");
}
