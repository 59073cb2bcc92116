// How both programs end, in one place: the signals that end them, the one line that says so,
// and every other way out, always with the display closed first (a recording under way
// finished and put in place, the lines held back written) and the exit codes documented in
// --help and the manual.
#pragma once

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

// The demo's exit codes, each said once in ExitCodeDocs for --help and the manual's EXIT STATUS.
enum ExitCode : int {
    ExitSuccess = 0,       // Escape, the window closed
    ExitFailure = 1,       // no display, or it went away; a file that cannot be written
    ExitUsage = 2,         // a bad option
    ExitSignalBase = 128,  // + the signal's number
    ExitBreak = 255,       // Ctrl+C, Ctrl+Break; no coprocessor
};

struct ExitCodeDoc {
    ExitCode code;
    const char* brief;  // for --help: "after Escape or when the window is closed"
    const char* doc;    // for the manual; `code` between backquotes
};
const std::vector<ExitCodeDoc>& ExitCodeDocs();

// "0", "128 + N".
std::string ExitCodeText(ExitCode code);

// Set by the signal handlers of the demo, the only state shared with them: Ctrl+Break
// (SIGINT), and a request to end (SIGTERM, SIGHUP, SIGQUIT and every other of host.h's
// HostEndingSignals but the file-size limit's: the signal's number).
extern volatile std::sig_atomic_t BreakRequested;
extern volatile std::sig_atomic_t EndRequested;

// The name that starts the program's lines: "spincloud" unless set.
void NameProgram(const char* program);

// "spincloud: LINE", with the program's name.
std::string ProgramLine(const std::string& line);

// Writes ProgramLine(line) and a line break to standard error at once.
void SayLine(const std::string& line);

// The demo's signals are acted on at the next service call, in the program's own time, so that
// the display is always closed properly: Ctrl+C is the break, and every other signal that
// would end the program ends it with a line and 128 + its number.
//
// A program whose writes may wait on a reader (a pipe nobody reads) ends at once instead,
// whatever call it is in, with its unfinished files removed: SIGINT writes "^C" on standard
// output, or on standard error when the data goes to standard output, and exits with 255;
// SIGPIPE ends it as it ends any program in a pipeline.
//
// In both, the file-size limit's signal is ignored: a file that reaches the limit fails its
// write, as on a full disk. A signal the program was started with ignored (nohup's SIGHUP) or
// already caught stays so.
enum class SignalWatch { AtServiceCalls, AtOnce };
void WatchSignals(SignalWatch watch, bool data_on_standard_output = false);

// Ends the program if a signal asked for it: "PROGRAM: ended by signal N (Name)" on standard
// error, and the exit code 128 + N.
void EndIfRequested();

// The signal that ends the program with its code but without the line: a screensaver's hack
// ends on SIGTERM, as the daemon ends every hack, as quietly as the screensaver's own hacks.
void EndQuietlyOnSignal(int signal_number);

// Closes the display, writes `line` and a line break to `stream`, and exits with `exit_code`.
[[noreturn]] void EndWithLine(std::FILE* stream, const char* line, int exit_code);

// EndWithLine on standard error with ProgramLine(line).
[[noreturn]] void EndSaying(const std::string& line, int exit_code);

// Closes the display and exits with `exit_code`; a success whose standard output could not be
// written (a full disk, a closed pipe) is a failure: a line saying so and exit code 1.
[[noreturn]] void EndProgram(int exit_code);
