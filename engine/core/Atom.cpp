#include "Atom.h"

#include "StrUtils.h"

AtomNode* gAtomTable[ATOM_TABLE_SIZE];

namespace
{

const uint32_t ATOM_BUCKET_MASK = ATOM_TABLE_SIZE - 1;

// The shared node of the empty text. Handles only compare its address (never its text or count), so
// atoms made during static initialisation of other files may point at it before it is constructed.
AtomNode sEmptyAtom;

} // namespace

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

CAtom::CAtom() : m_node(&sEmptyAtom)
{
}

CAtom::CAtom(const char* text) : m_node(&sEmptyAtom)
{
    Intern(text);
}

CAtom::CAtom(const CStringBase& text) : m_node(&sEmptyAtom)
{
    Intern(text.GetBuffer());
}

CAtom::CAtom(const CAtom& other) : m_node(other.m_node)
{
    if (m_node != &sEmptyAtom)
        ++m_node->references;
}

void CAtom::Intern(const char* text)
{
    if (!text || !*text)
    {
        m_node = &sEmptyAtom;
        return;
    }
    const uint32_t hash = HashString(text, 0);
    if (AtomNode* node = FindAtom(hash, text))
    {
        ++node->references;
        m_node = node;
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
    m_node = node;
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
    if (m_node == other.m_node)
        return *this;
    Release();
    m_node = other.m_node;
    if (m_node != &sEmptyAtom)
        ++m_node->references;
    return *this;
}

void CAtom::Release()
{
    if (m_node == &sEmptyAtom)
        return;
    AtomNode* node = m_node;
    m_node = &sEmptyAtom;
    if (--node->references > 0)
        return;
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
    return m_node == &sEmptyAtom ? "" : m_node->text.GetBuffer();
}

} // namespace Zek
