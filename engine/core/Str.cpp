/*
 * Keeps each text in a buffer inside the string object until it outgrows it, then in a heap block.
 * Assign and Append carry the main load, and most of the other setters and path helpers end in
 * them. A request for room is first checked against a limit shared by all strings and then goes to
 * Grow; when either refuses, the string keeps its old text. The length is stored apart from the
 * terminator, so copies between strings keep zero bytes inside a text, while the comparisons built
 * on C functions stop at them.
 */
#include "engine/core/Str.h"

#include "engine/core/Log.h"
#include "engine/core/StrUtils.h"

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace Zek
{

namespace
{

// Format and StrFormat build their text in stack buffers of these sizes, which bound what one call
// can produce, terminator included.
const int FORMAT_BUFFER_SIZE = 8192;
const int STRFORMAT_BUFFER_SIZE = 4096;
const int NUMBER_BUFFER_SIZE = 64;

// Returns the difference of the first unequal bytes after folding, so only its sign matters: "abC"
// against "abd" gives 99 - 100 = -1. Equal bytes that are both zero end the loop, which lets
// callers pass SIZE_MAX for whole texts.
int FoldedCompare(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
        const int ca = static_cast<unsigned char>(ToLowerAscii(a[i]));
        const int cb = static_cast<unsigned char>(ToLowerAscii(b[i]));
        if (ca != cb || ca == 0)
            return ca - cb;
    }
    return 0;
}

// An empty prefix matches every text. A text shorter than the prefix fails at its terminator, so
// nothing past its end is read.
bool PrefixMatches(const char* text, const char* prefix, bool caseSensitive)
{
    const size_t n = strlen(prefix);
    if (caseSensitive)
        return strncmp(text, prefix, n) == 0;
    return FoldedCompare(text, prefix, n) == 0;
}

// Shared by all strings and threads. Relaxed access is enough because no other data is published
// through it; lowering it leaves texts already stored as they are.
std::atomic<int> gLengthLimit{CStringBase::kMaxLength};

// Refusals logged so far; a loop that keeps trying past the limit must not fill the log.
std::atomic<int> gRefusalsLogged{0};
constexpr int REFUSALS_LOGGED = 10;
// The log builds strings of its own: a refusal met while one is being logged is not logged again.
thread_local bool tLoggingRefusal = false;

void LogRefusal(int64_t length, const char* why)
{
    // Tested before the counter moves, so a nested refusal does not use up one of the logged ones.
    if (tLoggingRefusal)
        return;
    const int n = gRefusalsLogged.fetch_add(1, std::memory_order_relaxed) + 1;
    if (n > REFUSALS_LOGGED)
        return;
    tLoggingRefusal = true;
    gLog.Error("A text of %lld bytes was not stored: %s%s", static_cast<long long>(length), why,
               n == REFUSALS_LOGGED ? " (further refusals are not logged)" : "");
    tLoggingRefusal = false;
}

// True when a text that needs this many bytes, terminator included, is within the limit; else logged.
bool WithinLimit(int64_t bytes)
{
    // The limit counts characters and the argument counts bytes, hence the + 1: with a limit of
    // 10, 11 bytes pass and 12 are refused and logged as a text of 11. The sum is made in 64 bits
    // so that it cannot overflow.
    const int limit = gLengthLimit.load(std::memory_order_relaxed);
    if (bytes <= static_cast<int64_t>(limit) + 1)
        return true;
    char why[64];
    Snprintf(why, sizeof(why), "longer than a string holds (%d bytes)", limit);
    LogRefusal(bytes - 1, why);
    return false;
}

}  // namespace

// Clamps the limit to 0..kMaxLength and returns the previous one, so a caller can put it back. The
// count of logged refusals starts again with each call.
int CStringBase::SetLengthLimit(int limit)
{
    if (limit < 0)
        limit = 0;
    if (limit > kMaxLength)
        limit = kMaxLength;
    gRefusalsLogged.store(0, std::memory_order_relaxed);
    return gLengthLimit.exchange(limit, std::memory_order_relaxed);
}

// Length and capacity keep their old values, so the caller must set them before the string is used
// again.
void CStringBase::FreeHeap()
{
    if (mText != GetInlineBuffer())
        free(mText);
    mText = GetInlineBuffer();
}

// The capacity of the other's inline buffer comes as an argument because it must be restored once
// its heap block is taken.
void CStringBase::MoveFrom(CStringBase& other, int otherInlineCapacity)
{
    char* otherInline = other.GetInlineBuffer();
    if (other.mText == otherInline)
    {
        // Inline text lives inside the other object and cannot change owner, so it is copied; the
        // other string then keeps its text, whereas giving up a heap block leaves it empty.
        Assign(other.mText, other.mLength);
        return;
    }
    if (mText != GetInlineBuffer())
        free(mText);
    mText = other.mText;
    mLength = other.mLength;
    mCapacity = other.mCapacity;
    other.mText = otherInline;
    other.mLength = 0;
    other.mCapacity = otherInlineCapacity;
    otherInline[0] = 0;
}

bool CStringBase::PointsIntoBuffer(const char* p) const
{
    // std::less orders pointers into unrelated blocks, for which the built-in comparison promises
    // no result. The range covers the whole capacity, not just the text.
    std::less<const char*> less;
    return !less(p, mText) && less(p, mText + mCapacity);
}

// n counts bytes with the terminator. The block grows to n rounded up, without the doubling of
// ReserveToAppend, and the text is kept.
bool CStringBase::Reserve(int n)
{
    if (mCapacity >= n)
        return true;
    return WithinLimit(n) && Grow(n);
}

bool CStringBase::ReserveToAppend(int64_t n)
{
    // The limit bounds the text, not the block: a block rounded past it must not let the text follow.
    if (!WithinLimit(n))
        return false;
    if (mCapacity >= n)
        return true;
    // Past a short text the block at least doubles, so that a text built piece by piece costs a constant
    // per byte however long it gets; short names and paths keep the tight 32-byte steps.
    if (mText != GetInlineBuffer() && mCapacity >= GEOMETRIC_GROWTH_FROM)
    {
        // A 4096-byte block past the threshold that needs 4100 bytes goes to 8192, but one that
        // needs 9000 takes that figure, which Grow rounds to 9024. The doubled size is capped at
        // the limit plus terminator, so doubling alone never causes a refusal.
        const int64_t doubled = static_cast<int64_t>(mCapacity) * 2;
        const int64_t largest = static_cast<int64_t>(gLengthLimit.load(std::memory_order_relaxed)) + 1;
        if (n < doubled)
            n = doubled < largest ? doubled : largest;
    }
    return Grow(n);
}

// Rounds up to a multiple of 32: 33 bytes become 64, while 32 stay 32. Callers check the limit
// first. On failure pointer, length and capacity are unchanged, since realloc leaves the old block
// valid when it returns null.
bool CStringBase::Grow(int64_t n)
{
    // n is within the limit, so the rounded capacity still fits the signed 32-bit field.
    const int capacity = static_cast<int>((n + 31) & ~static_cast<int64_t>(31));
    if (mText != GetInlineBuffer())
    {
        // A heap block is resized where it lies when the allocator can (large blocks are remapped, not
        // copied); the bytes past the text need not survive.
        char* block = static_cast<char*>(realloc(mText, static_cast<size_t>(capacity)));
        if (!block)
        {
            LogRefusal(n - 1, "no memory for it");
            return false;
        }
        mText = block;
        // The terminator is written anew because the text may come from the Fast appenders, which
        // leave none, or from Assign, which has set the length to 0.
        mText[mLength] = 0;
        mCapacity = capacity;
        return true;
    }
    char* block = static_cast<char*>(malloc(static_cast<size_t>(capacity)));
    if (!block)
    {
        LogRefusal(n - 1, "no memory for it");
        return false;
    }
    // The whole text moves, zero bytes inside it included.
    memcpy(block, mText, mLength);
    block[mLength] = 0;
    mText[0] = 0;
    mText = block;
    mCapacity = capacity;
    return true;
}

// Empty or null input clears the text but keeps the block; a refused one leaves the old text in
// place.
void CStringBase::Assign(const char* text, int n)
{
    if (n <= 0 || !text)
    {
        Clear();
        return;
    }
    if (!WithinLimit(static_cast<int64_t>(n) + 1))
        return;
    if (PointsIntoBuffer(text))
    {
        // Strictly less, so that the terminator fits as well. Source and target may overlap, which
        // is why the bytes are moved with memmove.
        if (n < mCapacity)
        {
            // A part of the own text: it fits where it is.
            memmove(mText, text, n);
            mLength = n;
            mText[n] = 0;
            return;
        }
        // Growing would release the source before the copy: take it aside first.
        CStrL copy;
        copy.Assign(text, n);
        // A refused copy has another length, and the string then stays as it was. Otherwise the
        // second call reads from outside this buffer, so it cannot come back to this branch.
        if (copy.Length() == n)
            Assign(copy.GetBuffer(), n);
        return;
    }
    // The old text need not move into a new block; it is back when no block can be had.
    const int oldLength = mLength;
    mLength = 0;
    if (!Reserve(n + 1))
    {
        mLength = oldLength;
        return;
    }
    memcpy(mText, text, n);
    mLength = n;
    mText[n] = 0;
}

void CStringBase::Assign(const char* text)
{
    const size_t n = text ? strlen(text) : 0;
    if (n > static_cast<size_t>(kMaxLength))
    {
        // Called only for its log entry: this length is past any limit that can be set. Testing
        // before the cast keeps a huge size_t from turning into a small or negative int.
        WithinLimit(static_cast<int64_t>(n) + 1);
        return;
    }
    Assign(text, static_cast<int>(n));
}

void CStringBase::AssignString(const CStringBase& other)
{
    if (&other == this)
        return;
    // Passes the stored length instead of measuring, so zero bytes inside the text survive.
    Assign(other.mText, other.mLength);
}

CStringBase& CStringBase::operator=(const char* text)
{
    Assign(text);
    return *this;
}

// Copies the characters; a member-wise copy would leave two strings owning one block.
CStringBase& CStringBase::operator=(const CStringBase& other)
{
    AssignString(other);
    return *this;
}

void CStringBase::SetChar(char c)
{
    // The explicit length makes a zero character a text of length 1, not an empty one.
    Assign(&c, 1);
}

void CStringBase::Clear()
{
    mLength = 0;
    mText[0] = 0;
}

void CStringBase::Append(const char* text, int n)
{
    if (n <= 0 || !text)
        return;
    // Summed in 64 bits: two texts of over a gigabyte each pass what a length can count.
    const int64_t needed = static_cast<int64_t>(mLength) + n + 1;
    if (!WithinLimit(needed))
        return;
    // Own text is a problem only when the block must grow; if there is room, the source stays put
    // and is copied directly.
    if (needed > mCapacity && PointsIntoBuffer(text))
    {
        // Growing would release the source before the copy: take it aside first.
        CStrL copy;
        copy.Assign(text, n);
        if (copy.Length() == n)
            Append(copy.GetBuffer(), n);
        return;
    }
    if (!ReserveToAppend(needed))
        return;
    // The source may be part of this buffer and reach into the target range, so memcpy would not
    // do.
    memmove(mText + mLength, text, n);
    mLength += n;
    mText[mLength] = 0;
}

void CStringBase::Append(const char* text)
{
    if (!text)
        return;
    const size_t n = strlen(text);
    if (n > static_cast<size_t>(kMaxLength))
    {
        WithinLimit(static_cast<int64_t>(mLength) + static_cast<int64_t>(n) + 1);
        return;
    }
    Append(text, static_cast<int>(n));
}

void CStringBase::Append(const CStringBase& other)
{
    Append(other.mText, other.mLength);
}

CStringBase& CStringBase::operator+=(const char* text)
{
    Append(text);
    return *this;
}

CStringBase& CStringBase::operator+=(const CStringBase& other)
{
    Append(other);
    return *this;
}

CStringBase& CStringBase::operator+=(char c)
{
    AppendChar(c);
    return *this;
}

void CStringBase::AppendChar(char c)
{
    // Two bytes more than the length: the character and the terminator. 31 characters in a 32-byte
    // block need 33, so the block grows.
    if (!ReserveToAppend(static_cast<int64_t>(mLength) + 2))
        return;
    mText[mLength++] = c;
    mText[mLength] = 0;
}

// Skips the terminator to save a write per character in long runs. The caller must terminate the
// text before anything reads it as a C string; room for that byte is already reserved.
void CStringBase::AppendCharFast(char c)
{
    if (!ReserveToAppend(static_cast<int64_t>(mLength) + 2))
        return;
    mText[mLength++] = c;
}

// Like AppendCharFast, leaves the text without a terminator.
void CStringBase::AppendFast(const char* text)
{
    if (!text || !*text)
        return;
    const size_t length = strlen(text);
    const int64_t needed = static_cast<int64_t>(mLength) + static_cast<int64_t>(length) + 1;
    if (!WithinLimit(needed))
        return;
    // The cast cannot lose anything, as the limit check has already bounded the length.
    const int n = static_cast<int>(length);
    if (needed > mCapacity && PointsIntoBuffer(text))
    {
        CStrL copy;
        copy.Assign(text, n);
        if (copy.Length() == n)
            AppendFast(copy.GetBuffer());
        return;
    }
    if (!ReserveToAppend(needed))
        return;
    memmove(mText + mLength, text, n);
    mLength += n;
}

void CStringBase::AppendNumber(int value)
{
    char buffer[NUMBER_BUFFER_SIZE];
    const int n = Snprintf(buffer, sizeof(buffer), "%d", value);
    Append(buffer, n);
}

void CStringBase::AppendInt(int value)
{
    AppendNumber(value);
}

void CStringBase::AppendFloat(float value, int precision)
{
    char buffer[NUMBER_BUFFER_SIZE];
    const int n = FormatFloatTrimmed(buffer, sizeof(buffer), value, precision);
    Append(buffer, n);
}

int CStringBase::Compare(const char* text) const
{
    if (!text)
        text = "";
    const int r = strcmp(mText, text);  // strcmp compares as unsigned bytes
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CStringBase::CompareN(const char* text, int n) const
{
    // A negative n would turn into a huge size_t, so it is caught here and counts as equal.
    return n <= 0 ? 0 : strncmp(mText, text ? text : "", n);
}

int CStringBase::CompareNoCase(const char* text) const
{
    return FoldedCompare(mText, text ? text : "", SIZE_MAX);
}

int CStringBase::CompareNoCaseN(const char* text, int n) const
{
    return n <= 0 ? 0 : FoldedCompare(mText, text ? text : "", static_cast<size_t>(n));
}

bool CStringBase::StartsWith(const char* text, bool caseSensitive) const
{
    return PrefixMatches(mText, text ? text : "", caseSensitive);
}

bool CStringBase::EndsWith(const char* text) const
{
    if (!text)
        text = "";
    const size_t n = strlen(text);
    // Keeps the start of the comparison inside the text. For "ball.wav" and ".wav" it begins at 8
    // - 4 = 4; an empty ending always matches.
    if (n > static_cast<size_t>(mLength))
        return false;
    return memcmp(mText + mLength - n, text, n) == 0;
}

void CStringBase::DropFirst(int n)
{
    if (n <= 0)
        return;
    if (n > mLength)
        n = mLength;
    // The + 1 moves the terminator too: dropping 2 from "abcde" moves 4 bytes and leaves "cde".
    memmove(mText, mText + n, mLength - n + 1);
    mLength -= n;
}

void CStringBase::DropLast(int n)
{
    if (n <= 0)
        return;
    mLength = n >= mLength ? 0 : mLength - n;
    mText[mLength] = 0;
}

// A null prefix counts as stripped: true, with the text unchanged. False also leaves it unchanged.
bool CStringBase::StripPrefix(const char* prefix, bool caseSensitive)
{
    if (!prefix)
        return true;
    if (!PrefixMatches(mText, prefix, caseSensitive))
        return false;
    DropFirst(static_cast<int>(strlen(prefix)));
    return true;
}

void CStringBase::TrimRight(char c)
{
    while (mLength > 0 && mText[mLength - 1] == c)
        --mLength;
    mText[mLength] = 0;
}

void CStringBase::Right(int n, CStringBase& target) const
{
    // Compared as unsigned, a negative n becomes very large and yields the whole text. For n = 3,
    // "sound" gives the part from index 2, "und".
    const unsigned count = static_cast<unsigned>(n) < static_cast<unsigned>(mLength) ? static_cast<unsigned>(n)
                                                                                     : static_cast<unsigned>(mLength);
    target.Assign(mText + mLength - count, static_cast<int>(count));
}

void CStringBase::ToLower()
{
    for (int i = 0; i < mLength; ++i)
        mText[i] = ToLowerAscii(mText[i]);
}

void CStringBase::ReplaceChar(char from, char to)
{
    for (int i = 0; i < mLength; ++i)
    {
        if (mText[i] == from)
            mText[i] = to;
    }
}

// Start with pos at 0 and pass it back unchanged. "a,b" gives "a" (pos 2), "b" (pos 4), then false
// with pos reset to 0. Empty tokens are reported, also after a closing separator, and an empty
// text gives one empty token.
bool CStringBase::NextToken(char separator, int& pos, CStringBase& target) const
{
    if (mLength < pos || pos < 0)
    {
        pos = 0;
        return false;
    }
    int end = pos;
    while (end < mLength && mText[end] != separator)
        ++end;
    target.Clear();
    target.Append(mText + pos, end - pos);
    target.Terminate();
    pos = end + 1;
    return true;
}

float CStringBase::ToFloat() const
{
    // atof reads the leading number and ignores the rest, so "12.5mm" gives 12.5; text without a
    // number gives 0.
    return static_cast<float>(atof(mText));
}

double CStringBase::ToDouble() const
{
    return atof(mText);
}

int CStringBase::ToInt() const
{
    return atoi(mText);
}

void CStringBase::Format(const char* format, ...)
{
    char buffer[FORMAT_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    const int n = Vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    // Assigned only after formatting is done, so the arguments may point into this string's own
    // text.
    Assign(buffer, n);
}

int CStringBase::LastSeparatorIndex() const
{
    for (int i = mLength - 1; i >= 0; --i)
    {
        if (IsPathSeparatorOrColon(mText[i]))
            return i;
    }
    return -1;
}

void CStringBase::GetPathInto(CStringBase& target) const
{
    // The index plus one is the length up to and including the separator: 2 for "a/b.txt", giving
    // "a/". With no separator, -1 + 1 = 0 clears the target.
    target.Assign(mText, LastSeparatorIndex() + 1);
}

CStrL CStringBase::GetPath() const
{
    CStrL path;
    GetPathInto(path);
    return path;
}

CStr CStringBase::GetFileName() const
{
    return CStr(mText + LastSeparatorIndex() + 1);
}

CStr CStringBase::GetExtension() const
{
    const char* dot = strrchr(mText, '.');
    return CStr(dot ? dot + 1 : "");
}

void CStringBase::StripExtension()
{
    for (int i = mLength - 1; i >= 0; --i)
    {
        if (mText[i] == '.')
        {
            mLength = i;
            mText[i] = 0;
            return;
        }
    }
}

// "wav" and ".wav" both turn "hit.ogg" into "hit.wav"; null only removes the old extension.
void CStringBase::SetExtension(const char* e)
{
    StripExtension();
    if (!e)
        return;
    if (!strchr(e, '.'))
        AppendChar('.');
    Append(e);
}

// With "a/b.txt" the target gets "b.txt" and "a/" or "a" remains. A text without a separator is
// all file name: it goes to the target and this string ends up empty. Returns the remaining
// length.
int CStringBase::StripFileName(bool keepSeparator, CStringBase* target)
{
    int i = mLength - 1;
    while (i >= 0 && !IsPathSeparator(mText[i]))
        --i;
    if (i < 0)
    {
        if (target && target != this)
            target->AssignString(*this);
        Clear();
        return 0;
    }
    // Must come before the cut, whose terminator can overwrite the first character of the file
    // name.
    if (target && target != this)
        target->Assign(mText + i + 1, mLength - i - 1);
    mLength = keepSeparator ? i + 1 : i;
    mText[mLength] = 0;
    return mLength;
}

void CStringBase::StripTrailingSeparator()
{
    if (mLength > 0 && IsPathSeparatorOrColon(mText[mLength - 1]))
        mText[--mLength] = 0;
}

// Cuts at the n-th separator from the end, which goes as well; one closing separator is not
// counted. "a/b/c/" with n = 1 stops at index 3 and drops 6 - 3 = 3 characters, leaving "a/b".
// With too few separators the text becomes empty.
void CStrL::StripFolders(int n)
{
    int length = Length();
    if (length == 0)
        return;
    int i = length - 1;
    if (IsPathSeparator((*this)[i]))
        --i;
    int count = 0;
    for (; i > 0; --i)
    {
        if (IsPathSeparator((*this)[i]) && ++count == n)
            break;
    }
    DropLast(i > 0 ? length - i : length);
}

CStrL operator+(const CStringBase& s, const char* text)
{
    CStrL result(s);
    result.Append(text);
    return result;
}

CStrL operator+(const CStringBase& s, int value)
{
    CStrL result(s);
    result.AppendInt(value);
    return result;
}

CStrL StrFormat(const char* format, ...)
{
    char buffer[STRFORMAT_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    const int n = Vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    CStrL result;
    result.Assign(buffer, n);
    return result;
}

}  // namespace Zek
