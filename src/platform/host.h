// The few calls that depend on the host system. A port to another system replaces
// host_posix.cpp; everything else in the services is plain C++.
#pragma once

#include <cstdint>
#include <string>

// Seconds on a clock that never goes back; its start is of no meaning.
double HostSeconds();

// Sleeps until HostSeconds() reaches `seconds`; returns at once if it has.
void HostSleepUntil(double seconds);

// Asks for wake-ups as precise as the system allows (the emulated retrace lasts 64 us).
void HostPreciseWakeups();

// Calls `handler` with the signal's number when it arrives; interrupted calls go on.
void HostCatchSignal(int signal_number, void (*handler)(int));

struct TimeOfDay {
    int hour = 0, minute = 0, second = 0, hundredths = 0;
};
TimeOfDay HostTimeOfDay();

enum class HostFileKind { Missing, Regular, Directory, Other, Unreadable };

// What `name` is, its size when it is a regular file, and the system's reason when it cannot
// be told.
HostFileKind HostFileInfo(const std::string& name, long long& size, std::string& why);
