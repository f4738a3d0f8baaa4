#pragma once
// Splits a NUL-terminated text into identifiers, strings, numbers and single characters, skipping
// whitespace and comments and counting rows. The console splits its command lines with it.

#include "engine/core/Str.h"

namespace Zek
{

enum ScriptTokenType
{
    SCRIPT_TOKEN_NONE = 0,
    SCRIPT_TOKEN_IDENTIFIER = 1,
    SCRIPT_TOKEN_STRING = 2,
    SCRIPT_TOKEN_NUMBER = 3,
    SCRIPT_TOKEN_COMMA = 5,
    SCRIPT_TOKEN_BRACE_OPEN = 6,
    SCRIPT_TOKEN_BRACE_CLOSE = 7,
    SCRIPT_TOKEN_PAREN_OPEN = 8,
    SCRIPT_TOKEN_PAREN_CLOSE = 9,
    SCRIPT_TOKEN_MARKER_COMMENT = 10,   // "!--"
    SCRIPT_TOKEN_MARKER_BANG = 11,      // '!'
    SCRIPT_TOKEN_MARKER_QUESTION = 12,  // '?'
    SCRIPT_TOKEN_CHAR = 13,
};

enum ScriptTokenizerFlags
{
    SCRIPT_KEEP_QUOTES = 0x01,
    SCRIPT_MARKERS = 0x02,
    SCRIPT_SKIP_COMMENTS = 0x04,
    SCRIPT_PATHS = 0x08,
    SCRIPT_DEFAULT_FLAGS = SCRIPT_SKIP_COMMENTS | SCRIPT_PATHS,
};

class CScriptToken
{
public:
    void Reset();

    CStrL text;
    int type = SCRIPT_TOKEN_NONE;
    int row = 0;
    int rowsSkipped = 0;
};

class CScriptTokenizer
{
public:
    explicit CScriptTokenizer(const char* text);

    void SetFlags();  // back to the default flags
    void SetFlags(int flags) { mFlags = flags; }
    int GetFlags() const { return mFlags; }
    void Init(const char* text);

    // Fills the token with the next one; false at the end of the text or on an error (logged).
    bool NextToken(CScriptToken& token);

    bool IsAtEnd() const { return mAtEnd; }
    int GetRow() const { return mRow; }
    const char* GetCursor() const { return mCursor; }

private:
    enum SkipResult
    {
        SKIP_TOKEN,
        SKIP_END,
        SKIP_ERROR
    };
    SkipResult SkipBlanks();
    bool ReadString();
    bool ReadNumber();
    void ReadIdentifier();
    bool ReadMarker();

    const char* mCursor = nullptr;
    CScriptToken* mToken = nullptr;
    int mFlags = SCRIPT_DEFAULT_FLAGS;
    int mRow = 0;
    bool mAtEnd = false;
    int mCallRow = 0;
};

}  // namespace Zek
