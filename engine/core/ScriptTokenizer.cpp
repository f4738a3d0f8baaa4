#include "ScriptTokenizer.h"

#include "Log.h"

namespace Zek
{

namespace
{

bool IsAsciiLetter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDecimalDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

bool IsPathChar(unsigned char c)
{
    return c == '.' || c == '/' || c == '\\';
}

} // namespace

void CScriptToken::Reset()
{
    text.Clear();
    type = SCRIPT_TOKEN_NONE;
}

CScriptTokenizer::CScriptTokenizer(const char* text)
{
    Init(text);
}

void CScriptTokenizer::SetFlags()
{
    m_flags = SCRIPT_DEFAULT_FLAGS;
}

void CScriptTokenizer::Init(const char* text)
{
    m_cursor = text ? text : "";
    m_row = 0;
    m_atEnd = false;
}

CScriptTokenizer::SkipResult CScriptTokenizer::SkipBlanks()
{
    for (;;)
    {
        const unsigned char c = static_cast<unsigned char>(*m_cursor);
        if (c == 0)
        {
            m_atEnd = true;
            return SKIP_END;
        }
        if (c <= 32 || c >= 0x80)
        {
            if (c == '\n')
                ++m_row;
            ++m_cursor;
            continue;
        }
        if (c == '/' && (m_flags & SCRIPT_SKIP_COMMENTS))
        {
            if (m_cursor[1] == '/')
            {
                const char* p = m_cursor + 2;
                while (*p && *p != '\n')
                    ++p;
                if (*p == 0)
                {
                    m_cursor = p;
                    return SKIP_END; // ends inside a line comment: the end flag stays clear
                }
                ++m_row;
                m_cursor = p + 1;
                continue;
            }
            if (m_cursor[1] == '*')
            {
                // The opening star counts as the star before a closing slash, so "/*/" is a whole comment.
                const char* p = m_cursor + 2;
                for (;;)
                {
                    const char b = *p;
                    if (b == 0)
                    {
                        m_cursor = p;
                        gLog.Warning("Open comment in script");
                        return SKIP_END;
                    }
                    if (b == '\n')
                        ++m_row;
                    else if (b == '/' && p[-1] == '*')
                        break;
                    else if (b == '/' && p[1] == '*')
                        gLog.Warning("Nested comment in script");
                    ++p;
                }
                m_cursor = p + 1;
                continue;
            }
        }
        return SKIP_TOKEN;
    }
}

bool CScriptTokenizer::ReadString()
{
    CStrL& text = m_token->text;
    const char quote = *m_cursor++;
    if (m_flags & SCRIPT_KEEP_QUOTES)
        text.AppendChar(quote);
    for (;;)
    {
        const char c = *m_cursor;
        if (c == 0)
        {
            gLog.Error("Open string in script");
            return false;
        }
        if (c == '\n')
        {
            gLog.Error("Newline on row %d in script.", m_row);
            return false;
        }
        ++m_cursor;
        if (c == quote)
            break;
        text.AppendChar(c);
    }
    if (m_flags & SCRIPT_KEEP_QUOTES)
        text.AppendChar(quote);
    m_token->type = SCRIPT_TOKEN_STRING;
    return true;
}

bool CScriptTokenizer::ReadNumber()
{
    CStrL& text = m_token->text;
    m_token->type = SCRIPT_TOKEN_NUMBER;
    text.AppendChar(*m_cursor++);
    int dots = 0;
    for (;;)
    {
        const char c = *m_cursor;
        if (c == '.')
        {
            if (++dots > 1)
            {
                gLog.Error("Number with too many dots in script. Row: %d", m_row);
                return false;
            }
        }
        else if (!IsDecimalDigit(static_cast<unsigned char>(c)))
            break;
        text.AppendChar(c);
        ++m_cursor;
    }
    return true;
}

void CScriptTokenizer::ReadIdentifier()
{
    CStrL& text = m_token->text;
    m_token->type = SCRIPT_TOKEN_IDENTIFIER;
    text.AppendChar(*m_cursor++);
    const bool paths = (m_flags & SCRIPT_PATHS) != 0;
    for (;;)
    {
        const unsigned char c = static_cast<unsigned char>(*m_cursor);
        const bool take = IsAsciiLetter(c) || IsDecimalDigit(c) || c == '#' || c == '-' || c == '_' ||
                          (paths && (IsPathChar(c) || c == ':'));
        if (!take)
            break;
        text.AppendChar(static_cast<char>(c));
        ++m_cursor;
    }
}

bool CScriptTokenizer::ReadMarker()
{
    CStrL& text = m_token->text;
    if (m_cursor[0] == '!' && m_cursor[1] == '-' && m_cursor[2] == '-')
    {
        text = "!--";
        m_token->type = SCRIPT_TOKEN_MARKER_COMMENT;
        m_cursor += 3;
        return true;
    }
    if (m_cursor[0] == '!' || m_cursor[0] == '?')
    {
        m_token->type = m_cursor[0] == '!' ? SCRIPT_TOKEN_MARKER_BANG : SCRIPT_TOKEN_MARKER_QUESTION;
        text.AppendChar(*m_cursor++);
        return true;
    }
    return false;
}

bool CScriptTokenizer::NextToken(CScriptToken& token)
{
    m_token = &token;
    m_callRow = m_row;
    token.Reset();

    if (SkipBlanks() != SKIP_TOKEN)
        return false;

    token.row = m_row;
    token.rowsSkipped = m_row - m_callRow;

    const unsigned char c = static_cast<unsigned char>(*m_cursor);
    if (c == '"' || c == '\'')
        return ReadString();
    if (IsDecimalDigit(c) || c == '+' || c == '-' || (c == '.' && IsDecimalDigit(static_cast<unsigned char>(m_cursor[1]))))
        return ReadNumber();
    if (IsAsciiLetter(c) || c == '$' || c == '*' || c == '_' || ((m_flags & SCRIPT_PATHS) && IsPathChar(c)))
    {
        ReadIdentifier();
        return true;
    }
    if ((m_flags & SCRIPT_MARKERS) && ReadMarker())
        return true;

    token.text.AppendChar(static_cast<char>(c));
    ++m_cursor;
    switch (c)
    {
    case ',': token.type = SCRIPT_TOKEN_COMMA; break;
    case '{': token.type = SCRIPT_TOKEN_BRACE_OPEN; break;
    case '}': token.type = SCRIPT_TOKEN_BRACE_CLOSE; break;
    case '(': token.type = SCRIPT_TOKEN_PAREN_OPEN; break;
    case ')': token.type = SCRIPT_TOKEN_PAREN_CLOSE; break;
    default: token.type = SCRIPT_TOKEN_CHAR; break;
    }
    return true;
}

} // namespace Zek
