#pragma once
// The system's own XML reader and writer. A document parses its own copy of the text in place: names
// and values point into that copy, entities are decoded in place and terminators written into it.
// Nodes, attributes and copied texts come from the document's arena (the first 64 KB inside the
// document object) and are never freed one by one: loading, parsing or clearing invalidates every
// node, attribute and text taken from the document before.
//
// Lookups: element names ignore ASCII case, attribute names are case-sensitive. Attribute names are not
// unique: adding never replaces, and lookups return the first attribute of a name.
//
// Writing: two spaces per level (levels past kXmlMaxIndentLevels as that one), LF line ends, attributes in
// order of addition with '"', '&', '\'', '<' and '>' escaped; no declaration, byte-order mark or final line
// feed.

#include <cstdint>

#include "engine/core/Color.h"
#include "engine/core/FileKind.h"
#include "engine/core/Str.h"
#include "engine/core/Vector.h"

namespace Zek
{

class CXmlDocument;
class CXmlNode;

// A NUL-terminated text inside the source copy or the arena.
struct XmlText
{
    char* text;
    int length;
};

enum XmlNodeKind
{
    XML_ELEMENT = 0,
    XML_COMMENT = 1,
    XML_TEXT = 2,
    XML_CDATA = 3,
};

// What the reader builds from one text at most. A text that would pass one of these is refused whole (the
// parse fails, as for a syntax error) and the document logs one line naming the file and the limit passed:
// the cost of a text is in what it makes the reader build, which its size in bytes does not bound (4-byte
// elements cost 80 bytes each). The defaults take every file of the game with a wide margin: the largest,
// the game screen's GUI document, holds 1,141 elements and 4,105 attributes, and the deepest nests 18
// levels. A reader that knows its files better sets its own limits on its document.
constexpr int kXmlMaxNodes = 500000;        // elements and text nodes
constexpr int kXmlMaxAttributes = 2000000;  // in the whole text
constexpr int kXmlMaxDepth = 128;           // nesting of elements
// The parser recurses once per level of nesting: no limit reaches past this one.
constexpr int kXmlDepthCeiling = 1024;
// The writer indents two spaces per level up to this level and no further, so that the text it writes
// stays within a fixed multiple of the tree whatever its depth.
constexpr int kXmlMaxIndentLevels = 32;

struct XmlLimits
{
    int maxNodes = kXmlMaxNodes;
    int maxAttributes = kXmlMaxAttributes;
    int maxDepth = kXmlMaxDepth;  // 1 to kXmlDepthCeiling
};

// Which limit refused the last text.
enum XmlLimitPassed
{
    XML_LIMIT_NONE = 0,
    XML_LIMIT_NODES,
    XML_LIMIT_ATTRIBUTES,
    XML_LIMIT_DEPTH,
    XML_LIMIT_BYTES,   // the file is larger than the cap LoadFile was given: not read
    XML_LIMIT_MEMORY,  // no memory was left for the text's copy or its tree
};

enum XmlParseFlags
{
    XML_DROP_COMMENTS = 0x01,
    XML_DROP_CDATA = 0x02,
};

class CXmlAttribute
{
public:
    const char* GetName() const { return name.text; }
    const char* GetValue() const { return value.text; }
    const CXmlAttribute* GetNext() const { return next; }

    XmlText name;
    XmlText value;
    CXmlAttribute* next;
};

class CXmlNode
{
public:
    // Structure.
    void AppendChild(CXmlNode* node);
    CXmlNode* AddElement(const char* name);
    CXmlNode* AddNode(int kind, const char* text);  // element, comment, text or CDATA
    int CountAttributes() const;
    int CountElements() const;
    CXmlNode* GetElement(int index);                // among element children; cached, so index order is linear
    CXmlNode* FindElement(const char* name) const;  // ignoring ASCII case
    CXmlNode* GetChild(int index) const;            // among children of any kind
    CXmlNode* GetFirstChild() const { return firstChild; }
    CXmlNode* GetNext() const { return next; }
    const char* GetName() const { return name.text; }  // an element's name, or another node's text
    int GetKind() const { return kind; }
    CXmlDocument* GetDocument() const { return document; }
    const CXmlAttribute* FindAttribute(const char* attributeName) const;  // case-sensitive
    const CXmlAttribute* FindAttribute(int index) const;
    const CXmlAttribute* GetFirstAttribute() const { return firstAttribute; }

    // Adders: each appends a new attribute with copies of the name and value text.
    CXmlAttribute* AddAttribute(const char* attributeName, const char* value);
    void AddAttributeInt(const char* attributeName, int value);
    void AddAttributeUInt(const char* attributeName, unsigned value);
    void AddAttributeBool(const char* attributeName, bool value);  // "true"/"false", or "1"/"0"
    void AddAttributeVec2i(const char* attributeName, const Vector2i& value);
    void AddAttributeRect(const char* attributeName, const int rect[4]);
    void AddAttributeColor(const char* attributeName, const Color& value);
    void AddAttributeColor(const char* attributeName, const ColorRGB& value);
    // Float modes: 0 the trimmed decimal; 1 and 2 the exact "0x" form, a space and the decimal (2 writes
    // a zero as 0x0); any other mode the eight digits without "0x", a space and the decimal.
    void AddAttributeFloat(const char* attributeName, float value, int floatMode);
    void AddAttributeVec2(const char* attributeName, const Vector2& value, int floatMode);
    void AddAttributeVec3(const char* attributeName, const Vector3& value, int floatMode);
    void AddAttributeVec4(const char* attributeName, const float value[4], int floatMode);

    // Write-if-different: append only when the value differs from the default (texts ignoring ASCII
    // case; floats by ==, so a NaN always differs).
    void AddAttributeIfChanged(const char* attributeName, const char* value, const char* def);
    void AddAttributeBoolIfChanged(const char* attributeName, bool value, bool def);
    void AddAttributeIntIfChanged(const char* attributeName, int value, int def);
    void AddAttributeUIntIfChanged(const char* attributeName, unsigned value, unsigned def);
    void AddAttributeByteIfChanged(const char* attributeName, uint8_t value, uint8_t def);
    void AddAttributeFloatIfChanged(const char* attributeName, float value, float def, int floatMode);
    void AddAttributeVec2IfChanged(const char* attributeName, const Vector2& value, const Vector2& def, int floatMode);
    void AddAttributeVec3IfChanged(const char* attributeName, const Vector3& value, const Vector3& def, int floatMode);
    void AddAttributeVec4IfChanged(const char* attributeName, const float value[4], const float def[4], int floatMode);
    void AddAttributeVec2iIfChanged(const char* attributeName, const Vector2i& value, const Vector2i& def);
    void AddAttributeColorIfChanged(const char* attributeName, const Color& value, const Color& def);

    // Getters: the default when the attribute is missing.
    const char* GetAttribute(const char* attributeName, const char* def) const;
    int GetAttributeInt(const char* attributeName, int def) const;             // atoi
    unsigned GetAttributeUInt(const char* attributeName, unsigned def) const;  // base from the text
    bool GetAttributeBool(const char* attributeName, bool def) const;     // only "false" (any case) and "0" are false
    float GetAttributeFloat(const char* attributeName, float def) const;  // exact form or decimal
    Vector2 GetAttributeVec2(const char* attributeName, const Vector2& def) const;
    Vector3 GetAttributeVec3(const char* attributeName, const Vector3& def) const;
    Vector3 GetAttributeVec3(const char* attributeName, const Vector3* def) const;  // null: zero vector
    void GetAttributeVec4(const char* attributeName, float out[4], const float def[4]) const;
    Vector2i GetAttributeVec2i(const char* attributeName, const Vector2i& def) const;
    void GetAttributeRect(const char* attributeName, int out[4], const int def[4]) const;
    Color GetAttributeColor(const char* attributeName, const Color& def) const;
    ColorRGB GetAttributeColor(const char* attributeName, const ColorRGB& def) const;

    // The two ints share one word so that a node takes 80 bytes; this is the reader's whole cost per node.
    int kind;
    int cachedIndex;  // element index of the cached child, -1 when none
    XmlText name;
    CXmlNode* next;
    CXmlDocument* document;
    CXmlAttribute* firstAttribute;
    CXmlAttribute* lastAttribute;
    CXmlNode* firstChild;
    CXmlNode* lastChild;
    CXmlNode* cachedChild;  // the element child found last by GetElement
};

// The element node with no document, no attributes and no children that readers fall back on.
extern CXmlNode gXmlEmptyNode;

class CXmlDocument
{
public:
    explicit CXmlDocument(bool writeBoolsAsDigits = false);
    ~CXmlDocument();
    CXmlDocument(const CXmlDocument&) = delete;
    CXmlDocument& operator=(const CXmlDocument&) = delete;

    void Clear();
    // The root, or null. A missing file gives null silently; a file that fails to parse is logged as
    // "Error in xml file: '<path>'". A file is read whole into the document's own copy, so its size is a cost
    // of its own: one beyond the cap of its kind (FILE_KIND_XML unless the reader names another) is refused
    // unread (the file layer logs it, and GetLimitPassed tells it).
    CXmlNode* LoadFile(const char* path, const ReadCap& cap = FILE_KIND_XML);
    // LoadFile, or a new root element of the given name when that gave none.
    CXmlNode* LoadOrCreate(const char* path, const char* rootName);
    // Parses a copy of the text (comments and CDATA dropped); the root or null, without logging a syntax
    // error. The name, when given, is what the line of a refusal by the limits calls the text.
    CXmlNode* Parse(const CStringBase& text, const char* name = nullptr);
    // Parses a zero-terminated text made with new[] in place, without copying it, and keeps it: the
    // document frees it (comments and CDATA dropped). As Parse otherwise.
    CXmlNode* ParseTaken(char* text, const char* name = nullptr);
    // Parses the writable text in place (the text must outlive the document's use of it).
    bool ParseBuffer(char* text, int flags);

    // The limits of every later load or parse of this document (kept by Clear); a depth past the
    // ceiling is taken as the ceiling, and a limit below 1 as 1.
    void SetLimits(const XmlLimits& limits);
    const XmlLimits& GetLimits() const { return mLimits; }
    // The limit that refused the last text, or XML_LIMIT_NONE.
    XmlLimitPassed GetLimitPassed() const { return mLimitPassed; }

    CXmlNode* NewElement(const char* name);  // in the arena, not linked anywhere
    CXmlNode* GetRoot() const { return mRoot; }
    void SetRoot(CXmlNode* root) { mRoot = root; }
    const char* GetError() const { return mError; }  // the first parse error, or null

    // With no root, true and nothing written; otherwise the file is replaced (missing folders made).
    bool SaveFile(const char* path) const;
    void ToString(CStringBase& out) const;  // appends the written tree; needs a root

    bool WritesBoolsAsDigits() const { return mWriteBoolsAsDigits; }

    // Arena storage, 8-byte aligned; lives until the document is cleared. Allocate ends the program when no
    // memory is left (a tree the program builds itself is small); TryAllocate gives null, and the parser
    // then refuses the text, whose size an outside file sets.
    void* Allocate(int size);
    void* TryAllocate(int size);
    char* CopyText(const char* text, int length);

private:
    friend class CXmlParser;

    static constexpr int kInlineArenaSize = 65536;

    void FreeArena();
    bool ParseNamed(char* text, int flags, const char* name);

    CXmlNode* mRoot = nullptr;
    alignas(8) char mInlineArena[kInlineArenaSize];
    char* mArenaCurrent = nullptr;
    char* mArenaEnd = nullptr;
    void* mArenaBlocks = nullptr;  // newest heap block; each starts with the link to the one before
    char* mSource = nullptr;
    const char* mError = nullptr;
    CXmlNode* mPendingText = nullptr;
    bool mWriteBoolsAsDigits = false;
    XmlLimits mLimits;
    XmlLimitPassed mLimitPassed = XML_LIMIT_NONE;
};

}  // namespace Zek
