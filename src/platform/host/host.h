// The few calls that depend on the host system, one file per host beside this one (posix.cpp,
// web.cpp, windows.cpp); everything else in the services is plain C++.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Seconds on a clock that never goes back; its start is of no meaning.
double HostSeconds();

// This process's id, where the host has processes (0 on the web page).
unsigned long HostProcessId();

// Sleeps until HostSeconds() reaches `seconds`; returns at once if it has.
void HostSleepUntil(double seconds);

// Asks for wake-ups as precise as the system allows (the emulated retrace lasts 64 us).
void HostPreciseWakeups();

// Calls `handler` with the signal's number when it arrives; interrupted calls go on.
void HostCatchSignal(int signal_number, void (*handler)(int));

// Every signal whose default action ends the program, other than Ctrl+C's (SIGINT) and a
// crash's (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS): SIGTERM, SIGHUP,
// SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF and the
// system's others (the real-time signals, ...).
std::vector<int> HostEndingSignals();

// True while the signal has its default action: neither ignored (as a parent may leave
// SIGHUP or SIGPIPE) nor caught.
bool HostSignalAtDefault(int signal_number);

// As HostCatchSignal, with every other signal held while `handler` runs: for a handler that
// ends the program.
void HostCatchSignalAlone(int signal_number, void (*handler)(int));

void HostIgnoreSignal(int signal_number);

// The signal of a write to a pipe that nobody reads (SIGPIPE), and that of a file grown to the
// size limit (SIGXFSZ); 0 where the host has none.
int HostBrokenPipeSignal();
int HostFileSizeSignal();

// "Terminated", "Hangup", ...
std::string HostSignalName(int signal_number);

// For a signal handler: gives the signal its default action and takes it again, as if never
// caught.
void HostEndAsByDefault(int signal_number);

// For a signal handler: writes `text` to standard output or standard error, unbuffered.
void HostWriteAtOnce(bool standard_error, const char* text, size_t size);

struct TimeOfDay {
    int hour = 0, minute = 0, second = 0, hundredths = 0;
};
TimeOfDay HostTimeOfDay();

enum class HostFileKind { Missing, Regular, Directory, Other, Unreadable, TooLarge };

// Opens `name` without waiting (a named pipe or a device opens at once), tells what was opened,
// and reads it into `text` when it is a regular file of at most `most` bytes. `size` is its
// size when it is too large; `why` is the system's reason when it is Unreadable.
HostFileKind HostReadSmallFile(const std::string& name, size_t most, std::string& text, long long& size,
                               std::string& why);

// The processors this program may run on (its affinity mask, where the system has one); at
// least 1.
unsigned HostProcessorsAvailable();

// True when the descriptor is a terminal.
bool HostIsTerminal(int descriptor);

// The characters that end a folder's name in a path: "/", and also "\\" on Windows.
extern const char* const HostFolderSeparators;

// The folder holding the running executable, so that an installed program finds its shared files
// wherever the installation was put; empty where the system does not say.
std::string HostExecutableFolder();

// The user's pictures folder, as `xdg-user-dir PICTURES` finds it ($XDG_PICTURES_DIR, else
// user-dirs.dirs, else ~/Pictures), the profile's Pictures on Windows; empty where there is none.
std::string HostPicturesFolder();

// True when `folder` is the user's home folder (a program started from a desktop's menu runs there).
bool HostIsHomeFolder(const std::string& folder);

// Makes the folder `path`, and the folders above it that are missing; true when it is a folder now.
bool HostMakeFolder(const std::string& path, std::string& why);

// Files that appear whole: written under a temporary name in the folder of their place, then
// put there. Their calls are in posix_files.cpp, for every host with POSIX files (the
// WebAssembly build's emulation of them included).

enum class HostPlaceKind { Missing, Regular, Directory, Device, Pipe, Other };

// What is at a path, its links followed.
struct HostPlace {
    HostPlaceKind kind = HostPlaceKind::Missing;
    bool owned = false;     // by the user running the program
    bool writable = false;  // by that user
    int permissions = -1;   // its permission bits (0644, ...); -1 when missing
    std::string why;        // the system's reason when the path cannot be looked at
};
HostPlace HostLookAt(const std::string& path);

// What `path` names once its links are followed, whether that exists or not; a loop is left
// for an open to report.
std::string HostFollowLinks(const std::string& path);

// Makes `path` a new, empty file with a new file's permissions, without following a link there
// and without waiting (whatever is at the name, a named pipe too, is left alone). `taken` says
// when something already has the name.
bool HostCreateNew(const std::string& path, bool& taken, std::string& why);

// The open descriptor a path names through its links (/dev/stdout, /dev/fd/N,
// /proc/self/fd/N); -1 when it names none.
int HostDescriptorNamed(const std::string& path);

// A stream writing to a copy of an open descriptor, as it comes (a file opened for appending
// is appended to).
std::FILE* HostOpenDescriptor(int descriptor, std::string& why);

// Opens an existing device or named pipe for writing, as it comes; a named pipe waits for its
// reader. nullptr with the system's reason in `why`.
std::FILE* HostOpenToWrite(const std::string& path, std::string& why);

// Makes a new, empty file of the user's alone in `folder` ("" is the current one, else it ends
// in '/'), named `.spincloud-` and six characters, and opens it. The name goes to `temporary`
// before any other thread or signal handler of the program may see the file.
std::FILE* HostCreateTemporary(const std::string& folder, char* temporary, size_t temporary_size, std::string& why);

// Gives an open file the permission bits `permissions`, or those of a new file when it is -1.
void HostSetPermissions(std::FILE* file, int permissions);

// Closes a file written with the calls above; false with the reason when its last writes failed.
bool HostClose(std::FILE* file, std::string& why);

// Puts the file `temporary` at `place`, replacing what is there.
bool HostReplace(const char* temporary, const std::string& place, std::string& why);

// Removes a file; safe in a signal handler.
void HostRemove(const char* name);

// While held, the signals of the program wait on this thread (none, where the host has none).
void HostHoldSignals(bool hold);
