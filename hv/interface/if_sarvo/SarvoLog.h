#pragma once
// The plug-in's text log "kx7.log", its debugger output and its clock.
// Texts carry their own line ends; only frame lines carry a time stamp.

#include <string>

// Formats printf-style into 1024 characters (longer texts are cut) and hands the text to the sink:
// the debugger output until SarvoLog_Start, the log file from then on.
void PrintMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Appends the text unchanged to the log file under the log-file mutex; a file that cannot be opened
// drops the text.
void AppendToLogFile(const char* text);

// Writes the text to the debugger output (standard error on this system).
void DebugOutput(const char* text);

// Empties the log file at path, writes "KX7 Log started\n" and makes the file the sink.
void SarvoLog_Start(const std::string& path);

// Takes the clock base: every time of the plug-in is seconds since this call.
void SarvoClock_Start();
double SarvoClock_Seconds();
// Tests replace the clock with their own (null restores the real one).
void SarvoClock_SetSource(double (*source)());
