// How the services end the program: always with the display closed first.
#pragma once

#include <csignal>
#include <cstdio>

// Set by the signal handlers, the only state shared with them: Ctrl+Break (SIGINT), and a
// request to end (SIGTERM, SIGHUP, SIGQUIT and every other of host.h's HostEndingSignals: the
// signal's number).
extern volatile std::sig_atomic_t BreakRequested;
extern volatile std::sig_atomic_t EndRequested;

// Ends the program at once if a signal asked for it: a line on standard error names the
// signal, and the exit code is 128 + its number.
void EndIfRequested();

// Closes the display, writes `line` and a line break to `stream`, and exits with `exit_code`.
[[noreturn]] void EndWithLine(std::FILE* stream, const char* line, int exit_code);
