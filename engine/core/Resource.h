#pragma once
// Base of every shareable resource: an atomic reference count and a name. The resource factory hands
// resources out with one more reference and destroys them at the last release; the count only changes
// through the operations below.

#include "engine/core/Str.h"

#include <atomic>
#include <cstdint>

class Resource
{
public:
    Resource() = default;
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    void AddRef() { mRefCount.fetch_add(1); }
    int32_t GetRefCount() const { return mRefCount.load(); }
    // Subtracts 1 and returns the new count.
    int32_t DecRef() { return mRefCount.fetch_sub(1) - 1; }
    bool IsZeroAfterDecRef() { return DecRef() == 0; }
    bool IsUnreferenced() const { return mRefCount.load() == 0; }

    const Zek::CStr& GetName() const { return mName; }
    void SetName(const char* name) { mName = name; }

protected:
    std::atomic<int32_t> mRefCount{0};
    Zek::CStr mName;
    Zek::CStr mSecondText;  // kept for the record layout; nothing reads it
};
