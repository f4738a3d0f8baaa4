#pragma once
// Atoms: interned, reference-counted texts.
//
// Every distinct text is stored once in the global atom table and each `CAtom` handle points at the
// shared node of its text, so records that carry many repeated names (material property names, texture
// slot names, animated model names) hold one pointer each. Two atoms hold the same text exactly when
// they point at the same node, so atoms compare by pointer. The empty text is one shared node outside
// the table that is never counted or freed: a default atom costs nothing.
//
// Main thread only; the table is not locked.

#include "engine/core/Str.h"

#include <cstdint>

struct AtomNode
{
    uint32_t hash;       // HashString of the text, seed 0
    AtomNode* next;      // next node of the same bucket
    AtomNode* previous;  // previous node of the same bucket, null for the first
    int32_t references;  // handles that point at the node
    Zek::CStr text;
};

const int ATOM_TABLE_SIZE = 4096;  // the bucket of a node is its hash AND 0xFFF

// Bucket heads, null when empty; each bucket is a doubly linked list with new nodes at the head.
extern AtomNode* gAtomTable[ATOM_TABLE_SIZE];

// The node of the bucket of hash whose hash and text (case-sensitive) match, or null.
AtomNode* FindAtom(uint32_t hash, const char* text);

namespace Zek
{

class CAtom
{
public:
    CAtom();  // the empty atom
    explicit CAtom(const char* text);
    explicit CAtom(const CStringBase& text);
    CAtom(const CAtom& other);  // shares the node and counts the new handle
    ~CAtom() { Release(); }

    // Points at the node of the text, making it when the text is new; a null or empty text gives the
    // empty atom. Does not release what the handle held: callers are constructors and code right after
    // Release.
    void Intern(const char* text);
    // Release, then Intern.
    void Assign(const char* text);
    void Assign(const CStringBase& text);
    // Shares the other node (released own node, counted new one); the same node changes nothing.
    CAtom& operator=(const CAtom& other);
    // Drops this handle's count; the last handle unlinks and frees the node. Afterwards the handle
    // points at the empty atom.
    void Release();

    const char* GetText() const;  // empty for the empty atom

    bool operator==(const CAtom& other) const { return mNode == other.mNode; }
    bool operator!=(const CAtom& other) const { return mNode != other.mNode; }

private:
    AtomNode* mNode;
};

}  // namespace Zek
