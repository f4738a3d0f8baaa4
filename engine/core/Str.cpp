#include "Str.h"

#include "StrUtils.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace Zek
{

namespace
{

const int FORMAT_BUFFER_SIZE = 8192;
const int STRFORMAT_BUFFER_SIZE = 4096;
const int NUMBER_BUFFER_SIZE = 64;

int FoldedCompare(const char* a, const char* b, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const int ca = static_cast<unsigned char>(ToLowerAscii(a[i]));
        const int cb = static_cast<unsigned char>(ToLowerAscii(b[i]));
        if (ca != cb || ca == 0)
            return ca - cb;
    }
    return 0;
}

bool PrefixMatches(const char* text, const char* prefix, bool caseSensitive)
{
    const size_t n = strlen(prefix);
    if (caseSensitive)
        return strncmp(text, prefix, n) == 0;
    return FoldedCompare(text, prefix, static_cast<int>(n)) == 0;
}

} // namespace

void CStringBase::FreeHeap()
{
    if (m_text != GetInlineBuffer())
        free(m_text);
    m_text = GetInlineBuffer();
}

void CStringBase::MoveFrom(CStringBase& other, int otherInlineCapacity)
{
    char* otherInline = other.GetInlineBuffer();
    if (other.m_text == otherInline)
    {
        Assign(other.m_text, other.m_length);
        return;
    }
    if (m_text != GetInlineBuffer())
        free(m_text);
    m_text = other.m_text;
    m_length = other.m_length;
    m_capacity = other.m_capacity;
    other.m_text = otherInline;
    other.m_length = 0;
    other.m_capacity = otherInlineCapacity;
    otherInline[0] = 0;
}

bool CStringBase::PointsIntoBuffer(const char* p) const
{
    std::less<const char*> less;
    return !less(p, m_text) && less(p, m_text + m_capacity);
}

void CStringBase::Reserve(int n)
{
    if (m_capacity >= n)
        return;
    Grow(n);
}

void CStringBase::Grow(int n)
{
    const int capacity = (n + 31) & ~31;
    char* block = static_cast<char*>(malloc(capacity));
    // The whole text moves, zero bytes inside it included.
    memcpy(block, m_text, m_length);
    block[m_length] = 0;
    if (m_text == GetInlineBuffer())
        m_text[0] = 0;
    else
        free(m_text);
    m_text = block;
    m_capacity = capacity;
}

void CStringBase::Assign(const char* text, int n)
{
    if (n <= 0 || !text)
    {
        Clear();
        return;
    }
    if (PointsIntoBuffer(text))
    {
        if (n < m_capacity)
        {
            // A part of the own text: it fits where it is.
            memmove(m_text, text, n);
            m_length = n;
            m_text[n] = 0;
            return;
        }
        // Growing would release the source before the copy: take it aside first.
        CStrL copy;
        copy.Assign(text, n);
        Assign(copy.GetBuffer(), n);
        return;
    }
    m_length = 0;
    Reserve(n + 1);
    memcpy(m_text, text, n);
    m_length = n;
    m_text[n] = 0;
}

void CStringBase::Assign(const char* text)
{
    Assign(text, text ? static_cast<int>(strlen(text)) : 0);
}

void CStringBase::AssignString(const CStringBase& other)
{
    if (&other == this)
        return;
    Assign(other.m_text, other.m_length);
}

CStringBase& CStringBase::operator=(const char* text)
{
    Assign(text);
    return *this;
}

CStringBase& CStringBase::operator=(const CStringBase& other)
{
    AssignString(other);
    return *this;
}

void CStringBase::SetChar(char c)
{
    Assign(&c, 1);
}

void CStringBase::Clear()
{
    m_length = 0;
    m_text[0] = 0;
}

void CStringBase::Append(const char* text, int n)
{
    if (n <= 0 || !text)
        return;
    const int needed = m_length + n + 1;
    if (needed > m_capacity && PointsIntoBuffer(text))
    {
        // Growing would release the source before the copy: take it aside first.
        CStrL copy;
        copy.Assign(text, n);
        Append(copy.GetBuffer(), n);
        return;
    }
    Reserve(needed);
    memmove(m_text + m_length, text, n);
    m_length += n;
    m_text[m_length] = 0;
}

void CStringBase::Append(const char* text)
{
    if (text)
        Append(text, static_cast<int>(strlen(text)));
}

void CStringBase::Append(const CStringBase& other)
{
    Append(other.m_text, other.m_length);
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
    Reserve(m_length + 2);
    m_text[m_length++] = c;
    m_text[m_length] = 0;
}

void CStringBase::AppendCharFast(char c)
{
    Reserve(m_length + 2);
    m_text[m_length++] = c;
}

void CStringBase::AppendFast(const char* text)
{
    if (!text || !*text)
        return;
    const int n = static_cast<int>(strlen(text));
    if (m_length + n + 1 > m_capacity && PointsIntoBuffer(text))
    {
        CStrL copy;
        copy.Assign(text, n);
        AppendFast(copy.GetBuffer());
        return;
    }
    Reserve(m_length + n + 1);
    memmove(m_text + m_length, text, n);
    m_length += n;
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
    const int r = strcmp(m_text, text); // strcmp compares as unsigned bytes
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CStringBase::CompareN(const char* text, int n) const
{
    return n <= 0 ? 0 : strncmp(m_text, text ? text : "", n);
}

int CStringBase::CompareNoCase(const char* text) const
{
    return FoldedCompare(m_text, text ? text : "", INT32_MAX);
}

int CStringBase::CompareNoCaseN(const char* text, int n) const
{
    return FoldedCompare(m_text, text ? text : "", n);
}

bool CStringBase::StartsWith(const char* text, bool caseSensitive) const
{
    return PrefixMatches(m_text, text ? text : "", caseSensitive);
}

bool CStringBase::EndsWith(const char* text) const
{
    if (!text)
        text = "";
    const int n = static_cast<int>(strlen(text));
    if (n > m_length)
        return false;
    return memcmp(m_text + m_length - n, text, n) == 0;
}

void CStringBase::DropFirst(int n)
{
    if (n <= 0)
        return;
    if (n > m_length)
        n = m_length;
    memmove(m_text, m_text + n, m_length - n + 1);
    m_length -= n;
}

void CStringBase::DropLast(int n)
{
    if (n <= 0)
        return;
    m_length = n >= m_length ? 0 : m_length - n;
    m_text[m_length] = 0;
}

bool CStringBase::StripPrefix(const char* prefix, bool caseSensitive)
{
    if (!prefix)
        return true;
    if (!PrefixMatches(m_text, prefix, caseSensitive))
        return false;
    DropFirst(static_cast<int>(strlen(prefix)));
    return true;
}

void CStringBase::TrimRight(char c)
{
    while (m_length > 0 && m_text[m_length - 1] == c)
        --m_length;
    m_text[m_length] = 0;
}

void CStringBase::Right(int n, CStringBase& target) const
{
    const unsigned count = static_cast<unsigned>(n) < static_cast<unsigned>(m_length)
                               ? static_cast<unsigned>(n)
                               : static_cast<unsigned>(m_length);
    target.Assign(m_text + m_length - count, static_cast<int>(count));
}

void CStringBase::ToLower()
{
    for (int i = 0; i < m_length; ++i)
        m_text[i] = ToLowerAscii(m_text[i]);
}

void CStringBase::ReplaceChar(char from, char to)
{
    for (int i = 0; i < m_length; ++i)
    {
        if (m_text[i] == from)
            m_text[i] = to;
    }
}

bool CStringBase::NextToken(char separator, int& pos, CStringBase& target) const
{
    if (m_length < pos || pos < 0)
    {
        pos = 0;
        return false;
    }
    int end = pos;
    while (end < m_length && m_text[end] != separator)
        ++end;
    target.Clear();
    target.Append(m_text + pos, end - pos);
    target.Terminate();
    pos = end + 1;
    return true;
}

float CStringBase::ToFloat() const
{
    return static_cast<float>(atof(m_text));
}

double CStringBase::ToDouble() const
{
    return atof(m_text);
}

int CStringBase::ToInt() const
{
    return atoi(m_text);
}

void CStringBase::Format(const char* format, ...)
{
    char buffer[FORMAT_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    const int n = Vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    Assign(buffer, n);
}

int CStringBase::LastSeparatorIndex() const
{
    for (int i = m_length - 1; i >= 0; --i)
    {
        if (IsPathSeparatorOrColon(m_text[i]))
            return i;
    }
    return -1;
}

void CStringBase::GetPathInto(CStringBase& target) const
{
    target.Assign(m_text, LastSeparatorIndex() + 1);
}

CStrL CStringBase::GetPath() const
{
    CStrL path;
    GetPathInto(path);
    return path;
}

CStr CStringBase::GetFileName() const
{
    return CStr(m_text + LastSeparatorIndex() + 1);
}

CStr CStringBase::GetExtension() const
{
    const char* dot = strrchr(m_text, '.');
    return CStr(dot ? dot + 1 : "");
}

void CStringBase::StripExtension()
{
    for (int i = m_length - 1; i >= 0; --i)
    {
        if (m_text[i] == '.')
        {
            m_length = i;
            m_text[i] = 0;
            return;
        }
    }
}

void CStringBase::SetExtension(const char* e)
{
    StripExtension();
    if (!e)
        return;
    if (!strchr(e, '.'))
        AppendChar('.');
    Append(e);
}

int CStringBase::StripFileName(bool keepSeparator, CStringBase* target)
{
    int i = m_length - 1;
    while (i >= 0 && !IsPathSeparator(m_text[i]))
        --i;
    if (i < 0)
    {
        if (target && target != this)
            target->AssignString(*this);
        Clear();
        return 0;
    }
    if (target && target != this)
        target->Assign(m_text + i + 1, m_length - i - 1);
    m_length = keepSeparator ? i + 1 : i;
    m_text[m_length] = 0;
    return m_length;
}

void CStringBase::StripTrailingSeparator()
{
    if (m_length > 0 && IsPathSeparatorOrColon(m_text[m_length - 1]))
        m_text[--m_length] = 0;
}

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

} // namespace Zek
