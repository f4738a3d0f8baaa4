/*
 * Parses XML text into a tree of nodes, lets callers query or extend that tree, and writes it back
 * out as text. Parsing works in place: names, values and texts point into the source buffer, where
 * terminators overwrite bytes the parser has already passed, so the buffer must live as long as
 * the tree. Nodes and attributes come from an arena owned by the document and are released
 * together by Clear, which invalidates every pointer into the tree. Elements built by hand take
 * their strings from the same arena. Typed getters and adders sit on top of plain attribute text.
 */
#include "engine/core/Xml.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/core/StrUtils.h"

namespace Zek
{

namespace
{

// A node with no links; the document is set for elements only.
constexpr CXmlNode MakeNode(int kind, char* text, int length, CXmlDocument* document)
{
    CXmlNode node{};
    node.kind = kind;
    // An index of -1 with a null cachedChild means GetElement has no position remembered yet.
    node.cachedIndex = -1;
    node.name = {text, length};
    node.next = nullptr;
    // Texts, comments and CDATA get no document, which is how AddNode and AddAttribute come to
    // refuse them as parents.
    node.document = kind == XML_ELEMENT ? document : nullptr;
    node.firstAttribute = nullptr;
    node.lastAttribute = nullptr;
    node.firstChild = nullptr;
    node.lastChild = nullptr;
    node.cachedChild = nullptr;
    return node;
}

}  // namespace

// Built at compile time, so it can be used during static initialisation. With no attributes and no
// children, its getters give back the caller's defaults, and its null document makes AddNode and
// AddAttribute return null. Its name is a string literal and must not be written through.
constinit CXmlNode gXmlEmptyNode = MakeNode(XML_ELEMENT, const_cast<char*>(""), 0, nullptr);

// On a 64-bit build: 8 bytes for the two ints, 16 for the name with its length, and 56 for seven
// pointers make 80. A field added or reordered here changes what every node costs in the arena.
static_assert(sizeof(void*) != 8 || sizeof(CXmlNode) == 80, "a node's fields are laid out without holes");

namespace
{

bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

char* SkipSpace(char* p)
{
    while (IsXmlSpace(*p))
        ++p;
    return p;
}

bool IsLetter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The parameter is unsigned so that the bytes of multi-byte UTF-8 characters compare as values
// above 126 and count as name characters. As signed chars they would be negative and be rejected.
bool IsNameStart(unsigned char c)
{
    return IsLetter(c) || c == '_' || c > 126;
}

// Digits, '-', '.' and ':' may continue a name but not begin one.
bool IsNameChar(unsigned char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}

struct Entity
{
    const char* text;
    // Length of the text without its terminator; the decoder compares and skips exactly this many
    // bytes.
    int length;
    char value;
};

// Each entity is longer than the single byte it stands for, so decoded output can't overtake the
// input still to be read. Numeric references such as &#65; are not in the table and stay in the
// text as written.
const Entity kEntities[] = {
    {"&amp;", 5, '&'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&quot;", 6, '"'}, {"&apos;", 6, '\''},
};

// Decodes the five entities in place from p up to the stop byte. Returns the end of the decoded text
// (where its terminator belongs) and leaves p on the stop byte; null when the text ends first.
char* DecodeInPlace(char*& p, char stop)
{
    // Until the first entity nothing moves, so plain text is only scanned.
    while (*p != stop && *p != '&' && *p != 0)
        ++p;
    // From here out trails p. For "a&lt;b" the 'a' is only scanned, the entity becomes one '<' and
    // 'b' moves down behind it, so six source bytes end as three.
    char* out = p;
    for (;;)
    {
        const char c = *p;
        // The stop byte is looked for in the raw input only. A quote that came from &quot; has
        // already been written behind p, so it can't end the value.
        if (c == stop)
            return out;
        if (c == 0)
            return nullptr;
        if (c == '&')
        {
            bool matched = false;
            for (const Entity& e : kEntities)
            {
                if (strncmp(p, e.text, static_cast<size_t>(e.length)) == 0)
                {
                    *out++ = e.value;
                    p += e.length;
                    matched = true;
                    break;
                }
            }
            // An '&' that starts no known entity falls through and is copied like any other
            // character. Decoded output is not scanned again, so "&amp;lt;" ends as "&lt;".
            if (matched)
                continue;
        }
        *out++ = c;
        ++p;
    }
}

// Float to int the way a C cast would, but defined for every input (NaN and out-of-range give 0).
int TruncateToInt(float f)
{
    // Written as a negated range test so that NaN, which fails both comparisons, takes the zero
    // path. The upper bound is 2147483648 because 2147483647 has no exact float form.
    if (!(f > -2147483648.0f && f < 2147483648.0f))
        return 0;
    return static_cast<int>(f);
}

uint8_t TruncateToByte(float f)
{
    // The integer wraps modulo 256 instead of clamping: 300 becomes 44 and -1 becomes 255.
    return static_cast<uint8_t>(TruncateToInt(f));
}

void AppendEscaped(std::string& out, const char* text)
{
    // The counterpart of DecodeInPlace, covering the same five characters. One pass over the
    // source means the '&' of an entity just written is not escaped again.
    for (const char* p = text; *p; ++p)
    {
        switch (*p)
        {
        case '"':
            out += "&quot;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += *p;
            break;
        }
    }
}

// Two spaces per level, up to kXmlMaxIndentLevels: past it every level is written at that indentation.
size_t Indent(int depth)
{
    // Without the cap, the indentation of a deeply nested chain would make the output grow with
    // the square of its depth.
    return static_cast<size_t>(depth < kXmlMaxIndentLevels ? depth : kXmlMaxIndentLevels) * 2;
}

void WriteNode(std::string& out, const CXmlNode* node, int depth)
{
    // The line break comes before each nested element instead of after it, so the root starts the
    // output without a blank line. An element a holding an empty b is written as a line opening a,
    // a line with b indented by two spaces, and a line closing a.
    if (depth > 0)
        out += '\n';
    out.append(Indent(depth), ' ');
    out += '<';
    out += node->name.text;
    for (const CXmlAttribute* a = node->firstAttribute; a; a = a->next)
    {
        out += ' ';
        AppendEscaped(out, a->name.text);
        out += "=\"";
        AppendEscaped(out, a->value.text);
        out += '"';
    }
    // Any child, even one that the loop below doesn't write, selects the long form with a separate
    // end tag.
    if (!node->firstChild)
    {
        out += "/>";
        return;
    }
    out += '>';
    // Only element children put the end tag on its own line. An element holding just text is
    // closed right after it, so no whitespace is added to that text.
    bool hadElement = false;
    for (const CXmlNode* child = node->firstChild; child; child = child->next)
    {
        switch (child->kind)
        {
        case XML_ELEMENT:
            WriteNode(out, child, depth + 1);
            hadElement = true;
            break;
        case XML_COMMENT:
            out += "<!--";
            // Comment bodies are written raw, matching the parser, which stores them without
            // decoding entities.
            out += child->name.text;
            out += "-->";
            break;
        case XML_TEXT:
            AppendEscaped(out, child->name.text);
            break;
        default:
            break;  // CDATA is not written
        }
    }
    if (hadElement)
    {
        out += '\n';
        out.append(Indent(depth), ' ');
    }
    out += "</";
    out += node->name.text;
    out += '>';
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Parser

class CXmlParser
{
public:
    CXmlParser(CXmlDocument& document, int flags) : mDoc(document), mFlags(flags) {}

    bool ParseDocument(char* text);

private:
    bool Fail(const char* message)
    {
        // The first message wins. A failure deep in the tree is reported again by each enclosing
        // element as it unwinds, and those general messages must not replace the precise one.
        if (!mDoc.mError)
            mDoc.mError = message;
        return false;
    }
    bool FailLimit(XmlLimitPassed limit, const char* message)
    {
        // Recorded only when this is the first failure, so the limit and the message describe the
        // same event. ParseNamed relies on it to choose what to log.
        if (!mDoc.mError)
            mDoc.mLimitPassed = limit;
        return Fail(message);
    }
    CXmlNode* NewNode(int kind, char* text, int length);
    void TerminatePendingText();
    bool ParseNode(char*& cursor, CXmlNode*& node, bool& endTag);
    bool ParseElement(char*& cursor, CXmlNode*& node);
    bool ParseElementBody(char*& cursor, CXmlNode*& node);

    // The parser lives for one ParseNamed call. It leaves its results, error and pending text in
    // the document, while the counters below start from zero for each parse.
    CXmlDocument& mDoc;
    int mFlags;
    // Compared with maxDepth on entry to each element, so the root is checked at depth 0 and a
    // limit of 1 admits the root alone.
    int mDepth = 0;  // elements open around the one being parsed
    int mNodes = 0;
    int mAttributes = 0;
};

// Null when the text holds more nodes than the document's limit.
CXmlNode* CXmlParser::NewNode(int kind, char* text, int length)
{
    if (mNodes >= mDoc.mLimits.maxNodes)
    {
        FailLimit(XML_LIMIT_NODES, "Too many nodes");
        return nullptr;
    }
    // Only nodes that are kept are counted; dropped comments and CDATA don't reach this method.
    ++mNodes;
    CXmlNode* node = static_cast<CXmlNode*>(mDoc.TryAllocate(sizeof(CXmlNode)));
    if (!node)
    {
        FailLimit(XML_LIMIT_MEMORY, "Out of memory");
        return nullptr;
    }
    *node = MakeNode(kind, text, length, &mDoc);
    return node;
}

// A text's terminator is written late because, when no entity shortened the text, it belongs on
// the '<' that begins the next markup. For "x<b/>" the zero replaces the '<' of b, which is
// possible only once ParseNode has recognised that '<'.
void CXmlParser::TerminatePendingText()
{
    if (mDoc.mPendingText)
    {
        XmlText& t = mDoc.mPendingText->name;
        t.text[t.length] = 0;
        mDoc.mPendingText = nullptr;
    }
}

bool CXmlParser::ParseDocument(char* text)
{
    // Empty or blank text is a success without a root, so callers see a null root and no error
    // message.
    if (!text || !*text)
        return true;
    char* p = text;
    // Skips a UTF-8 byte order mark. The tests run left to right and stop at the first mismatch,
    // so a text shorter than three bytes is not read past its terminator.
    if (static_cast<unsigned char>(p[0]) == 0xEF && static_cast<unsigned char>(p[1]) == 0xBB &&
        static_cast<unsigned char>(p[2]) == 0xBF)
        p += 3;
    p = SkipSpace(p);
    if (!*p)
        return true;
    // The header is skipped unread; its version and encoding have no effect on how the bytes are
    // interpreted.
    if (p[0] == '<' && p[1] == '?')
    {
        char* end = strstr(p + 2, "?>");
        if (!end)
            return Fail("Missing end tag \"?>\" for xml header");
        p = end + 2;
    }
    CXmlNode* node = nullptr;
    bool endTag = false;
    // One node is read after the header, and it must be an element. Whatever follows the root's
    // end tag is not examined.
    if (!ParseNode(p, node, endTag))
        return false;
    if (!node || node->kind != XML_ELEMENT)
        return false;
    // The root is published only after its whole subtree has parsed, so no partly built tree
    // becomes visible.
    mDoc.mRoot = node;
    return true;
}

bool CXmlParser::ParseNode(char*& cursor, CXmlNode*& node, bool& endTag)
{
    // Three outcomes count as success: a node was produced, an end tag was met (endTag set, cursor
    // on its name), or something was skipped and both stay unset. ParseElementBody keeps looping
    // on the last one.
    node = nullptr;
    endTag = false;
    char* start = cursor;
    // Whitespace is skipped only to see what comes next. If that is '<', the whitespace is
    // dropped; otherwise the text branch goes back to start and keeps it.
    char* p = SkipSpace(cursor);
    if (!*p)
        return Fail("Unexpected end of data while parsing node");

    if (*p == '<')
    {
        // The text before this '<' ends here; its terminator may land on the '<' itself, which is why
        // nothing below reads p[0] again.
        TerminatePendingText();
        if (p[1] == '/')
        {
            endTag = true;
            cursor = p + 2;
            return true;
        }
        if (p[1] == '!' && p[2] == '-' && p[3] == '-')
        {
            char* body = p + 4;
            char* end = strstr(body, "-->");
            if (!end)
                return Fail("Unexpected end of data while parsing comment node");
            // The cursor moves beyond the closing mark first; the terminator can then overwrite
            // the first byte of that mark without the parser meeting it again.
            cursor = end + 3;
            if (!(mFlags & XML_DROP_COMMENTS))
            {
                *end = 0;
                node = NewNode(XML_COMMENT, body, static_cast<int>(end - body));
                return node != nullptr;
            }
            return true;
        }
        // Needs no length check: strncmp stops at the text's terminator. CDATA content is kept as
        // it stands, with no entity decoding.
        if (strncmp(p + 1, "![CDATA[", 8) == 0)
        {
            char* body = p + 9;
            char* end = strstr(body, "]]>");
            if (!end)
                return Fail("Unexpected end of data while parsing CDATA node");
            cursor = end + 3;
            if (!(mFlags & XML_DROP_CDATA))
            {
                *end = 0;
                node = NewNode(XML_CDATA, body, static_cast<int>(end - body));
                return node != nullptr;
            }
            return true;
        }
        // Other declarations, such as a DOCTYPE, are skipped up to the first '>'. This test must
        // follow the comment and CDATA tests, since those start with the same two characters.
        if (p[1] == '!')
        {
            char* end = strchr(p + 2, '>');
            if (!end)
                return Fail("Expected '>'");
            cursor = end + 1;
            return true;
        }
        cursor = p + 1;
        return ParseElement(cursor, node);
    }

    // A text node keeps the whitespace that led up to it.
    char* q = start;
    char* end = DecodeInPlace(q, '<');
    if (!end)
        return Fail("Error while parsing text node");
    node = NewNode(XML_TEXT, start, static_cast<int>(end - start));
    if (!node)
        return false;
    // The cursor is left on the '<' after this text, so the very next ParseNode call terminates it
    // before doing anything else. At most one text is pending at a time.
    mDoc.mPendingText = node;
    cursor = q;
    return true;
}

bool CXmlParser::ParseElement(char*& cursor, CXmlNode*& node)
{
    // Each level of nesting is a level of recursion here: a document nested deeper than the limit (never
    // past the ceiling) is refused before it can exhaust the stack.
    if (mDepth >= mDoc.mLimits.maxDepth)
        return FailLimit(XML_LIMIT_DEPTH, "Elements nested too deeply");
    ++mDepth;
    // The body has many early returns; wrapping it here keeps the depth counter balanced on every
    // one of them.
    const bool ok = ParseElementBody(cursor, node);
    --mDepth;
    return ok;
}

bool CXmlParser::ParseElementBody(char*& cursor, CXmlNode*& node)
{
    char* p = cursor;
    if (!IsNameStart(static_cast<unsigned char>(*p)))
        return Fail("Error parsing element name");
    char* name = p;
    while (IsNameChar(static_cast<unsigned char>(*p)))
        ++p;
    // The name is not terminated yet. The byte after it may be the '/' or '>' that still has to be
    // read, as in "<a>", so the zero is written only after that byte has been checked.
    const int nameLength = static_cast<int>(p - name);
    CXmlNode* element = NewNode(XML_ELEMENT, name, nameLength);
    if (!element)
        return false;

    for (;;)
    {
        if (!*p)
            return Fail("Unexpected end of data while parsing attributes");
        p = SkipSpace(p);
        // Anything that can't start a name ends the attribute list; the code after the loop
        // decides whether it is a valid tag end.
        if (!IsNameStart(static_cast<unsigned char>(*p)))
            break;
        char* attributeName = p;
        while (IsNameChar(static_cast<unsigned char>(*p)))
            ++p;
        char* attributeNameEnd = p;
        p = SkipSpace(p);
        if (*p != '=')
            return Fail("Missing '=' in attribute assignment");
        p = SkipSpace(p + 1);
        const char quote = *p;
        if (quote != '"' && quote != '\'')
            return Fail("Expected ' or \"");
        char* value = ++p;
        // Decoding leaves p on the closing quote, while valueEnd may lie earlier if entities were
        // shortened.
        char* valueEnd = DecodeInPlace(p, quote);
        if (!valueEnd)
            return Fail("Unexpected end of data while parsing attribute value");
        // Both terminators wait until the quote has been passed. In a="1" the name's zero lands on
        // the '=' and the value's zero on the closing quote, bytes that the steps above still had
        // to read.
        ++p;  // past the closing quote
        *attributeNameEnd = 0;
        *valueEnd = 0;
        if (mAttributes >= mDoc.mLimits.maxAttributes)
            return FailLimit(XML_LIMIT_ATTRIBUTES, "Too many attributes");
        ++mAttributes;

        CXmlAttribute* a = static_cast<CXmlAttribute*>(mDoc.TryAllocate(sizeof(CXmlAttribute)));
        if (!a)
            return FailLimit(XML_LIMIT_MEMORY, "Out of memory");
        *a = CXmlAttribute{{attributeName, static_cast<int>(attributeNameEnd - attributeName)},
                           {value, static_cast<int>(valueEnd - value)},
                           nullptr};
        // Appending at the tail keeps source order, which index lookups and the writer follow.
        // Duplicate names are all kept, and FindAttribute returns the first.
        if (element->lastAttribute)
            element->lastAttribute->next = a;
        else
            element->firstAttribute = a;
        element->lastAttribute = a;
    }

    if (p[0] == '/' && p[1] == '>')
    {
        // The zero may overwrite the '/' just tested; the cursor is set from p, which is not
        // affected.
        name[nameLength] = 0;
        cursor = p + 2;
        node = element;
        return true;
    }
    if (*p != '>')
        return Fail("Expected '>'");
    name[nameLength] = 0;
    ++p;

    for (;;)
    {
        if (!*p)
            return Fail("Unexpected end of data while parsing element");
        CXmlNode* child = nullptr;
        bool endTag = false;
        if (!ParseNode(p, child, endTag))
            return Fail("Error parsing child node");
        // Null both for an end tag and for skipped markup, so it must not be taken as the end of
        // the element.
        if (child)
            element->AppendChild(child);
        if (endTag)
        {
            // Compares just the start tag's length, case-sensitively. For an element a, the end
            // tag "</ab>" passes this comparison but is caught below, where 'b' stands in place of
            // '>'.
            if (strncmp(p, name, static_cast<size_t>(nameLength)) != 0)
                return Fail("Element end tag do not match start tag");
            p = SkipSpace(p + nameLength);
            if (*p != '>')
                return Fail("End tag error");
            cursor = p + 1;
            node = element;
            return true;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Document

CXmlDocument::CXmlDocument(bool writeBoolsAsDigits) : mWriteBoolsAsDigits(writeBoolsAsDigits)
{
    // The arena starts inside the object, so small documents need no heap block for their nodes.
    // The pointers refer to this very object, so it must not be copied byte by byte.
    mArenaCurrent = mInlineArena;
    mArenaEnd = mInlineArena + kInlineArenaSize;
}

CXmlDocument::~CXmlDocument()
{
    Clear();
}

void CXmlDocument::FreeArena()
{
    void* block = mArenaBlocks;
    while (block)
    {
        // Each heap block begins with the address of the block allocated before it. The link has
        // to be read before the block is freed.
        void* previous = *static_cast<void**>(block);
        free(block);
        block = previous;
    }
    mArenaBlocks = nullptr;
    mArenaCurrent = mInlineArena;
    mArenaEnd = mInlineArena + kInlineArenaSize;
}

// Nodes live in the arena and their strings may live in mSource, so both go together and every
// pointer handed out earlier becomes invalid. The limits from SetLimits are kept.
void CXmlDocument::Clear()
{
    mRoot = nullptr;
    mError = nullptr;
    mLimitPassed = XML_LIMIT_NONE;
    mPendingText = nullptr;
    FreeArena();
    delete[] mSource;
    mSource = nullptr;
}

// For building trees by hand, where running out of memory ends the program. The parser calls
// TryAllocate instead, so a large input is refused with an error.
void* CXmlDocument::Allocate(int size)
{
    void* result = TryAllocate(size);
    if (!result)
        abort();
    return result;
}

void* CXmlDocument::TryAllocate(int size)
{
    // Rounds up to a multiple of 8 so that each allocation leaves the next one aligned: 13 becomes
    // 16 and 80 stays 80. Negative sizes count as 0.
    const size_t n = (static_cast<size_t>(size > 0 ? size : 0) + 7) & ~static_cast<size_t>(7);
    if (static_cast<size_t>(mArenaEnd - mArenaCurrent) < n)
    {
        // A request larger than the inline arena gets a block sized for it; smaller ones share a
        // block of standard size. The space left in the previous block is not used again until the
        // arena is reset.
        const size_t blockSize = n <= kInlineArenaSize ? kInlineArenaSize + 22 : n + 22;
        char* block = static_cast<char*>(malloc(blockSize));
        if (!block)
            return nullptr;
        // malloc's blocks are at least 8-byte aligned, so the link sits at the block's start.
        *reinterpret_cast<void**>(block) = mArenaBlocks;
        mArenaBlocks = block;
        // The 8 bytes skipped hold the link that FreeArena follows.
        mArenaCurrent = block + 8;
        mArenaEnd = block + blockSize;
    }
    void* result = mArenaCurrent;
    mArenaCurrent += n;
    return result;
}

// Null text is accepted when length is 0 and gives an empty string. NewElement, AddNode and
// AddAttribute use this, so nodes built by hand don't depend on the caller's strings.
char* CXmlDocument::CopyText(const char* text, int length)
{
    char* copy = static_cast<char*>(Allocate(length + 1));
    if (length > 0)
        memcpy(copy, text, static_cast<size_t>(length));
    copy[length] = 0;
    return copy;
}

void CXmlDocument::SetLimits(const XmlLimits& limits)
{
    mLimits = limits;
    // Each count is raised to at least 1. Depth is also capped at kXmlDepthCeiling, because the
    // parser recurses once per level and a caller's setting must not lift that bound.
    mLimits.maxNodes = mLimits.maxNodes < 1 ? 1 : mLimits.maxNodes;
    mLimits.maxAttributes = mLimits.maxAttributes < 1 ? 1 : mLimits.maxAttributes;
    mLimits.maxDepth = mLimits.maxDepth < 1                  ? 1
                       : mLimits.maxDepth > kXmlDepthCeiling ? kXmlDepthCeiling
                                                             : mLimits.maxDepth;
}

// Parses the caller's buffer directly: it must be writable, zero-terminated and outlive the tree.
// Unlike Parse and LoadFile, this neither takes ownership nor calls Clear, so nodes from earlier
// parses stay in the arena.
bool CXmlDocument::ParseBuffer(char* text, int flags)
{
    return ParseNamed(text, flags, nullptr);
}

// The one place where a text refused by the limits is reported, with the file it came from.
bool CXmlDocument::ParseNamed(char* text, int flags, const char* name)
{
    mRoot = nullptr;
    mError = nullptr;
    mPendingText = nullptr;
    mLimitPassed = XML_LIMIT_NONE;
    CXmlParser parser(*this, flags);
    const bool ok = parser.ParseDocument(text);
    // A failed parse can leave a text waiting for its terminator. The pointer is dropped so that
    // nothing writes into that buffer later.
    mPendingText = nullptr;
    if (ok)
        return true;
    mRoot = nullptr;
    char reason[96];
    switch (mLimitPassed)
    {
    case XML_LIMIT_NODES:
        snprintf(reason, sizeof(reason), "more than %d nodes (elements and texts)", mLimits.maxNodes);
        break;
    case XML_LIMIT_ATTRIBUTES:
        snprintf(reason, sizeof(reason), "more than %d attributes", mLimits.maxAttributes);
        break;
    case XML_LIMIT_DEPTH:
        snprintf(reason, sizeof(reason), "elements nested more than %d deep", mLimits.maxDepth);
        break;
    case XML_LIMIT_MEMORY:
        snprintf(reason, sizeof(reason), "no memory for its tree");
        break;
    // Ordinary syntax errors end here without a log line. Their message stays in mError, and
    // LoadFile adds a warning of its own.
    default:
        return false;
    }
    if (name)
        gLog.Warning("Xml file '%s' refused: %s", name, reason);
    else
        gLog.Warning("Xml text refused: %s", reason);
    return false;
}

CXmlNode* CXmlDocument::LoadFile(const char* path, const ReadCap& cap)
{
    Clear();
    int size = 0;
    // The storage kind asks for memory that delete[] can release, because Clear frees mSource that
    // way.
    char* data = Zek::LoadFile(path, &size, FILE_STORAGE_NEW, cap);
    if (!data)
    {
        // On failure size carries a code instead of a length. A file over the cap is recorded as a
        // passed limit, which lets callers tell it from one that could not be read.
        if (size == READALL_TOO_LARGE)
            mLimitPassed = XML_LIMIT_BYTES;
        return nullptr;
    }
    mSource = data;
    if (!ParseNamed(mSource, XML_DROP_COMMENTS | XML_DROP_CDATA, path))
    {
        gLog.Warning("Error in xml file: '%s'", path);
        return nullptr;
    }
    return mRoot;
}

CXmlNode* CXmlDocument::LoadOrCreate(const char* path, const char* rootName)
{
    // Any null root leads to a new one, so a missing file, a failed parse and a blank file are
    // treated alike. After a failed load, the recorded error or limit still describes that load.
    if (!LoadFile(path))
        mRoot = NewElement(rootName);
    return mRoot;
}

CXmlNode* CXmlDocument::Parse(const CStringBase& text, const char* name)
{
    Clear();
    if (text.IsEmpty())
        return nullptr;
    const int length = text.Length();
    // The text is copied because parsing writes into its buffer and the caller's string is const.
    // The extra byte is for the terminator, which the parser relies on to find the end.
    mSource = new (std::nothrow) char[static_cast<size_t>(length) + 1];
    if (!mSource)
    {
        mLimitPassed = XML_LIMIT_MEMORY;
        if (name)
            gLog.Warning("Xml file '%s' refused: no memory for its copy", name);
        else
            gLog.Warning("Xml text refused: no memory for its copy");
        return nullptr;
    }
    // Copies length + 1 bytes so the string's terminator comes along.
    memcpy(mSource, text.GetBuffer(), static_cast<size_t>(length) + 1);
    if (!ParseNamed(mSource, XML_DROP_COMMENTS | XML_DROP_CDATA, name))
        return nullptr;
    return mRoot;
}

CXmlNode* CXmlDocument::ParseTaken(char* text, const char* name)
{
    // Clear runs before text is adopted, so text must not be the buffer this document already
    // owns. From the next line but one it belongs to the document, even if parsing fails, and must
    // have come from new char[].
    Clear();
    if (!text)
        return nullptr;
    mSource = text;
    if (!ParseNamed(mSource, XML_DROP_COMMENTS | XML_DROP_CDATA, name))
        return nullptr;
    return mRoot;
}

CXmlNode* CXmlDocument::NewElement(const char* name)
{
    CXmlNode* node = static_cast<CXmlNode*>(Allocate(sizeof(CXmlNode)));
    // A null name is treated as an empty one. The new element is linked to nothing until a caller
    // appends it or makes it the root.
    const int length = name ? static_cast<int>(strlen(name)) : 0;
    *node = MakeNode(XML_ELEMENT, CopyText(name, length), length, this);
    return node;
}

bool CXmlDocument::SaveFile(const char* path) const
{
    // Without a root no file is written and the call still returns true.
    if (!mRoot)
        return true;
    std::string text;
    WriteNode(text, mRoot, 0);
    return Zek::SaveFile(path, text.data(), static_cast<int>(text.size()));
}

void CXmlDocument::ToString(CStringBase& out) const
{
    if (!mRoot)
        return;
    std::string text;
    WriteNode(text, mRoot, 0);
    // Appends to out, so whatever the string already holds is kept.
    out.Append(text.data(), static_cast<int>(text.size()));
}

// ---------------------------------------------------------------------------------------------------
// Nodes

void CXmlNode::AppendChild(CXmlNode* node)
{
    if (!node)
        return;
    // The node must not already be in a child list: resetting its link would cut off the siblings
    // behind it there. It also has to come from a document that outlives this parent, since only
    // the pointer is stored.
    node->next = nullptr;
    if (lastChild)
        lastChild->next = node;
    else
        firstChild = node;
    lastChild = node;
}

CXmlNode* CXmlNode::AddNode(int nodeKind, const char* text)
{
    // Texts and comments stop here as well, because they carry no document.
    if (!document)
        return nullptr;  // the shared empty node is never written to
    CXmlNode* node;
    if (nodeKind == XML_ELEMENT)
        node = document->NewElement(text);
    else
    {
        node = static_cast<CXmlNode*>(document->Allocate(sizeof(CXmlNode)));
        const int length = text ? static_cast<int>(strlen(text)) : 0;
        *node = MakeNode(nodeKind, document->CopyText(text, length), length, nullptr);
    }
    AppendChild(node);
    return node;
}

CXmlNode* CXmlNode::AddElement(const char* elementName)
{
    return AddNode(XML_ELEMENT, elementName);
}

int CXmlNode::CountAttributes() const
{
    int count = 0;
    for (const CXmlAttribute* a = firstAttribute; a; a = a->next)
        ++count;
    return count;
}

int CXmlNode::CountElements() const
{
    int count = 0;
    // Counts only elements, so the result is the range of GetElement, not of GetChild, which steps
    // over every kind of node.
    for (const CXmlNode* child = firstChild; child; child = child->next)
        if (child->kind == XML_ELEMENT)
            ++count;
    return count;
}

CXmlNode* CXmlNode::GetElement(int index)
{
    if (index < 0)
        return nullptr;
    // The last hit is remembered so that a loop over rising indexes walks the list once in total.
    // After GetElement(2), index 3 continues from the next sibling, while index 1 starts over from
    // the first child. Children are only ever appended, which keeps the remembered position valid.
    if (cachedChild && index == cachedIndex)
        return cachedChild;
    CXmlNode* child;
    if (!cachedChild || index < cachedIndex)
    {
        cachedIndex = -1;
        cachedChild = nullptr;
        child = firstChild;
    }
    else
        child = cachedChild->next;
    for (; child; child = child->next)
    {
        if (child->kind != XML_ELEMENT)
            continue;
        // cachedIndex and cachedChild advance together. Texts and comments are passed over without
        // counting, so in "x<b/>" element 0 is b.
        ++cachedIndex;
        cachedChild = child;
        if (cachedIndex == index)
            return child;
    }
    return nullptr;  // the cache stays on the last element, whose index it holds
}

CXmlNode* CXmlNode::FindElement(const char* elementName) const
{
    if (!elementName)
        return nullptr;
    for (CXmlNode* child = firstChild; child; child = child->next)
        if (child->kind == XML_ELEMENT && EqualNoCaseAscii(child->name.text, elementName))
            return child;
    return nullptr;
}

CXmlNode* CXmlNode::GetChild(int index) const
{
    if (index < 0)
        return nullptr;
    // Counts nodes of every kind and keeps no position, so each call walks from the first child.
    // An index past the end gives null.
    CXmlNode* child = firstChild;
    for (int i = 0; child && i < index; ++i)
        child = child->next;
    return child;
}

const CXmlAttribute* CXmlNode::FindAttribute(const char* attributeName) const
{
    if (!attributeName)
        return nullptr;
    for (const CXmlAttribute* a = firstAttribute; a; a = a->next)
        if (strcmp(a->name.text, attributeName) == 0)
            return a;
    return nullptr;
}

const CXmlAttribute* CXmlNode::FindAttribute(int index) const
{
    if (index < 0)
        return nullptr;
    const CXmlAttribute* a = firstAttribute;
    for (int i = 0; a && i < index; ++i)
        a = a->next;
    return a;
}

CXmlAttribute* CXmlNode::AddAttribute(const char* attributeName, const char* value)
{
    if (!document)
        return nullptr;
    // Null names and values become empty strings. No check is made for an attribute of the same
    // name: a second one is stored and written, but lookups by name still find the first.
    const int nameLength = attributeName ? static_cast<int>(strlen(attributeName)) : 0;
    const int valueLength = value ? static_cast<int>(strlen(value)) : 0;
    CXmlAttribute* a = static_cast<CXmlAttribute*>(document->Allocate(sizeof(CXmlAttribute)));
    *a = CXmlAttribute{{document->CopyText(attributeName, nameLength), nameLength},
                       {document->CopyText(value, valueLength), valueLength},
                       nullptr};
    if (lastAttribute)
        lastAttribute->next = a;
    else
        firstAttribute = a;
    lastAttribute = a;
    return a;
}

void CXmlNode::AddAttributeInt(const char* attributeName, int value)
{
    char text[32];
    snprintf(text, sizeof(text), "%d", value);
    AddAttribute(attributeName, text);
}

void CXmlNode::AddAttributeUInt(const char* attributeName, unsigned value)
{
    char text[32];
    snprintf(text, sizeof(text), "%u", value);
    AddAttribute(attributeName, text);
}

void CXmlNode::AddAttributeBool(const char* attributeName, bool value)
{
    const bool digits = document && document->WritesBoolsAsDigits();
    AddAttribute(attributeName, digits ? (value ? "1" : "0") : (value ? "true" : "false"));
}

void CXmlNode::AddAttributeVec2i(const char* attributeName, const Vector2i& value)
{
    // Two ints take at most 11 characters each; with the space and terminator that is 24 bytes,
    // within the 32 here.
    char text[32];
    snprintf(text, sizeof(text), "%d %d", value.x, value.y);
    AddAttribute(attributeName, text);
}

void CXmlNode::AddAttributeRect(const char* attributeName, const int rect[4])
{
    // Four ints of up to 11 characters, three spaces and the terminator need 48 bytes.
    char text[64];
    snprintf(text, sizeof(text), "%d %d %d %d", rect[0], rect[1], rect[2], rect[3]);
    AddAttribute(attributeName, text);
}

void CXmlNode::AddAttributeColor(const char* attributeName, const Color& value)
{
    char text[32];
    snprintf(text, sizeof(text), "%d %d %d %d", value.r, value.g, value.b, value.a);
    AddAttribute(attributeName, text);
}

void CXmlNode::AddAttributeColor(const char* attributeName, const ColorRGB& value)
{
    char text[32];
    snprintf(text, sizeof(text), "%d %d %d", value.r, value.g, value.b);
    AddAttribute(attributeName, text);
}

void CXmlNode::AddAttributeFloat(const char* attributeName, float value, int floatMode)
{
    // Worst case: 10 bytes of exact form, a space and the 40 digits of -FLT_MAX.
    char text[64];
    // The exact form, when floatMode asks for one, comes first and the readable decimal follows
    // after a space. GetAttributeFloat recognises the exact form by its prefix or by where that
    // space falls.
    int n = FloatToHex(value, text, floatMode);
    if (n > 0)
        text[n++] = ' ';
    FormatFloatTrimmed(text + n, sizeof(text) - static_cast<size_t>(n), value, 6);
    AddAttribute(attributeName, text);
}

namespace
{

// Four components in the longest form (51 bytes each) fit with room to spare; a smaller buffer would
// cut large values and make them reload wrongly.
constexpr int kVectorTextSize = 256;

}  // namespace

void CXmlNode::AddAttributeVec2(const char* attributeName, const Vector2& value, int floatMode)
{
    const float v[2] = {value.x, value.y};
    char text[kVectorTextSize];
    FormatFloats(text, sizeof(text), v, 2, floatMode, 6);
    AddAttribute(attributeName, text);
}

void CXmlNode::AddAttributeVec3(const char* attributeName, const Vector3& value, int floatMode)
{
    const float v[3] = {value.x, value.y, value.z};
    char text[kVectorTextSize];
    FormatFloats(text, sizeof(text), v, 3, floatMode, 6);
    AddAttribute(attributeName, text);
}

void CXmlNode::AddAttributeVec4(const char* attributeName, const float value[4], int floatMode)
{
    char text[kVectorTextSize];
    FormatFloats(text, sizeof(text), value, 4, floatMode, 6);
    AddAttribute(attributeName, text);
}

void CXmlNode::AddAttributeIfChanged(const char* attributeName, const char* value, const char* def)
{
    // The comparison ignores ASCII case and treats null as empty, so "Red" against a default of
    // "red" is left out. As with the other IfChanged methods, the reader must pass the same
    // default, because a missing attribute stands for it.
    if (!EqualNoCaseAscii(value ? value : "", def ? def : ""))
        AddAttribute(attributeName, value);
}

void CXmlNode::AddAttributeBoolIfChanged(const char* attributeName, bool value, bool def)
{
    if (value != def)
        AddAttributeBool(attributeName, value);
}

void CXmlNode::AddAttributeIntIfChanged(const char* attributeName, int value, int def)
{
    if (value != def)
        AddAttributeInt(attributeName, value);
}

void CXmlNode::AddAttributeUIntIfChanged(const char* attributeName, unsigned value, unsigned def)
{
    if (value != def)
        AddAttributeUInt(attributeName, value);
}

void CXmlNode::AddAttributeByteIfChanged(const char* attributeName, uint8_t value, uint8_t def)
{
    // The byte is passed on as an int, so it is written as a number and not as a character.
    if (value != def)
        AddAttributeInt(attributeName, value);
}

void CXmlNode::AddAttributeFloatIfChanged(const char* attributeName, float value, float def, int floatMode)
{
    // NaN compares unequal to everything, itself included, so it is always written. Zero and
    // negative zero compare equal, so that difference is not.
    if (!(value == def))
        AddAttributeFloat(attributeName, value, floatMode);
}

void CXmlNode::AddAttributeVec2IfChanged(const char* attributeName, const Vector2& value, const Vector2& def,
                                         int floatMode)
{
    // One differing component is enough to write the whole vector; the text has no way to leave a
    // component out.
    if (!(value.x == def.x && value.y == def.y))
        AddAttributeVec2(attributeName, value, floatMode);
}

void CXmlNode::AddAttributeVec3IfChanged(const char* attributeName, const Vector3& value, const Vector3& def,
                                         int floatMode)
{
    if (!(value.x == def.x && value.y == def.y && value.z == def.z))
        AddAttributeVec3(attributeName, value, floatMode);
}

void CXmlNode::AddAttributeVec4IfChanged(const char* attributeName, const float value[4], const float def[4],
                                         int floatMode)
{
    if (!(value[0] == def[0] && value[1] == def[1] && value[2] == def[2] && value[3] == def[3]))
        AddAttributeVec4(attributeName, value, floatMode);
}

void CXmlNode::AddAttributeVec2iIfChanged(const char* attributeName, const Vector2i& value, const Vector2i& def)
{
    if (value.x != def.x || value.y != def.y)
        AddAttributeVec2i(attributeName, value);
}

void CXmlNode::AddAttributeColorIfChanged(const char* attributeName, const Color& value, const Color& def)
{
    if (value.r != def.r || value.g != def.g || value.b != def.b || value.a != def.a)
        AddAttributeColor(attributeName, value);
}

const char* CXmlNode::GetAttribute(const char* attributeName, const char* def) const
{
    const CXmlAttribute* a = FindAttribute(attributeName);
    // The result points at the document's own text, not a copy, and is valid until the document is
    // cleared. An attribute that is present but empty returns "", not def.
    return a ? a->value.text : def;
}

int CXmlNode::GetAttributeInt(const char* attributeName, int def) const
{
    const CXmlAttribute* a = FindAttribute(attributeName);
    if (!a)
        return def;
    // atoi, without its undefined behaviour on out-of-range text.
    const long value = strtol(a->value.text, nullptr, 10);
    // Where long is wider than int, large values are clamped: "3000000000" gives INT_MAX. Text
    // that doesn't start with a number gives 0, not def, which is used only when the attribute is
    // missing.
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

unsigned CXmlNode::GetAttributeUInt(const char* attributeName, unsigned def) const
{
    const CXmlAttribute* a = FindAttribute(attributeName);
    // Base 0 lets the prefix choose the base, unlike GetAttributeInt: "0x10" reads as 16 and "010"
    // as 8.
    return a ? static_cast<unsigned>(strtoul(a->value.text, nullptr, 0)) : def;
}

bool CXmlNode::GetAttributeBool(const char* attributeName, bool def) const
{
    const CXmlAttribute* a = FindAttribute(attributeName);
    if (!a)
        return def;
    const char* v = a->value.text;
    if (EqualNoCaseAscii(v, "true"))
        return true;
    // Only "false" in any case and exactly "0" count as false. Everything else, the empty string
    // included, is true.
    if (EqualNoCaseAscii(v, "false") || strcmp(v, "0") == 0)
        return false;
    return true;
}

float CXmlNode::GetAttributeFloat(const char* attributeName, float def) const
{
    const CXmlAttribute* a = FindAttribute(attributeName);
    if (!a)
        return def;
    const char* v = a->value.text;
    const int length = a->value.length;
    // The exact forms are tried before the decimal one: a "0x" prefix, or eight characters
    // followed by a space and more text. The length tests come first, so short values skip the
    // index checks and go to atof.
    if (length > 4 && v[0] == '0' && v[1] == 'x')
        return HexToFloat(v + 2);
    if (length > 9 && v[8] == ' ')
        return HexToFloat(v);
    return static_cast<float>(atof(v));
}

Vector2 CXmlNode::GetAttributeVec2(const char* attributeName, const Vector2& def) const
{
    const CXmlAttribute* a = FindAttribute(attributeName);
    if (!a)
        return def;
    // Zeros stand for components ParseFloats doesn't fill. The caller's default applies only to a
    // missing attribute, not to single components.
    float v[2] = {0, 0};
    ParseFloats(a->value.text, v, 4, 2);
    return Vector2(v[0], v[1]);
}

Vector3 CXmlNode::GetAttributeVec3(const char* attributeName, const Vector3& def) const
{
    const CXmlAttribute* a = FindAttribute(attributeName);
    if (!a)
        return def;
    float v[3] = {0, 0, 0};
    ParseFloats(a->value.text, v, 4, 3);
    return Vector3(v[0], v[1], v[2]);
}

Vector3 CXmlNode::GetAttributeVec3(const char* attributeName, const Vector3* def) const
{
    // A null default means the zero vector.
    return GetAttributeVec3(attributeName, def ? *def : Vector3(0.0f, 0.0f, 0.0f));
}

void CXmlNode::GetAttributeVec4(const char* attributeName, float out[4], const float def[4]) const
{
    const CXmlAttribute* a = FindAttribute(attributeName);
    if (!a)
    {
        for (int i = 0; i < 4; ++i)
            out[i] = def[i];
        return;
    }
    // Parsed into a local array first and copied at the end, so out receives four defined values
    // even from a short text.
    float v[4] = {0, 0, 0, 0};
    ParseFloats(a->value.text, v, 4, 4);
    for (int i = 0; i < 4; ++i)
        out[i] = v[i];
}

Vector2i CXmlNode::GetAttributeVec2i(const char* attributeName, const Vector2i& def) const
{
    const CXmlAttribute* a = FindAttribute(attributeName);
    if (!a)
        return def;
    // The numbers pass through float, so integers are exact only up to 16777216 in magnitude.
    // Fractions are cut toward zero: "1.9 -1.9" gives 1 and -1.
    float v[2] = {0, 0};
    ParseFloats(a->value.text, v, 4, 2);
    return Vector2i(TruncateToInt(v[0]), TruncateToInt(v[1]));
}

void CXmlNode::GetAttributeRect(const char* attributeName, int out[4], const int def[4]) const
{
    const CXmlAttribute* a = FindAttribute(attributeName);
    if (!a)
    {
        for (int i = 0; i < 4; ++i)
            out[i] = def[i];
        return;
    }
    float v[4] = {0, 0, 0, 0};
    ParseFloats(a->value.text, v, 4, 4);
    // Each value is truncated separately, so one that is NaN or out of range becomes 0 without
    // affecting the others.
    for (int i = 0; i < 4; ++i)
        out[i] = TruncateToInt(v[i]);
}

Color CXmlNode::GetAttributeColor(const char* attributeName, const Color& def) const
{
    const CXmlAttribute* a = FindAttribute(attributeName);
    if (!a)
        return def;
    float v[4] = {0, 0, 0, 0};
    // The count decides alpha: "10 20 30" gives an opaque colour with alpha 255, while "10 20 30
    // 0" keeps its written 0. This lets text written from a ColorRGB be read back as a Color.
    const int count = ParseFloats(a->value.text, v, 4, 4);
    return Color(TruncateToByte(v[0]), TruncateToByte(v[1]), TruncateToByte(v[2]),
                 count < 4 ? static_cast<uint8_t>(255) : TruncateToByte(v[3]));
}

ColorRGB CXmlNode::GetAttributeColor(const char* attributeName, const ColorRGB& def) const
{
    const CXmlAttribute* a = FindAttribute(attributeName);
    if (!a)
        return def;
    float v[3] = {0, 0, 0};
    ParseFloats(a->value.text, v, 4, 3);
    return ColorRGB(TruncateToByte(v[0]), TruncateToByte(v[1]), TruncateToByte(v[2]));
}

}  // namespace Zek
