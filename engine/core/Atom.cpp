/*
 * Keeps a hash table of unique texts and the counted handles that share them. Intern hashes the
 * text, has FindAtom search the one bucket chosen by the low hash bits, and either counts the node
 * found or links a new one. Release goes the other way and unlinks the node when its count reaches
 * zero. Assign and operator= release first, because overwriting the pointer would lose the old
 * count.
 */
#include "engine/core/Atom.h"

#include "engine/core/StrUtils.h"

AtomNode* gAtomTable[ATOM_TABLE_SIZE];

namespace
{

// Masking reaches every bucket only because the table size is a power of two: hash 0x12345678
// gives bucket 0x678.
const uint32_t ATOM_BUCKET_MASK = ATOM_TABLE_SIZE - 1;

// The shared node of the empty text. Handles only compare its address (never its text or count), so
// atoms made during static initialisation of other files may point at it before it is constructed.
AtomNode sEmptyAtom;

}  // namespace

AtomNode* FindAtom(uint32_t hash, const char* text)
{
    for (AtomNode* node = gAtomTable[hash & ATOM_BUCKET_MASK]; node; node = node->next)
    {
        if (node->hash == hash && node->text == text)
            return node;
    }
    return nullptr;
}

namespace Zek
{

CAtom::CAtom() : mNode(&sEmptyAtom) {}

CAtom::CAtom(const char* text) : mNode(&sEmptyAtom)
{
    Intern(text);
}

CAtom::CAtom(const CStringBase& text) : mNode(&sEmptyAtom)
{
    Intern(text.GetBuffer());
}

CAtom::CAtom(const CAtom& other) : mNode(other.mNode)
{
    if (mNode != &sEmptyAtom)
        ++mNode->references;
}

void CAtom::Intern(const char* text)
{
    if (!text || !*text)
    {
        mNode = &sEmptyAtom;
        return;
    }
    const uint32_t hash = HashString(text, 0);
    if (AtomNode* node = FindAtom(hash, text))
    {
        ++node->references;
        mNode = node;
        return;
    }
    AtomNode* node = new AtomNode;
    node->hash = hash;
    node->references = 1;
    node->text.Assign(text);
    node->previous = nullptr;
    AtomNode*& head = gAtomTable[hash & ATOM_BUCKET_MASK];
    node->next = head;
    if (head)
        head->previous = node;
    head = node;
    mNode = node;
}

void CAtom::Assign(const char* text)
{
    Release();
    Intern(text);
}

void CAtom::Assign(const CStringBase& text)
{
    Assign(text.GetBuffer());
}

CAtom& CAtom::operator=(const CAtom& other)
{
    // Without this test, assigning an atom to itself would release its node and then copy its own,
    // already emptied pointer.
    if (mNode == other.mNode)
        return *this;
    Release();
    mNode = other.mNode;
    if (mNode != &sEmptyAtom)
        ++mNode->references;
    return *this;
}

void CAtom::Release()
{
    if (mNode == &sEmptyAtom)
        return;
    AtomNode* node = mNode;
    // Emptied before the count drops, so a second Release, such as the destructor's, does nothing.
    mNode = &sEmptyAtom;
    if (--node->references > 0)
        return;
    // A null previous marks the head of the bucket, so the table entry itself has to move on.
    if (node->previous)
        node->previous->next = node->next;
    else
        gAtomTable[node->hash & ATOM_BUCKET_MASK] = node->next;
    if (node->next)
        node->next->previous = node->previous;
    delete node;
}

const char* CAtom::GetText() const
{
    return mNode == &sEmptyAtom ? "" : mNode->text.GetBuffer();
}

}  // namespace Zek
