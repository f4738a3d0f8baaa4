// Console variables and commands.
//
// A console variable is a typed global object (string, float, bool or int) with a default in code, an
// optional range and a changed flag. Each registers its own name as a console command while it is
// constructed, usually during static initialisation, so typing the name in the console or in a file run by
// "execfile" shows or sets it. Plain commands (name, callback, required argument count) share the same
// registry, CCommandManager, which the console uses to execute, list and complete names.
//
// Names are not copied: they must outlive the registry (string literals). Values are never saved. Main
// thread only; nothing is locked.
#pragma once

#include <cstdint>

namespace Zek
{

// Bounds a value to [lo, hi]; a NaN stays NaN.
inline float Clamp(float value, float lo, float hi)
{
    return value < lo ? lo : (value > hi ? hi : value);
}
inline int Clamp(int value, int lo, int hi)
{
    return value < lo ? lo : (value > hi ? hi : value);
}

}  // namespace Zek

// Callback of a plain command: the argument texts and their count.
using CommandFn = void (*)(const char** args, int argCount);
// Callback of a command with user data (a console variable's own command): the user data first.
using CommandFnUser = void (*)(void* userData, const char** args, int argCount);

struct CommandEntry
{
    const char* name;  // not copied
    union
    {
        CommandFn plain;  // used when userData is null
        CommandFnUser withUserData;
    } callback;
    CommandEntry* next;  // next entry of the same bucket, in strcmp order
    int32_t argCount;    // arguments needed at least; -1 accepts any number
    void* userData;      // null for plain commands; the CConsoleVar for a variable's command

    void* GetUserData() const { return userData; }
};

// Storage of the command entries: chunks of entries handed out in order and freed all at once.
class CommandNodePool
{
public:
    explicit CommandNodePool(int32_t chunkSize);  // 8 when chunkSize <= 0
    ~CommandNodePool() { Clear(); }
    CommandNodePool(const CommandNodePool&) = delete;
    CommandNodePool& operator=(const CommandNodePool&) = delete;

    CommandEntry* Alloc();
    void Clear();
    int32_t Count() const { return mCount; }

private:
    struct Chunk
    {
        int32_t capacity;
        int32_t used;
        CommandEntry* entries;
        Chunk* next;
    };
    void AddChunk();

    int32_t mChunkSize;
    int32_t mCount = 0;
    Chunk* mFirst = nullptr;
    Chunk* mCurrent = nullptr;
};

// The registry of console commands: 256 buckets by the ASCII-lowered first byte of the name, each sorted
// in strcmp order. Commands cannot be unregistered.
class CCommandManager
{
public:
    // The registry, created on first use. After Destroy: null, with the warning "Tried to access
    // CCommandManager after it has been deleted" on every call.
    static CCommandManager* Get();
    // Deletes the registry for good (engine shutdown).
    static void Destroy();

    // Adds a command. A null name, a null callback or more than 8 required arguments is refused silently;
    // a name equal, ignoring ASCII case, to its predecessor in the sorted bucket is refused with the warning
    // "Trying to add the command '%s' twice". The plain form takes no user data and the user-data form
    // needs some (a mismatch is refused), since the callback's form follows from the user data.
    bool AddCommand(const char* name, CommandFn callback, void* userData, int argCount);
    bool AddCommand(const char* name, CommandFnUser callback, void* userData, int argCount);

    // Calls the entry's callback, with its user data first when it has some.
    void Execute(const CommandEntry* entry, const char** args, int argCount);

    CommandEntry* GetBucket(const char* name) const;  // null for a null name
    CommandEntry* GetBucketByIndex(int index) const;  // null outside 0..255

private:
    CCommandManager();
    ~CCommandManager();
    bool Add(const char* name, void* userData, int argCount, CommandFn plain, CommandFnUser withUserData);

    CommandEntry* mBuckets[256];
    CommandNodePool mPool;
};

// Registers a plain command; false only when the registry is gone (a refused entry still gives true).
bool RegisterCommand(const char* name, CommandFn callback, int argCount);

class CConsoleVar
{
public:
    enum Type : uint8_t
    {
        TYPE_STRING = 0,
        TYPE_FLOAT = 1,
        TYPE_BOOL = 2,
        TYPE_INT = 3
    };

    // Each constructor stores the default through the matching setter (clamped when min <= max) and
    // registers the name as a command; min > max means no range.
    CConsoleVar(const char* name, const char* defaultText);
    CConsoleVar(const char* name, float defaultValue, float min, float max);
    CConsoleVar(const char* name, int defaultValue, int min, int max, bool changed = false);
    CConsoleVar(const char* name, bool defaultValue, bool changed = false);
    ~CConsoleVar();
    CConsoleVar(const CConsoleVar&) = delete;
    CConsoleVar& operator=(const CConsoleVar&) = delete;

    // Adds the variable's own command (any argument count); nothing when the registry is gone.
    void RegisterAsCommand(const char* name);
    // The variable's command: sets the value from the first argument; without one it does nothing.
    static void OnCommand(void* variable, const char** args, int argCount);

    // Parses by type: string as is, float with atof, bool as atoi != 0, int with atoi. Null does nothing.
    void SetFromText(const char* text);

    // Every setter sets the changed flag. SetFloat and SetBool store without a type test except that a
    // string variable keeps its text; SetInt converts for float variables and leaves string and bool
    // variables as they are.
    void SetString(const char* text);  // a variable of another type keeps its value
    void SetFloat(float value);
    void SetFloatValue(float value) { SetFloat(value); }
    void SetInt(int value);
    void SetIntValue(int value) { SetInt(value); }
    void SetBool(bool value);

    // The getters read the value without a type test: use the one matching the variable's type.
    const char* GetString() const { return mValue.text; }
    float GetFloat() const { return mValue.f; }
    float GetFloatValue() const { return mValue.f; }
    int GetInt() const { return mValue.i; }
    int GetIntValue() const { return mValue.i; }
    bool GetBool() const { return mValue.i != 0; }
    bool IsOn() const { return mValue.i != 0; }
    bool EqualsBool(bool b) const { return b == GetBool(); }
    bool EqualsInt(int n) const { return mValue.i == n; }
    bool AtLeast(int n) const { return mValue.i >= n; }
    bool IsAbove(int n) const { return mValue.i > n; }

    uint8_t GetType() const { return mType; }
    float GetMin() const { return mMin; }
    float GetMax() const { return mMax; }

    // Returns the changed flag and clears it.
    bool CheckChanged()
    {
        bool changed = mChanged;
        mChanged = false;
        return changed;
    }
    void ClearChanged() { mChanged = false; }

private:
    bool HasRange() const { return !(mMin > mMax); }

    float mMin;
    float mMax;
    uint8_t mType;
    bool mChanged = false;
    union
    {
        char* text;  // owned copy (strdup)
        float f;
        int i;
        uint64_t raw;
    } mValue{};
};
