/*
 * Cuts a script into tokens, one per call, by moving a single cursor over the text. NextToken
 * clears the caller's token, lets SkipBlanks pass over blanks and comments, then picks a reader by
 * the first character. The readers append to the token through mToken, so NextToken has to set it
 * before calling them. Rows count from 0, and the flags decide whether comments are skipped,
 * quotes kept, path characters joined to identifiers and markers recognised.
 */
#include "engine/core/ScriptTokenizer.h"

#include "engine/core/Log.h"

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

}  // namespace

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
    mFlags = SCRIPT_DEFAULT_FLAGS;
}

// Only the pointer is kept, so the text must stay alive and unchanged while it is being read. Null
// reads as an empty text. The flags are left alone, so a tokenizer given a new text keeps its
// settings.
void CScriptTokenizer::Init(const char* text)
{
    mCursor = text ? text : "";
    mRow = 0;
    mAtEnd = false;
}

CScriptTokenizer::SkipResult CScriptTokenizer::SkipBlanks()
{
    for (;;)
    {
        const unsigned char c = static_cast<unsigned char>(*mCursor);
        if (c == 0)
        {
            mAtEnd = true;
            return SKIP_END;
        }
        // Bytes from 0x80 up count as blanks here: outside a string, non-ASCII text ends an
        // identifier and yields no token of its own.
        if (c <= 32 || c >= 0x80)
        {
            if (c == '\n')
                ++mRow;
            ++mCursor;
            continue;
        }
        if (c == '/' && (mFlags & SCRIPT_SKIP_COMMENTS))
        {
            if (mCursor[1] == '/')
            {
                const char* p = mCursor + 2;
                while (*p && *p != '\n')
                    ++p;
                if (*p == 0)
                {
                    mCursor = p;
                    return SKIP_END;  // ends inside a line comment: the end flag stays clear
                }
                // The newline is passed together with the comment, so its row has to be counted
                // here.
                ++mRow;
                mCursor = p + 1;
                continue;
            }
            if (mCursor[1] == '*')
            {
                // The opening star counts as the star before a closing slash, so "/*/" is a whole comment.
                const char* p = mCursor + 2;
                // Comments do not nest: an inner opening only logs a warning, and the first star
                // and slash end the whole comment.
                for (;;)
                {
                    const char b = *p;
                    if (b == 0)
                    {
                        mCursor = p;
                        gLog.Warning("Open comment in script");
                        return SKIP_END;
                    }
                    if (b == '\n')
                        ++mRow;
                    else if (b == '/' && p[-1] == '*')
                        break;
                    else if (b == '/' && p[1] == '*')
                        gLog.Warning("Nested comment in script");
                    ++p;
                }
                mCursor = p + 1;
                continue;
            }
        }
        return SKIP_TOKEN;
    }
}

// The opening quote decides which one closes, so an apostrophe may stand inside double quotes. A
// backslash is an ordinary character and escapes nothing. On failure the token's type stays
// SCRIPT_TOKEN_NONE, with the text read so far left in it.
bool CScriptTokenizer::ReadString()
{
    CStrL& text = mToken->text;
    const char quote = *mCursor++;
    if (mFlags & SCRIPT_KEEP_QUOTES)
        text.AppendChar(quote);
    for (;;)
    {
        const char c = *mCursor;
        if (c == 0)
        {
            gLog.Error("Open string in script");
            return false;
        }
        // The newline stays unread, so the next call counts it and goes on with the following row.
        if (c == '\n')
        {
            gLog.Error("Newline on row %d in script.", mRow);
            return false;
        }
        ++mCursor;
        if (c == quote)
            break;
        text.AppendChar(c);
    }
    if (mFlags & SCRIPT_KEEP_QUOTES)
        text.AppendChar(quote);
    mToken->type = SCRIPT_TOKEN_STRING;
    return true;
}

bool CScriptTokenizer::ReadNumber()
{
    CStrL& text = mToken->text;
    mToken->type = SCRIPT_TOKEN_NUMBER;
    text.AppendChar(*mCursor++);
    int dots = 0;
    for (;;)
    {
        const char c = *mCursor;
        if (c == '.')
        {
            // The cursor stops at the extra dot: "1.2.3" fails with "1.2" in the token, and the
            // next call starts at ".3".
            if (++dots > 1)
            {
                gLog.Error("Number with too many dots in script. Row: %d", mRow);
                return false;
            }
        }
        else if (!IsDecimalDigit(static_cast<unsigned char>(c)))
            break;
        text.AppendChar(c);
        ++mCursor;
    }
    return true;
}

void CScriptTokenizer::ReadIdentifier()
{
    CStrL& text = mToken->text;
    mToken->type = SCRIPT_TOKEN_IDENTIFIER;
    text.AppendChar(*mCursor++);
    const bool paths = (mFlags & SCRIPT_PATHS) != 0;
    for (;;)
    {
        const unsigned char c = static_cast<unsigned char>(*mCursor);
        // With SCRIPT_PATHS a colon may continue an identifier but not begin one, so "C:/maps" is
        // one token. Comments are looked for only between tokens, so "a//b" is one token as well.
        const bool take = IsAsciiLetter(c) || IsDecimalDigit(c) || c == '#' || c == '-' || c == '_' ||
                          (paths && (IsPathChar(c) || c == ':'));
        if (!take)
            break;
        text.AppendChar(static_cast<char>(c));
        ++mCursor;
    }
}

bool CScriptTokenizer::ReadMarker()
{
    CStrL& text = mToken->text;
    // Tested before the lone '!', which would otherwise take the first character of "!--" and
    // split it.
    if (mCursor[0] == '!' && mCursor[1] == '-' && mCursor[2] == '-')
    {
        text = "!--";
        mToken->type = SCRIPT_TOKEN_MARKER_COMMENT;
        mCursor += 3;
        return true;
    }
    if (mCursor[0] == '!' || mCursor[0] == '?')
    {
        mToken->type = mCursor[0] == '!' ? SCRIPT_TOKEN_MARKER_BANG : SCRIPT_TOKEN_MARKER_QUESTION;
        text.AppendChar(*mCursor++);
        return true;
    }
    return false;
}

bool CScriptTokenizer::NextToken(CScriptToken& token)
{
    mToken = &token;
    // Taken before the blanks are skipped, so rowsSkipped counts the newlines passed in this call:
    // for "a", two newlines and "b", the second token gets row 2 and rowsSkipped 2.
    mCallRow = mRow;
    token.Reset();

    if (SkipBlanks() != SKIP_TOKEN)
        return false;

    token.row = mRow;
    token.rowsSkipped = mRow - mCallRow;

    const unsigned char c = static_cast<unsigned char>(*mCursor);
    if (c == '"' || c == '\'')
        return ReadString();
    // Numbers are tried before identifiers, so ".5" is a number while "./a" goes on to become a
    // path.
    if (IsDecimalDigit(c) || c == '+' || c == '-' ||
        (c == '.' && IsDecimalDigit(static_cast<unsigned char>(mCursor[1]))))
        return ReadNumber();
    if (IsAsciiLetter(c) || c == '$' || c == '*' || c == '_' || ((mFlags & SCRIPT_PATHS) && IsPathChar(c)))
    {
        ReadIdentifier();
        return true;
    }
    if ((mFlags & SCRIPT_MARKERS) && ReadMarker())
        return true;

    // Whatever no reader took becomes a token of one character and is consumed, so the cursor
    // moves on. With SCRIPT_MARKERS off, '!' ends up here as SCRIPT_TOKEN_CHAR.
    token.text.AppendChar(static_cast<char>(c));
    ++mCursor;
    switch (c)
    {
    case ',':
        token.type = SCRIPT_TOKEN_COMMA;
        break;
    case '{':
        token.type = SCRIPT_TOKEN_BRACE_OPEN;
        break;
    case '}':
        token.type = SCRIPT_TOKEN_BRACE_CLOSE;
        break;
    case '(':
        token.type = SCRIPT_TOKEN_PAREN_OPEN;
        break;
    case ')':
        token.type = SCRIPT_TOKEN_PAREN_CLOSE;
        break;
    default:
        token.type = SCRIPT_TOKEN_CHAR;
        break;
    }
    return true;
}

}  // namespace Zek
