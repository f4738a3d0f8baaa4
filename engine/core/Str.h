#pragma once
// The engine's own strings.
//
// Text is a run of bytes ended by a zero byte; the strings know no encoding (UTF-8 passes through as
// bytes) and every case operation touches the ASCII letters A-Z and a-z only. Each string owns its
// buffer and copying a string copies its text.
//
// `CStr` carries a 20-byte buffer inside the object (names, keys, extensions, short labels: up to 19
// characters without the heap); `CStrL` carries 244 bytes (paths, file names, lines of text: up to 243
// characters). Longer text moves to a heap block whose size is the requested size rounded up to a
// multiple of 32 bytes. Appending past a heap block of 256 bytes or more at least doubles the block, so a
// long text built piece by piece is copied a constant number of times per byte; Reserve and assignment
// take the requested size only. The capacity never shrinks: clearing, assigning a shorter text or cutting
// keeps the current buffer, and a string never moves back into its inline buffer.
//
// Lengths are signed 32-bit counts, so a string holds at most kMaxLength bytes. A change that would pass
// that (appending a text of 1.2 GB to itself), or whose block cannot be allocated, is refused before any
// byte moves: the string keeps the text it had and the engine log says so (the first few times a run).
//
// Main thread only, like everything that owns these strings.

#include <cstdint>

namespace Zek
{

class CStr;
class CStrL;

class CStringBase
{
public:
    virtual ~CStringBase() = default;

    // The buffer carried inside the concrete object; growth uses it to tell whether the current
    // buffer is the inline one. Overrides answer with their own member buffer.
    virtual char* GetInlineBuffer() = 0;

    // Access. The buffer is valid until the next change of the string; operator[] is unchecked,
    // callers keep the index within 0..Length().
    const char* GetBuffer() const { return mText; }
    int Length() const { return mLength; }
    int Capacity() const { return mCapacity; }  // bytes at GetBuffer(), terminator included
    bool IsEmpty() const { return mLength == 0; }
    char& operator[](int i) { return mText[i]; }
    const char& operator[](int i) const { return mText[i]; }

    // Makes room for n bytes, terminator included (rounded up to a multiple of 32 when it grows, never
    // more). False (logged) when the string cannot have that room; it is then as it was.
    bool Reserve(int n);

    // The longest text: the largest signed 32-bit capacity that is a multiple of 32, less the terminator.
    static constexpr int kMaxLength = (INT32_MAX & ~31) - 1;
    // Lowers the longest text a string takes (clamped to 0..kMaxLength), so that tests reach the limit
    // without a gigabyte, and starts the logged refusals afresh; returns the limit before.
    static int SetLengthLimit(int limit);

    // Assignment. The byte-count forms copy exactly n bytes (zero bytes included, the source need not be
    // terminated); a count of 0 clears. A null C text counts as empty. The source may lie inside this
    // string's own buffer.
    void Assign(const char* text, int n);
    void Assign(const char* text);
    void AssignString(const CStringBase& other);
    CStringBase& operator=(const char* text);
    CStringBase& operator=(const CStringBase& other);
    void SetChar(char c);
    void Clear();  // length 0, the buffer stays

    // Appending. A count of 0 does nothing; the source may lie inside this string's own buffer.
    void Append(const char* text, int n);
    void Append(const char* text);
    void Append(const CStringBase& other);
    CStringBase& operator+=(const char* text);
    CStringBase& operator+=(const CStringBase& other);
    CStringBase& operator+=(char c);
    void AppendChar(char c);
    void AppendNumber(int value);                      // "%d"
    void AppendInt(int value);                         // "%d"
    void AppendFloat(float value, int precision = 6);  // trailing zeros and point trimmed

    // Piece-by-piece writers (tokenizer, XML writer): these write no terminator; call Terminate() once
    // the text is complete.
    void AppendCharFast(char c);
    void AppendFast(const char* text);
    void Terminate() { mText[mLength] = 0; }

    // Comparison. Compare orders bytes as unsigned values up to the first terminator and gives -1, 0
    // or 1. The no-case forms fold A-Z only and give <0, 0 or >0.
    int Compare(const char* text) const;
    bool operator==(const char* text) const { return Compare(text) == 0; }
    bool operator==(const CStringBase& other) const { return Compare(other.mText) == 0; }
    bool NotEqual(const char* text) const { return Compare(text) != 0; }
    bool NotEqual(const CStringBase& other) const { return Compare(other.mText) != 0; }
    bool NotEquals(const char* text) const { return Compare(text) != 0; }
    bool NotEquals(const CStringBase& other) const { return Compare(other.mText) != 0; }
    int CompareN(const char* text, int n) const;  // strncmp
    int CompareNoCase(const char* text) const;
    int CompareNoCaseN(const char* text, int n) const;
    bool StartsWith(const char* text, bool caseSensitive = true) const;
    bool EndsWith(const char* text) const;  // case-sensitive

    // Editing in place.
    void DropFirst(int n);  // n clamped to 0..length
    void DropLast(int n);   // length becomes max(0, length - n)
    // Removes a leading prefix (compared as StartsWith); a null prefix gives true and changes nothing.
    bool StripPrefix(const char* prefix, bool caseSensitive = true);
    void TrimRight(char c);  // every trailing copy of c
    // The target receives the last min(n, length) bytes; n is compared unsigned, so a negative n
    // takes the whole text.
    void Right(int n, CStringBase& target) const;
    void ToLower();
    void ReplaceChar(char from, char to);
    // Splits at the separator: copies the bytes from pos up to the next separator (or the end) into the
    // target and moves pos past that separator. Gives false, with pos back at 0, once pos is past the
    // end. A text ending with the separator yields a final empty token.
    bool NextToken(char separator, int& pos, CStringBase& target) const;

    // Conversion with the C library (atof, atoi): text that is not a number gives 0.
    float ToFloat() const;
    double ToDouble() const;
    int ToInt() const;

    // printf into an 8,192-byte buffer; longer output is cut at 8,191 bytes.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Path operations. Separators are '/' and '\'; ':' (a drive letter) also ends the folder part
    // where noted.
    int LastSeparatorIndex() const;               // last '/', '\' or ':', or -1
    void GetPathInto(CStringBase& target) const;  // up to and including that separator
    CStrL GetPath() const;
    CStr GetFileName() const;   // after the last '/', '\' or ':'
    CStr GetExtension() const;  // after the last '.', empty without one
    void StripExtension();      // cuts at the last '.', which may lie in a folder name
    // Strips the extension, then appends e (with a '.' unless e contains one); a null e only strips.
    void SetExtension(const char* e);
    // Cuts at the last '/' or '\' (not ':'), keeping the separator or not; the target (may be null)
    // receives the file name. Without a separator the target receives the whole text and this string
    // becomes empty. Returns the new length.
    int StripFileName(bool keepSeparator, CStringBase* target);
    void StripTrailingSeparator();  // one final '/', '\' or ':'

protected:
    CStringBase(char* inlineBuffer, int inlineCapacity) : mText(inlineBuffer), mLength(0), mCapacity(inlineCapacity)
    {
        mText[0] = 0;
    }
    CStringBase(const CStringBase&) = delete;

    // Frees a heap buffer; the concrete destructors call it (the inline buffer is only known there).
    void FreeHeap();

    // Moves: a heap block changes owner instead of being copied (containers move their keys and
    // values as they grow); inline text is copied. The source is left empty on its inline buffer.
    void MoveFrom(CStringBase& other, int otherInlineCapacity);

private:
    // Appends grow geometrically once the heap block is this large; below it they step by 32 bytes.
    static constexpr int GEOMETRIC_GROWTH_FROM = 256;

    // Room for n bytes before an append: Reserve, or at least twice the current heap block past
    // GEOMETRIC_GROWTH_FROM (never past the limit). False (logged) when a text of n bytes would pass the
    // limit, whatever room the block has.
    bool ReserveToAppend(int64_t n);
    // A block of n bytes rounded up to 32; n is within the limit. False (logged) when it cannot be allocated.
    bool Grow(int64_t n);
    bool PointsIntoBuffer(const char* p) const;

    char* mText;
    int32_t mLength;
    int32_t mCapacity;
};

class CStr : public CStringBase
{
public:
    CStr() : CStringBase(mBuffer, INLINE_CAPACITY) {}
    CStr(const char* text) : CStringBase(mBuffer, INLINE_CAPACITY) { Assign(text); }
    CStr(const CStr& other) : CStringBase(mBuffer, INLINE_CAPACITY) { AssignString(other); }
    CStr(CStr&& other) noexcept : CStringBase(mBuffer, INLINE_CAPACITY) { MoveFrom(other, INLINE_CAPACITY); }
    CStr(const CStringBase& other) : CStringBase(mBuffer, INLINE_CAPACITY) { AssignString(other); }
    explicit CStr(int value) : CStringBase(mBuffer, INLINE_CAPACITY) { AppendInt(value); }
    explicit CStr(float value) : CStringBase(mBuffer, INLINE_CAPACITY) { AppendFloat(value); }
    ~CStr() override { FreeHeap(); }

    using CStringBase::operator=;
    CStr& operator=(const CStr& other)
    {
        AssignString(other);
        return *this;
    }
    CStr& operator=(CStr&& other) noexcept
    {
        if (this != &other)
            MoveFrom(other, INLINE_CAPACITY);
        return *this;
    }

    char* GetInlineBuffer() override { return mBuffer; }

    static constexpr int INLINE_CAPACITY = 20;
    // What a string of that many bytes holds on the heap at most: nothing while it fits the inline buffer, else
    // its block (a multiple of 32 with the terminator) and the C library's chunk header.
    static constexpr int64_t HeapBytesBound(int64_t length)
    {
        return length < INLINE_CAPACITY ? 0 : (length + 1 + 31) / 32 * 32 + 16;
    }

private:
    char mBuffer[INLINE_CAPACITY];
};

class CStrL : public CStringBase
{
public:
    CStrL() : CStringBase(mBuffer, INLINE_CAPACITY) {}
    CStrL(const char* text) : CStringBase(mBuffer, INLINE_CAPACITY) { Assign(text); }
    CStrL(const CStrL& other) : CStringBase(mBuffer, INLINE_CAPACITY) { AssignString(other); }
    CStrL(CStrL&& other) noexcept : CStringBase(mBuffer, INLINE_CAPACITY) { MoveFrom(other, INLINE_CAPACITY); }
    CStrL(const CStringBase& other) : CStringBase(mBuffer, INLINE_CAPACITY) { AssignString(other); }
    explicit CStrL(int value) : CStringBase(mBuffer, INLINE_CAPACITY) { AppendInt(value); }
    ~CStrL() override { FreeHeap(); }

    using CStringBase::operator=;
    CStrL& operator=(const CStrL& other)
    {
        AssignString(other);
        return *this;
    }
    CStrL& operator=(CStrL&& other) noexcept
    {
        if (this != &other)
            MoveFrom(other, INLINE_CAPACITY);
        return *this;
    }

    char* GetInlineBuffer() override { return mBuffer; }

    // Removes the last n path parts ('/' or '\'; a trailing separator does not count as a part):
    // content/guis/ and content/guis both become content for n = 1. When fewer than n separators
    // are found, and always for n = 0, the text becomes empty.
    void StripFolders(int n);

    static constexpr int INLINE_CAPACITY = 244;

private:
    char mBuffer[INLINE_CAPACITY];
};

// Concatenation into a new long string. A C text cannot carry an operator of its own, so the
// text-plus-number form takes the text as a string (CStrL("x") + 5).
CStrL operator+(const CStringBase& s, const char* text);
CStrL operator+(const CStringBase& s, int value);

// printf into a new long string through a 4,096-byte buffer; longer output is cut at 4,095 bytes.
CStrL StrFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace Zek
