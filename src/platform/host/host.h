// The few calls that depend on the host system, one file per host beside this one (posix.cpp,
// web.cpp, windows.cpp); everything else in the services is plain C++.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Seconds on a clock that never goes back; its start is of no meaning.
double HostSeconds();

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

// True when the descriptor is a terminal.
bool HostIsTerminal(int descriptor);

// The folder holding the running executable, so that an installed program finds its shared files
// wherever the installation was put; empty where the system does not say.
std::string HostExecutableFolder();
