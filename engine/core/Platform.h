#pragma once
// The platform layer: everything that reaches the operating system for things that are not files,
// windows or rendering. Game and engine code call these functions, never the OS directly.
//
// Paths given here may use '\' as a separator (as the game's own path texts do); the layer turns them
// into '/'. Content names are matched case-insensitively, folder by folder, when the exact name is
// missing (see Platform_FindPathNoCase).

#include <cstdint>
#include <cstdio>

#include "engine/core/Array.h"
#include "engine/core/Str.h"

// Local date and time, in the order the file-name stamps use them.
struct LocalDateTime
{
    int32_t year;     // four digits
    int32_t month;    // 1..12
    int32_t weekday;  // 0 Sunday .. 6 Saturday
    int32_t day;      // 1..31
    int32_t hour;     // 0..23
    int32_t minute;
    int32_t second;
};

// Start values of the high-resolution timer, set once by Timer_Init and read by the frame timing.
struct TimerStart
{
    int64_t start = 0;      // counter at start; 0 means "not started"
    int64_t frequency = 0;  // ticks per second
    double ticksPerMs = 0.0;
    double ticksPerUs = 0.0;
};
extern TimerStart gTimerStart;

// What a fatal signal tells the crash dump; null when the dump is written without one.
struct CrashInfo
{
    int signal;
    void* address;
};

// Flags of GetTimeStamp.
enum TimeStampFlags
{
    TIMESTAMP_NO_DATE = 0x01,
    TIMESTAMP_NO_YEAR = 0x02,
    TIMESTAMP_SHORT_YEAR = 0x04,  // year - 2000
    TIMESTAMP_NO_TIME = 0x08,
    TIMESTAMP_COLON = 0x10,  // "13:05"
    TIMESTAMP_DOT = 0x20,    // "13.05" (when 0x10 is not set)
};

// Options of FindFiles.
enum FindFilesOptions
{
    FINDFILES_HIDDEN = 0x01,  // list hidden entries too
};

void SleepMs(int milliseconds);

// Stands in for the modal message box: the text goes to standard error (the log has the line already).
// Returns 1, the answer of the box's only button.
int ShowMessageBox(const char* caption, const char* text);

// Fatal signals write "minidump.dmp" (signal, address, backtrace) into the write root, then the
// default action ends the process.
void InstallCrashHandler();
int CrashDumpFilter(const CrashInfo* info);

// Lists one folder (no recursion, no sorting). Pattern: shell wildcards matched ignoring case, "*" when
// null or empty. Results are the entry names, prefixed with the folder and '/' when withFolder is set.
void FindFiles(const char* folder, const char* pattern, bool withFolder, Zek::TArray<Zek::CStrL>* files,
               Zek::TArray<Zek::CStrL>* folders, int options);

// A fingerprint of a folder's listing, to tell cheaply whether anything in it changed: the names, kinds,
// sizes, file numbers and change and modification times of its visible entries that match the pattern
// (shell wildcards ignoring case, "*" when null or empty) and, with subFolders set, of every visible
// sub-folder (whatever the pattern) and its own visible entries. It changes when an entry is added,
// removed, renamed, replaced or written to; 0 for a folder that cannot be listed. *settled (when not null)
// becomes false when an entry was modified within the last few seconds, or in the future: a further write
// in the same tick of the file system's clock could leave it unchanged, so the fingerprint is not to be
// trusted yet.
uint64_t Platform_FolderStamp(const char* folder, const char* pattern, bool subFolders, bool* settled);
// The same fingerprint of one file (its size, file number and change and modification times): 0 when it is
// not there; *settled as above.
uint64_t Platform_FileStamp(const char* path, bool* settled);

// Tells cheaply whether anything may have changed in a set of folders (their entries added, removed,
// renamed, written to or touched; not what lies deeper), without listing them: the system's change
// notification. One thread at a time.
class CFolderWatch
{
public:
    CFolderWatch() = default;
    ~CFolderWatch();
    CFolderWatch(const CFolderWatch&) = delete;
    CFolderWatch& operator=(const CFolderWatch&) = delete;

    // Watches exactly these folders from now on and forgets what happened before. A folder that cannot be
    // watched (missing, or the system's watches used up) makes Changed answer true until the next Watch.
    void Watch(const Zek::TArray<Zek::CStrL>& folders);
    // True when something may have changed in a watched folder since Watch (or nothing is watched).
    bool Changed();

private:
    void Close();

    int mHandle = -1;
    bool mChanged = true;
};

Zek::CStrL GetCurrentFolder();

// The program's own folder, where its content lies whatever folder it was started from: the folder of the name
// it was started by (startedAs; the name the system started this process by when null) when that folder holds
// `marker` (a path relative to the folder); else, while the name is a symbolic link, the folder of the name the
// link gives, in turn; when none holds it, the folder of the program file itself. So a folder of links to a
// build is a program folder of its own, and a link in a folder of commands runs the program where it lies. A
// relative name is taken from the current folder. Without startedAs, a name that leads to no folder holding the
// marker (a start through a file descriptor names none) gives way to the program file the system runs
// ("/proc/self/exe"). The folder is given as the current folder would name it (its own links, "." and ".."
// resolved), with no separator at the end; empty when nothing can be told: never the working folder for it.
Zek::CStrL Platform_FindProgramFolder(const char* startedAs, const char* marker);
// Makes the folder the current one; false with the system's reason in why (when given).
bool Platform_SetCurrentFolder(const char* folder, Zek::CStrL* why);

// Creates every folder before the last separator of the path; true when the last creation succeeded
// (an existing folder counts as a failure of that step).
bool CreateFolders(const char* path);

// Makes the folder at path (and the folders before it, when missing) the user's alone: it must be a folder of
// its own (a link is refused, never followed) that belongs to the process's user, and its rights become the
// owner's alone (0700). False, with the reason in why (when given), when it is not such a folder or cannot be
// made one; nothing is changed then.
bool Platform_MakePrivateFolder(const char* path, Zek::CStrL* why);

// The process's file-creation mask is one for all its threads. A part that must have what it makes the owner's
// alone for a while (a socket as it is bound), or what the processes it starts make for good (the HTML engine
// as it starts its processes), holds this meanwhile and never sets the mask itself: holders on any thread
// nest, and the last one out puts back the mask the first one found. The files and folders the platform layer
// makes meanwhile (saves, files opened for writing, folders) get the rights the user's mask gives them, as at
// any other time: a shared file first saved while the lobby starts its page stays readable to others.
class CPlatformOwnerOnlyFiles
{
public:
    CPlatformOwnerOnlyFiles();
    ~CPlatformOwnerOnlyFiles();
    CPlatformOwnerOnlyFiles(const CPlatformOwnerOnlyFiles&) = delete;
    CPlatformOwnerOnlyFiles& operator=(const CPlatformOwnerOnlyFiles&) = delete;
};

// The open-file dialog: "zenity" (else "kdialog") started with an argument vector (PlatformShell.h), waited
// for, its answer copied into fileBuffer. The filter and multiple selection are not offered; the title and
// the initial folder are. False with an empty buffer when the dialog was cancelled, the answer does not fit,
// or neither program is there (logged).
bool ChooseFileDialog(char* fileBuffer, int bufferSize, const char* filter, const char* initialFolder, bool multiSelect,
                      const char* title, void* ownerWindow);

LocalDateTime& GetLocalDateTime(LocalDateTime& out);
Zek::CStr GetTimeStamp(int flags);
Zek::CStr FormatTimeStamp(const LocalDateTime& when, int flags);

void Timer_Init();
int64_t Timer_ReadCounter();  // the raw counter, in gTimerStart.frequency ticks per second

// Folders: $XDG_DATA_HOME (else ~/.local/share) and $XDG_RUNTIME_DIR (else $TMPDIR, else /tmp),
// each ending in '/'. Empty when nothing can be told.
Zek::CStrL Platform_GetDataFolder();
Zek::CStrL Platform_GetRuntimeFolder();
// The per-user (or common) application-data folder with the sub-folder appended ('\' taken as '/'),
// created when missing and ending with a separator; empty when the system cannot tell the folder. The
// per-user folder is Platform_GetDataFolder; the common one (statistics, shot data, installed courses)
// is Platform_GetCommonDataFolder.
Zek::CStrL GetAppDataFolder(bool perUser, const char* subFolder);
// The same folder's path, not made: for a caller that must not wait for the disc (the frame), which leaves the
// making to a thread that may.
Zek::CStrL Platform_AppDataFolderPath(bool perUser, const char* subFolder);

// The common application-data folder is a setting: an empty text (the start value) gives the default,
// "zelclub-common/" under Platform_GetDataFolder. The folder returned ends in '/'; empty when nothing
// can be told.
void Platform_SetCommonDataFolder(const char* folder);
const Zek::CStrL& Platform_GetCommonDataFolderSetting();
Zek::CStrL Platform_GetCommonDataFolder();

// SIGTERM and SIGINT (a desktop logout, Ctrl-C) no longer end the process at once; they only raise a flag
// that the frame loop reads, so the program closes as its window's close button makes it.
void Platform_CatchTerminationSignals();
bool Platform_TerminationRequested();

// Hands the memory the process has freed back to the system. A thread that parsed a large file leaves its
// freed pages with the allocator, which keeps up to tens of megabytes of them per thread; the readers of
// course files call this when they are done with one. Any thread; takes a few milliseconds.
void Platform_ReleaseFreedMemory();

// Whether the process may still map `bytes` more of address space: under an address-space limit (RLIMIT_AS,
// "ulimit -v", "prlimit --as") the room is tried by reserving it and letting it go at once, nothing touched;
// with no limit, always true. Any thread; two system calls.
bool Platform_AddressSpaceHasRoom(int64_t bytes);

// What a path names, told without opening it (opening a FIFO would wait for a writer).
enum PathKind
{
    PATH_NONE = 0,     // nothing, or nothing this process may look at
    PATH_FILE = 1,     // a regular file
    PATH_FOLDER = 2,   // a folder
    PATH_SPECIAL = 3,  // a FIFO, socket or device
};
PathKind Platform_GetPathKind(const char* path);

// Turns every '\' into '/' in place.
void Platform_FixSlashes(char* path);

// Opens a file with a C library mode ("rb", "wb", "ab", with or without '+') like fopen, but only when
// the path is (or, when writing, becomes) a regular file: a folder, FIFO, device or socket is refused
// without blocking on it, and *notRegular is set. Null with errno set on failure.
FILE* Platform_OpenRegularFile(const char* path, const char* mode, bool* notRegular);

// As Platform_OpenRegularFile, for a file readable and writable by its owner alone: it is made with those
// rights, and an existing file's rights are narrowed to them before anything is written.
FILE* Platform_OpenPrivateFile(const char* path, const char* mode);

// How Platform_ReplaceFile writes.
enum
{
    REPLACE_SYNC = 0x01,     // the bytes reach the disc (fsync) before the new file takes the old one's place,
                             // and the folder after it
    REPLACE_PRIVATE = 0x02,  // the new file is readable and writable by its owner alone
};

// Replaces the file at path by the bytes, so that the path holds the old bytes or the new ones, never a
// part, even while other processes save the same path: the bytes go to a temporary file of this save's own
// beside it ("<name>.tmp-<process id>-<number>", made with an exclusive create, so a name that is taken, by
// another saver's file, a link or a folder, is never opened and never removed), which takes the path's place
// (rename) only once every byte was written, (with REPLACE_SYNC) synced and closed without error; with
// REPLACE_SYNC the folder is synced after the rename too. The new file keeps the old one's permissions
// (REPLACE_PRIVATE narrows them to the owner's; a new file gets 0666, or 0600 private, less the umask).
// A symbolic link at the path is replaced by the file: its target is never written, whatever it is. A
// folder, FIFO or device, and a file this process may not write, are refused. The saver holds a lock on its
// temporary file until the rename (an open-file-description lock, which means the same in every PID
// namespace and, on a shared home, to every machine): temporary files of this path whose lock no one holds,
// left when their saver ended (a crash), are removed first; a file another saver still writes never is.
// On failure the temporary file is removed, the path keeps what it held, errno tells why and the result
// is false. Zek::SaveFile is the engine's way in; it also logs the failure.
bool Platform_ReplaceFile(const char* path, const void* data, int length, int flags);

// The saver's lock on the files of one folder: an exclusive lock between processes (another game on the same
// user folder, in any PID namespace or on any machine sharing it) and between threads, held while a file is
// read, merged with what is to be saved and written back. The lock lies on the folder's ".savelock" file,
// made when missing (a link, folder or device in its place is refused). Waits while another holds it, up to
// waitMs (a game that stopped while it held the lock never lets it go). The handle to give
// Platform_UnlockFolder, or -1 with errno when it cannot be had (a file system that keeps no locks; ETIMEDOUT
// after the wait).
int Platform_LockFolderOf(const char* path, int waitMs);
void Platform_UnlockFolder(int handle);

// Cuts an open stream's file back to size bytes and puts the position there, after a write that went only
// part of the way (a full disc), so that the file ends with the last whole piece. False when it cannot.
bool Platform_TruncateStream(FILE* file, int64_t size);

// Opens a file for writing from its start (made when missing, emptied otherwise) as Platform_OpenRegularFile
// does, holding an open-file-description lock on it while it stays open: the lock means the same in every PID
// namespace and on every machine sharing the folder. A file another writer holds so is neither opened nor
// emptied (null, errno EAGAIN). What such a writer leaves when it ends before it is done (a crash, a power cut)
// Platform_RemoveLeftFiles removes.
FILE* Platform_OpenLockedWriteFile(const char* path, bool* notRegular);
// Removes the regular files of the folder whose names end in the suffix and whose lock no writer holds; a file
// being written (its lock held, in this process or another) and anything else stay. Returns how many went.
int Platform_RemoveLeftFiles(const char* folder, const char* suffix);

// What Platform_ClaimNewFile found.
enum ClaimResult
{
    CLAIM_MADE = 0,    // the file is new, and this call's
    CLAIM_TAKEN = 1,   // something was there already: a file, a link (never followed) or a folder
    CLAIM_FAILED = 2,  // nothing could be made there (a file in the way of a folder, no right, a full disc)
};
// Makes an empty regular file at path, and the folders before it when missing, only where nothing is (an
// exclusive create): a name so claimed is this caller's alone, however many writers, in this process or others,
// choose names in the same folder at once.
ClaimResult Platform_ClaimNewFile(const char* path);

// The path with every link, "." and ".." resolved, as the system finds it now; false when a part is missing.
bool Platform_RealPath(const char* path, Zek::CStrL& out);
// Where an open stream's file lies, every link resolved: the file itself, whatever path opened it.
bool Platform_StreamRealPath(FILE* file, Zek::CStrL& out);

// Finds an existing path whose parts match the given ones ignoring ASCII case, folder by folder.
// The exact spelling wins where it exists. True with the path as it is on disc in out.
bool Platform_FindPathNoCase(const char* path, Zek::CStrL& out);
