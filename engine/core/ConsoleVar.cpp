/*
 * Runs the console's name registry and the typed variables that plug into it. A variable's
 * constructor stores its default, then adds an entry with OnCommand as callback and itself as user
 * data. Executing that entry leads through OnCommand and SetFromText to the setter for the
 * variable's type, which clamps numbers where a range applies and raises the changed flag. Entries
 * live in pool chunks and are linked into sorted buckets, so both the pool and the registry must
 * outlast any pointer to an entry.
 */
#include "engine/core/ConsoleVar.h"

#include "engine/core/Log.h"
#include "engine/core/StrUtils.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace
{

// Zero-initialised before any dynamic initialiser runs, so variables constructed during static
// initialisation in any order find the registry state consistent.
CCommandManager* gCommandManager = nullptr;
// Tells a registry that was destroyed from one not created yet, as the pointer is null in both
// cases.
bool gCommandManagerDeleted = false;

constexpr int kMaxCommandArgs = 8;
constexpr int kCommandChunkSize = 128;

// An int variable keeps its bounds as floats; bring them back without overflowing for bounds near the
// ends of the int range.
int BoundToInt(float bound)
{
    // The float nearest to 2147483647 is 2147483648, one past the int range, so casting such a
    // bound would be undefined. The comparison catches it and returns the largest int instead.
    if (bound >= 2147483647.0f)
        return 2147483647;
    if (bound <= -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<int>(bound);
}

}  // namespace

// ---- CommandNodePool ----

CommandNodePool::CommandNodePool(int32_t chunkSize) : mChunkSize(chunkSize > 0 ? chunkSize : 8) {}

// Links the new chunk behind the current one and makes it current; the first chunk also becomes
// the start of the list that Clear walks.
void CommandNodePool::AddChunk()
{
    Chunk* chunk = new Chunk;
    chunk->capacity = mChunkSize;
    chunk->used = 0;
    chunk->entries = new CommandEntry[mChunkSize];
    chunk->next = nullptr;
    if (mCurrent)
    {
        chunk->next = mCurrent->next;
        mCurrent->next = chunk;
    }
    else
    {
        mFirst = chunk;
    }
    mCurrent = chunk;
}

// Entries never move, because a full chunk is followed by another instead of being enlarged: with
// 128 per chunk, the 129th call starts a second one. The returned fields are not set, so the
// caller must fill them all.
CommandEntry* CommandNodePool::Alloc()
{
    if (!mCurrent || mCurrent->used >= mCurrent->capacity)
    {
        if (mCurrent && mCurrent->next)
            mCurrent = mCurrent->next;
        else
            AddChunk();
    }
    ++mCount;
    return &mCurrent->entries[mCurrent->used++];
}

// Frees every chunk, which invalidates all entries handed out so far; bucket heads that point at
// them must not be followed afterwards.
void CommandNodePool::Clear()
{
    Chunk* chunk = mFirst;
    while (chunk)
    {
        Chunk* next = chunk->next;
        delete[] chunk->entries;
        delete chunk;
        chunk = next;
    }
    mFirst = nullptr;
    mCurrent = nullptr;
    mCount = 0;
}

// ---- CCommandManager ----

CCommandManager::CCommandManager() : mBuckets{}, mPool(kCommandChunkSize) {}

CCommandManager::~CCommandManager()
{
    for (CommandEntry*& head : mBuckets)
        head = nullptr;
    mPool.Clear();
}

CCommandManager* CCommandManager::Get()
{
    if (gCommandManagerDeleted)
    {
        gLog.Warning("Tried to access CCommandManager after it has been deleted");
        return nullptr;
    }
    if (!gCommandManager)
        gCommandManager = new CCommandManager;
    return gCommandManager;
}

// The flag stays set, so later Get calls return null instead of quietly building a new, empty
// registry.
void CCommandManager::Destroy()
{
    delete gCommandManager;
    gCommandManager = nullptr;
    gCommandManagerDeleted = true;
}

bool CCommandManager::AddCommand(const char* name, CommandFn callback, void* userData, int argCount)
{
    if (userData)
        return false;
    return Add(name, nullptr, argCount, callback, nullptr);
}

bool CCommandManager::AddCommand(const char* name, CommandFnUser callback, void* userData, int argCount)
{
    if (!userData)
        return false;
    return Add(name, userData, argCount, nullptr, callback);
}

bool CCommandManager::Add(const char* name, void* userData, int argCount, CommandFn plain, CommandFnUser withUserData)
{
    if (!name || (!plain && !withUserData) || argCount > kMaxCommandArgs)
        return false;

    // The cast to unsigned char keeps bytes above 127 from becoming negative indexes where char is
    // signed.
    CommandEntry** link = &mBuckets[static_cast<unsigned char>(Zek::ToLowerAscii(name[0]))];
    CommandEntry* predecessor = nullptr;
    // Since link addresses the pointer to be rewritten, inserting at the head needs no special
    // case. With "sound" and "stop" in the bucket, "speed" passes "sound", halts at "stop" and
    // goes between them. An equal name is passed as well, so an exact duplicate ends up as
    // predecessor and is refused below.
    while (*link && std::strcmp(name, (*link)->name) >= 0)
    {
        predecessor = *link;
        link = &(*link)->next;
    }
    // Only the neighbour before the new name is compared: a twin differing in case sorts next to it
    // unless another name falls in between.
    if (predecessor && strcasecmp(predecessor->name, name) == 0)
    {
        gLog.Warning("Trying to add the command '%s' twice\n", name);
        return false;
    }

    CommandEntry* entry = mPool.Alloc();
    entry->name = name;
    if (withUserData)
        entry->callback.withUserData = withUserData;
    else
        entry->callback.plain = plain;
    entry->argCount = argCount;
    entry->userData = userData;
    entry->next = *link;
    *link = entry;
    return true;
}

// The entry's required argument count is not checked here; callers that rely on it must compare it
// themselves.
void CCommandManager::Execute(const CommandEntry* entry, const char** args, int argCount)
{
    if (!entry)
        return;
    // User data decides which union member is live; the AddCommand overloads keep the two in step.
    if (entry->userData)
        entry->callback.withUserData(entry->userData, args, argCount);
    else
        entry->callback.plain(args, argCount);
}

// Returns the head of a whole bucket, not a match: its names share only the lowered first byte, so
// the caller still has to compare them along next.
CommandEntry* CCommandManager::GetBucket(const char* name) const
{
    if (!name)
        return nullptr;
    return mBuckets[static_cast<unsigned char>(Zek::ToLowerAscii(name[0]))];
}

CommandEntry* CCommandManager::GetBucketByIndex(int index) const
{
    // As unsigned, a negative index becomes a huge value, so one comparison rejects both ends.
    if (static_cast<unsigned>(index) >= 256)
        return nullptr;
    return mBuckets[index];
}

bool RegisterCommand(const char* name, CommandFn callback, int argCount)
{
    CCommandManager* manager = CCommandManager::Get();
    if (!manager)
        return false;
    manager->AddCommand(name, callback, nullptr, argCount);
    return true;
}

// ---- CConsoleVar ----

CConsoleVar::CConsoleVar(const char* name, const char* defaultText) : mMin(1.0f), mMax(-1.0f), mType(TYPE_STRING)
{
    // The setter depends on mType, already set by the initialiser list, and on the zeroed value
    // slot, which makes its first free a harmless free of null.
    SetString(defaultText);
    RegisterAsCommand(name);
    // Cleared last because the setter raised the flag; storing the default does not count as a
    // change.
    mChanged = false;
}

CConsoleVar::CConsoleVar(const char* name, float defaultValue, float min, float max)
    : mMin(min), mMax(max), mType(TYPE_FLOAT)
{
    SetFloat(defaultValue);
    RegisterAsCommand(name);
    mChanged = false;
}

CConsoleVar::CConsoleVar(const char* name, int defaultValue, int min, int max, bool changed)
    : mMin(static_cast<float>(min)), mMax(static_cast<float>(max)), mType(TYPE_INT)
{
    SetInt(defaultValue);
    RegisterAsCommand(name);
    mChanged = changed;
}

CConsoleVar::CConsoleVar(const char* name, bool defaultValue, bool changed) : mMin(1.0f), mMax(-1.0f), mType(TYPE_BOOL)
{
    SetBool(defaultValue);
    RegisterAsCommand(name);
    mChanged = changed;
}

CConsoleVar::~CConsoleVar()
{
    if (mType == TYPE_STRING)
        std::free(mValue.text);
}

void CConsoleVar::RegisterAsCommand(const char* name)
{
    CCommandManager* manager = CCommandManager::Get();
    if (manager)
        manager->AddCommand(name, &CConsoleVar::OnCommand, this, -1);
}

void CConsoleVar::OnCommand(void* variable, const char** args, int argCount)
{
    if (argCount > 0 && args)
        static_cast<CConsoleVar*>(variable)->SetFromText(args[0]);
}

// Text that is not a number counts as 0, before clamping, and trailing characters are ignored:
// "12abc" gives 12 for an int variable, while "true" turns a bool variable off.
void CConsoleVar::SetFromText(const char* text)
{
    if (!text)
        return;
    switch (mType)
    {
    case TYPE_STRING:
        SetString(text);
        break;
    case TYPE_FLOAT:
        SetFloat(static_cast<float>(std::atof(text)));
        break;
    case TYPE_BOOL:
        SetBool(std::atoi(text) != 0);
        break;
    case TYPE_INT:
        SetInt(std::atoi(text));
        break;
    default:
        break;
    }
}

void CConsoleVar::SetString(const char* text)
{
    // The value slot of other types holds no pointer to free; a null text is kept as empty text, so
    // GetString never hands out null.
    mChanged = true;
    if (mType != TYPE_STRING)
        return;
    // Copied before the old text is freed, so passing the variable's own GetString result works.
    char* copy = strdup(text ? text : "");
    std::free(mValue.text);
    mValue.text = copy;
}

void CConsoleVar::SetFloat(float value)
{
    mChanged = true;
    // A string variable's slot holds its owned text: writing a number over it would lose the text and
    // make the destructor free a made-up pointer.
    if (mType == TYPE_STRING)
        return;
    // With a range of 0 to 1, a value of 1.5 is stored as 1; with min above max it is stored
    // unchanged.
    mValue.f = HasRange() ? Zek::Clamp(value, mMin, mMax) : value;
}

void CConsoleVar::SetInt(int value)
{
    mChanged = true;
    if (mType == TYPE_FLOAT)
    {
        // Converted so that the slot holds a float for GetFloat; storing the int's bits would read
        // back as an unrelated number.
        float f = static_cast<float>(value);
        mValue.f = HasRange() ? Zek::Clamp(f, mMin, mMax) : f;
    }
    else if (mType == TYPE_INT)
    {
        mValue.i = HasRange() ? Zek::Clamp(value, BoundToInt(mMin), BoundToInt(mMax)) : value;
    }
}

void CConsoleVar::SetBool(bool value)
{
    mChanged = true;
    if (mType == TYPE_STRING)  // see SetFloat
        return;
    mValue.i = value ? 1 : 0;
}
