/*
 * Keeps the console's text in a ring of lines, edits and runs the commands typed there, and draws
 * the panel. The line at mWriteLine is both the newest line and the input line: ']' in column 0,
 * the typed text, then '_' at mCursor. Submitting it passes through Execute, which splits it into
 * tokens, and ExecuteCommand, which finds the entry in the command manager; lines from a command
 * file join the same path at Execute. Output returns through AddLine, which writes over the input
 * line and puts the prompt back after a final line break. The ring is filled downwards, so higher
 * indexes, wrapped, hold older lines.
 */
#include "engine/framework/Console.h"

#include "engine/core/ConsoleVar.h"
#include "engine/core/Platform.h"
#include "engine/core/ScriptTokenizer.h"
#include "engine/core/Str.h"
#include "engine/core/StrUtils.h"

#include "engine/core/DebugText.h"

#include "engine/render/Batcher.h"
#include "engine/render/Font.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

CConsole gConsole;

namespace
{
// Kept outside CConsole, whose methods do not look at it: callers ask Console_IsOpen and decide
// themselves whether to draw or to pass keys on.
bool gConsoleOpen = false;

constexpr int kMaxArgs = 8;
constexpr long kExecFileMaxBytes = 1 << 20;
// With the leading ']' a full input line takes 128 bytes: 1 + 125 + 1 + 1.
constexpr int kMaxInput = 125;  // typed characters; the cursor character and the terminator follow

// The remainder of a negative number is negative or zero in C++, so the count is added and the
// remainder taken again: -1 gives kLines - 1. Callers can step past either end of the ring.
int WrapLine(int index)
{
    return ((index % CConsole::kLines) + CConsole::kLines) % CConsole::kLines;
}

// Filters typed characters only; printed text does not pass here. '_' may be typed although it
// also draws the cursor, because the cursor is found by mCursor and not by its character.
bool IsAcceptedChar(int c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    return c == ' ' || c == '"' || c == '_' || c == '-' || c == ',' || c == '.' || c == '/' || c == '\\' || c == ':';
}

void CmdExecFile(const char** args, int)
{
    gConsole.ExecFile(args[0]);
}

void CmdHelp(const char**, int)
{
    gConsole.PrintHelp();
}

void CmdEcho(const char** args, int)
{
    gConsole.AddLine(args[0], 0, 255, 0);
}

void CmdCls(const char**, int)
{
    gConsole.Clear();
}
}  // namespace

CConsole::CConsole()
{
    // Column 0 holds the ']', so the first typed character goes to column 1.
    mCursor = 1;
    mHistoryWrite = mHistoryBrowse = mHistoryCount = 0;
    mCompletionCount = mCompletionIndex = 0;
    for (auto& entry : mHistory)
        entry[0] = 0;
    Clear();
    NewLine();
    ResetInputLine();
}

// Leaves mCursor, the history and the completions alone and writes no prompt: the caller puts that
// back with ResetInputLine.
void CConsole::Clear()
{
    for (Line& line : mLines)
    {
        line.text[0] = 0;
        line.color = Zek::Color(255, 255, 255, 255);
    }
    mWriteLine = 0;
    mView = 0;
}

// Steps down, from 0 to kLines - 1, and so reuses the oldest line. The view jumps back to the
// newest line. The line's colour is not reset, which is why AddLine sets it again after each call.
void CConsole::NewLine()
{
    mWriteLine = WrapLine(mWriteLine - 1);
    mLines[mWriteLine].text[0] = 0;
    mView = mWriteLine;
}

void CConsole::ResetInputLine()
{
    // The third byte copied is the terminator. mCursor is not touched, so it has to be set to 1
    // separately.
    std::memcpy(mLines[mWriteLine].text, "]_", 3);
}

void CConsole::AddLine(const char* text, uint8_t r, uint8_t g, uint8_t b)
{
    if (!text || !text[0])
        return;
    const Zek::Color color(r, g, b, 255);
    mLines[mWriteLine].color = color;
    int pos = 0;
    // Printing stops at the first byte outside ASCII; what came before it is kept.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p && *p < 0x80; ++p)
    {
        char* line = mLines[mWriteLine].text;
        if (*p == '\n')
        {
            line[pos] = 0;
            NewLine();
            mLines[mWriteLine].color = color;
            pos = 0;
            continue;
        }
        // A full line holds kLineBytes - 2 characters, then '>' to show that it continues, then
        // the terminator. The character at hand has not been stored yet, so it becomes the first
        // of the next line.
        if (pos == kLineBytes - 2)
        {
            line[kLineBytes - 2] = '>';
            line[kLineBytes - 1] = 0;
            NewLine();
            mLines[mWriteLine].color = color;
            pos = 0;
            line = mLines[mWriteLine].text;
        }
        line[pos++] = static_cast<char>(*p);
    }
    // Position 0 means that the text ended with a line break, so the fresh line becomes the input
    // line again. FormatLine ends its text with a break for this.
    if (pos == 0)
        ResetInputLine();
    else
        mLines[mWriteLine].text[pos] = 0;
}

namespace
{
// One console line from a format: cut to what the buffer holds, ended by a line break.
void FormatLine(char (&buffer)[1024], const char* format, va_list args)
{
    // A result longer than 1022 characters is cut there, so that the line break fits at index 1022
    // and the terminator at 1023.
    int n = Zek::Vsnprintf(buffer, sizeof(buffer), format, args);
    if (n < 0 || n > 1022)
        n = 1022;
    buffer[n] = '\n';
    buffer[n + 1] = 0;
}
}  // namespace

void CConsole::Printf(Zek::Color color, const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    FormatLine(buffer, format, args);
    va_end(args);
    AddLine(buffer, color.r, color.g, color.b);
}

void CConsole::Print(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    FormatLine(buffer, format, args);
    va_end(args);
    AddLine(buffer, 255, 255, 255);
}

void CConsole::PrintHelp()
{
    CCommandManager* manager = CCommandManager::Get();
    if (!manager)
        return;
    // Names come out in bucket order, not sorted. With the "%s" format, a '%' in a name is printed
    // as it is.
    for (int bucket = 0; bucket < 256; ++bucket)
        for (CommandEntry* e = manager->GetBucketByIndex(bucket); e; e = e->next)
            Print("%s", e->name);
}

// Runs the given text or, when text is null, the ring line at lineIndex. Only the second case
// turns the line grey and enters the history, so commands from a file do neither. The work is done
// on a copy, since the command may print or clear and overwrite the ring.
void CConsole::Execute(const char* text, int lineIndex)
{
    char buffer[kLineBytes];
    if (text)
    {
        std::strncpy(buffer, text, sizeof(buffer) - 1);
        buffer[sizeof(buffer) - 1] = 0;
    }
    else
    {
        Line& line = mLines[WrapLine(lineIndex)];
        // Skips the ']' of the input line. The '_' is already gone, because OnKey ends the text at
        // the cursor first.
        std::strncpy(buffer, line.text[0] ? line.text + 1 : line.text, sizeof(buffer) - 1);
        buffer[sizeof(buffer) - 1] = 0;
        line.color = Zek::Color(135, 135, 135, 255);
        std::memcpy(mHistory[mHistoryWrite], buffer, sizeof(buffer));
        mHistoryWrite = (mHistoryWrite + 1) % kHistory;
        mHistoryBrowse = 0;
        // Stops growing at kHistory, from where each new command overwrites the oldest slot.
        mHistoryCount = mHistoryCount + 1 < kHistory ? mHistoryCount + 1 : kHistory;
    }

    // The command name and up to eight arguments; further tokens are ignored.
    Zek::CScriptTokenizer tokenizer(buffer);
    Zek::CScriptToken tokens[kMaxArgs + 1];
    int count = 0;
    // The bound is tested before the token is fetched, so tokens, with its nine places, is never
    // written past its end.
    while (count <= kMaxArgs && tokenizer.NextToken(tokens[count]))
        ++count;
    if (count == 0 || tokens[0].text.IsEmpty())
        return;
    // These point into the local tokens, so a handler that wants a text after it returns must copy
    // it. Places from argCount on are not set.
    const char* args[kMaxArgs];
    for (int i = 1; i < count; ++i)
        args[i - 1] = tokens[i].text.GetBuffer();
    ExecuteCommand(tokens[0].text.GetBuffer(), args, count - 1);
}

void CConsole::ExecuteCommand(const char* name, const char** args, int argCount)
{
    CCommandManager* manager = CCommandManager::Get();
    CommandEntry* entry = manager ? manager->GetBucket(name) : nullptr;
    // Several names can share a bucket, so the whole chain is compared, ignoring case.
    for (; entry; entry = entry->next)
        if (strcasecmp(entry->name, name) == 0)
            break;
    if (!entry)
    {
        Printf(Zek::Color::Red, "Unknown command : '%s'", name);
        return;
    }
    // A non-null userData is taken to be a CConsoleVar, so other commands must leave it null.
    // Printing the value does not end the call: the argument test below still decides whether the
    // entry runs.
    if (entry->userData && argCount <= 0)
    {
        const CConsoleVar* var = static_cast<const CConsoleVar*>(entry->userData);
        Zek::CStrL value;
        switch (var->GetType())
        {
        case CConsoleVar::TYPE_STRING:
            value = var->GetString();
            break;
        case CConsoleVar::TYPE_FLOAT:
            value.AppendFloat(var->GetFloat(), 6);
            break;
        case CConsoleVar::TYPE_BOOL:
            value = var->GetBool() ? "1" : "0";
            break;
        default:
            value.AppendInt(var->GetInt());
            break;
        }
        Print("Current value: %s", value.GetBuffer());
    }
    // -1 accepts any number of arguments; another value is a minimum, so an entry asking for 1
    // runs with three but not with none. CmdExecFile and CmdEcho read args[0] unchecked and rely
    // on this.
    if (entry->argCount == -1 || argCount >= entry->argCount)
        manager->Execute(entry, args, argCount);
    else
        Printf(Zek::Color::Red, "Too few arguments");
}

void CConsole::ExecFile(const char* path)
{
    if (!path)
    {
        Printf(Zek::Color::Red, "No file specified");
        return;
    }
    // Only a regular file: a FIFO would hold the game until something wrote into it, and a device such as
    // /dev/zero never ends.
    std::FILE* file = Platform_OpenRegularFile(path, "r", nullptr);
    if (!file)
    {
        Printf(Zek::Color::Red, "Unable to open file: %s", path);
        return;
    }
    // A file of commands is a few lines typed by hand: one longer than the cap is no such file and is not
    // run, and one that grows past it while it runs stops there.
    const bool measured = std::fseek(file, 0, SEEK_END) == 0;
    const long size = measured ? std::ftell(file) : -1;
    if (!measured || size < 0 || size > kExecFileMaxBytes || std::fseek(file, 0, SEEK_SET) != 0)
    {
        Printf(Zek::Color::Red, "File too long: %s", path);
        std::fclose(file);
        return;
    }
    // Holds 128 characters and the terminator. A line of 126 characters plus its break fits; one
    // more makes the piece 128 long and it is refused. A line of 300 comes in pieces of 128, 128
    // and 45: the first gives the message, the others are skipped, and the break in the last ends
    // the skipping.
    char piece[129];
    bool skipping = false;  // inside the rest of an over-long line
    long read = 0;
    while (std::fgets(piece, sizeof(piece), file))
    {
        const size_t length = std::strlen(piece);
        read += static_cast<long>(length);
        if (read > kExecFileMaxBytes)
        {
            Printf(Zek::Color::Red, "File too long: %s", path);
            break;
        }
        const bool endsLine = length > 0 && piece[length - 1] == '\n';
        if (skipping)
        {
            // The tail of a line that was too long is not a command of its own.
            skipping = !endsLine;
            continue;
        }
        if (length >= 128)
        {
            Printf(Zek::Color::Red, "Command too long in file");
            skipping = !endsLine;
            continue;
        }
        Execute(piece);
    }
    std::fclose(file);
}

void CConsole::OnKey(int key)
{
    char* input = mLines[mWriteLine].text;
    switch (key)
    {
    case 266:
        Scroll(3);
        break;
    case 267:
        Scroll(-3);
        break;
    case 265:
        BrowseHistory(1);
        break;
    case 264:
        BrowseHistory(-1);
        break;
    case 257:
    case 10:
    {
        // The order matters. The terminator replaces the '_', and the index is kept before NewLine
        // moves on, so that output starts below the command and not over it. The prompt is written
        // last and through mWriteLine, because the command may have printed or cleared and moved
        // the input line.
        input[mCursor] = 0;
        const int k = mWriteLine;
        NewLine();
        Execute(nullptr, k);
        mCursor = 1;
        ResetInputLine();
        break;
    }
    case 258:
        // BuildCompletions leaves the index at -1, so the first press takes entry 0; with three
        // matches the presses give 0, 1, 2, 0. The list is not rebuilt here, so cycling stays
        // within the matches of what was typed.
        if (mCompletionCount > 0)
        {
            mCompletionIndex = mCompletionIndex + 1 >= mCompletionCount ? 0 : mCompletionIndex + 1;
            const char* name = mCompletions[mCompletionIndex];
            int n = static_cast<int>(std::strlen(name));
            if (n > kMaxInput)
                n = kMaxInput;
            input[0] = ']';
            std::memcpy(input + 1, name, static_cast<size_t>(n));
            input[n + 1] = '_';
            input[n + 2] = 0;
            mCursor = n + 1;
        }
        break;
    case 259:
        // Stops at column 1 so that the ']' cannot be deleted.
        if (mCursor > 1)
        {
            input[mCursor] = 0;
            input[mCursor - 1] = '_';
            --mCursor;
            BuildCompletions();
        }
        break;
    default:
        break;
    }
}

void CConsole::OnChar(int c)
{
    // The 125th character goes to column 125, the cursor to 126 and the terminator to 127; from
    // then on typing is ignored.
    if (mCursor > kMaxInput || !IsAcceptedChar(c))
        return;
    char* input = mLines[mWriteLine].text;
    input[mCursor++] = static_cast<char>(c);
    input[mCursor] = '_';
    input[mCursor + 1] = 0;
    BuildCompletions();
}

// Must follow each edit of the typed text, which lies between the ']' and the cursor and so has
// mCursor - 1 characters. Only the bucket of that text is searched, and matches past kCompletions
// are left out.
void CConsole::BuildCompletions()
{
    mCompletionCount = 0;
    mCompletionIndex = -1;
    const int n = mCursor - 1;
    if (n < 1)
        return;
    char typed[kLineBytes];
    std::memcpy(typed, mLines[mWriteLine].text + 1, static_cast<size_t>(n));
    typed[n] = 0;
    CCommandManager* manager = CCommandManager::Get();
    if (!manager)
        return;
    for (CommandEntry* e = manager->GetBucket(typed); e && mCompletionCount < kCompletions; e = e->next)
        if (strncasecmp(e->name, typed, static_cast<size_t>(n)) == 0)
            mCompletions[mCompletionCount++] = e->name;
}

// Positive n moves to older lines, since indexes grow with age. Moving up and landing on the
// newest line means the ring was passed, so the view is held at the oldest, mWriteLine - 1; moving
// down is the mirror case.
void CConsole::Scroll(int n)
{
    mView = WrapLine(mView + n);
    if (n > 0 && mView == mWriteLine)
        mView = WrapLine(mWriteLine - 1);
    else if (n < 0 && mView == WrapLine(mWriteLine - 1))
        mView = mWriteLine;
}

void CConsole::BrowseHistory(int step)
{
    mHistoryBrowse = Zek::Clamp(mHistoryBrowse + step, 0, mHistoryCount);
    // mHistoryBrowse counts back from the next slot to be written, so 1 is the newest command.
    // With mHistoryWrite at 2, a browse of 3 gives -1, which wraps to kHistory - 1.
    const int slot = ((mHistoryWrite - mHistoryBrowse) % kHistory + kHistory) % kHistory;
    char* input = mLines[mWriteLine].text;
    int n = static_cast<int>(strnlen(mHistory[slot], kMaxInput));
    input[0] = ']';
    std::memcpy(input + 1, mHistory[slot], static_cast<size_t>(n));
    input[n + 1] = '_';
    input[n + 2] = 0;
    mCursor = n + 1;
}

namespace
{
void FillRect(float x0, float y0, float x1, float y1, Zek::Color color)
{
    Draw2D_TexturedRectUV(x0, y0, x1 - x0, y1 - y0, 0.0f, 0.0f, 1.0f, 1.0f, nullptr, color, true);
}

void DrawLine(float x, float y, const char* text, Zek::Color color, int align)
{
    Font::DrawText(gDebugFont, nullptr, text, x, y, TEXT_BYTES, 1.0f, color, align);
}
}  // namespace

void CConsole::Draw(int lowerEdge)
{
    if (!gRenderer)
        return;
    UpdateGuiProjection();
    const float W = static_cast<float>(gRenderer->GetWidth());
    const int H = gRenderer->GetHeight();
    // Without the debug font the panel is drawn empty.
    const float L = gDebugFont ? gDebugFont->lineHeight : 0.0f;
    // The strip below the panel is 10 high, so a lowerEdge of 200 puts the panel at 210 and the
    // strip from 200 to 210. Without one, a screen 720 high starts the panel at 360.
    const float T = lowerEdge > 0 ? static_cast<float>(lowerEdge + 10) : static_cast<float>(H / 2);
    const float top = static_cast<float>(H);

    FillRect(0.0f, T, W, top, Zek::Color(60, 60, 60, 230));
    FillRect(0.0f, T - 10.0f, W, T, Zek::Color(40, 40, 40, 208));
    if (gDebugFont)
    {
        // Row 0 is the line at mView, at the bottom of the panel; each further row is one line
        // older and one line height higher.
        for (int i = 0; i < kVisibleLines; ++i)
        {
            const Line& line = mLines[WrapLine(mView + i)];
            DrawLine(0.0f, T + 5.0f + static_cast<float>(i) * L, line.text, line.color, 12);
        }
        // Marks that the view is scrolled away from the input line.
        if (mView != mWriteLine)
            DrawLine(0.0f, T, "^^^", Zek::Color::White, 0x24);
    }
    // A positive L also means that the debug font exists, which the division by L and the texts
    // below need.
    if (mCompletionCount > 0 && L > 0.0f)
    {
        const int columns = static_cast<int>(W) / 10;
        const int rows = static_cast<int>(static_cast<float>(H) / L);
        // A width of 1280 gives 128 columns and X = 1000, so the box spans 995 to 1280. A screen
        // of 28 columns or fewer starts the list at 0.
        const float X = static_cast<float>((columns - 28 > 0 ? columns - 28 : 0) * 10);
        int shown = mCompletionCount;
        int more = 0;
        if (mCompletionCount > rows)
        {
            // The last row is given up for the "more" text: with 36 rows and 50 matches, 35 are
            // shown and 15 are counted.
            shown = rows - 1;
            more = mCompletionCount - shown;
        }
        float boxHeight = static_cast<float>(shown) * L + (more > 0 ? L : 0.0f);
        if (boxHeight < static_cast<float>(H / 2))
            boxHeight = static_cast<float>(H / 2);
        const float boxWidth = W - (X - 5.0f);
        FillRect(X - 5.0f, top - boxHeight, W, top, Zek::Color(0, 0, 0, 160));
        if (mCompletionIndex >= 0)
        {
            const float y = top - static_cast<float>(mCompletionIndex + 1) * L;
            FillRect(X - 2.5f, y, X - 2.5f + boxWidth - 5.0f, y + L, Zek::Color(255, 0, 0, 180));
        }
        for (int i = 0; i < shown; ++i)
            DrawLine(X, top - static_cast<float>(i) * L, mCompletions[i], Zek::Color::PaleBlue, 0x24);
        if (more > 0)
        {
            char text[64];
            std::snprintf(text, sizeof(text), "... (%d more)", more);
            DrawLine(X, top - static_cast<float>(shown) * L, text, Zek::Color::PaleBlue, 0x24);
        }
    }
    Draw2D_End();
}

void Console_RegisterCommands()
{
    RegisterCommand("execfile", CmdExecFile, 1);
    RegisterCommand("help", CmdHelp, 0);
    RegisterCommand("echo", CmdEcho, 1);
    RegisterCommand("cls", CmdCls, 0);
}

// Returns the new state, so the caller need not ask again.
bool Console_Toggle()
{
    gConsoleOpen = !gConsoleOpen;
    return gConsoleOpen;
}

bool Console_IsOpen()
{
    return gConsoleOpen;
}
