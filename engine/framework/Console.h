#pragma once
// The in-game developer console: a scroll-back of coloured lines with an input line, command history,
// name completion and the commands "execfile", "help", "echo" and "cls". Command lines run through
// CCommandManager; typing a console variable's name alone shows its value. The back-quote key opens and
// closes it (Engine_OnKeyEvent); while open it takes the key and character events. Main thread only.

#include "engine/core/Color.h"

#include <cstdint>

class CConsole
{
public:
    static constexpr int kLines = 1024;
    static constexpr int kLineBytes = 128;
    static constexpr int kHistory = 64;
    static constexpr int kCompletions = 48;
    static constexpr int kVisibleLines = 28;

    struct Line
    {
        char text[kLineBytes];
        Zek::Color color;
    };

    CConsole();

    void Clear();
    void NewLine();
    void ResetInputLine();
    // Writes text on the write line; a line break starts a new line, 126 characters wrap with '>', a
    // byte of 0x80 or above ends the text.
    void AddLine(const char* text, uint8_t r, uint8_t g, uint8_t b);
    void Printf(Zek::Color color, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void PrintHelp();

    // Runs a command line: the given text, or (text null) the input line at lineIndex, which then turns
    // grey and goes into the history.
    void Execute(const char* text, int lineIndex = 0);
    void ExecuteCommand(const char* name, const char** args, int argCount);
    // Runs a text file line by line (the C library's files, relative to the current folder).
    void ExecFile(const char* path);

    void OnKey(int key);
    void OnChar(int c);
    void Scroll(int n);
    void BrowseHistory(int step);
    // Draws the panel down to lowerEdge pixels (0 or less: half the output) with the batcher and the
    // debug font.
    void Draw(int lowerEdge);

    // Read access for tests and tools.
    const Line& GetLine(int index) const { return mLines[index & (kLines - 1)]; }
    int GetWriteLine() const { return mWriteLine; }
    int GetView() const { return mView; }
    int GetCursor() const { return mCursor; }
    int GetCompletionCount() const { return mCompletionCount; }
    const char* GetCompletion(int i) const { return mCompletions[i]; }
    int GetHistoryCount() const { return mHistoryCount; }

private:
    void BuildCompletions();

    char mHistory[kHistory][kLineBytes];
    const char* mCompletions[kCompletions];
    Line mLines[kLines];
    int32_t mView = 0;
    int32_t mHistoryCount = 0;
    int32_t mCompletionCount = 0;
    int32_t mCompletionIndex = 0;
    int32_t mWriteLine = 0;
    int32_t mHistoryWrite = 0;
    int32_t mHistoryBrowse = 0;
    int32_t mCursor = 1;
};

extern CConsole gConsole;

// Registers "execfile", "help", "echo" and "cls".
void Console_RegisterCommands();
// Opens the console when closed and closes it when open; returns the new state.
bool Console_Toggle();
bool Console_IsOpen();
