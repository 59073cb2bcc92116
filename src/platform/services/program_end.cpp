/*
 * Ends the process by one of two routes, chosen by WatchSignals. With AtServiceCalls a handler
 * only stores a flag, and EndIfRequested, called later from ordinary code, turns EndRequested into
 * a closed display, a line and an exit code. With AtOnce the handler itself removes unfinished
 * files, writes text prepared beforehand and leaves. EndWithLine and EndProgram are the ways out
 * for ordinary code, and both pass through CloseEverything before std::exit.
 */
#include "platform/services/program_end.h"

#include "platform/services/display.h"
#include "platform/host/host.h"
#include "platform/recording/output_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

volatile std::sig_atomic_t BreakRequested = 0;
volatile std::sig_atomic_t EndRequested = 0;

namespace {

std::string ProgramName = "spincloud";

// Written before any signal comes: a handler that ends at once only reads them.
std::vector<std::string> SignalLines;  // by signal number
std::string BreakLine = "^C\n";
bool BreakOnStandardError = false;
std::vector<int> CaughtHere;  // a signal caught here may be caught again, the other way
// Zero matches no request, since EndIfRequested compares only a nonzero number with it.
int QuietSignal = 0;          // ends the demo without its line

// Neither ignored nor caught by someone else.
bool OursToCatch(int signal_number)
{
    // The second test lets WatchSignals be called again: after a first call the signal is no
    // longer at its default, and without CaughtHere it would look like someone else's.
    return HostSignalAtDefault(signal_number) ||
           std::find(CaughtHere.begin(), CaughtHere.end(), signal_number) != CaughtHere.end();
}

std::string SignalLine(int signal_number)
{
    return ProgramLine("ended by signal " + std::to_string(signal_number) + " (" + HostSignalName(signal_number) + ")");
}

extern "C" void OnBreak(int) { BreakRequested = 1; }

// The number is itself the request; a second signal that comes before EndIfRequested looks
// replaces the first.
extern "C" void OnEndRequest(int signal_number) { EndRequested = signal_number; }

// Runs inside the handler, so it builds no text and leaves by _Exit, which runs no exit handlers
// and does not promise to flush stdio buffers.
extern "C" void EndAtOnce(int signal_number)
{
    RemoveUnfinishedFiles();
    if (signal_number == SIGINT) {
        HostWriteAtOnce(BreakOnStandardError, BreakLine.data(), BreakLine.size());
        std::_Exit(ExitBreak);
    }
    // The index is in range because WatchSignals sizes the table by the largest ending signal, and
    // the signals caught are among those.
    const std::string& line = SignalLines[static_cast<size_t>(signal_number)];
    HostWriteAtOnce(true, line.data(), line.size());
    std::_Exit(ExitSignalBase + signal_number);
}

extern "C" void EndAsInAPipeline(int signal_number)
{
    RemoveUnfinishedFiles();
    HostEndAsByDefault(signal_number);
}

// Closes what is open: the display (with it a recording under way) and the files not finished.
void CloseEverything()
{
    // The display goes first: closing it finishes a recording under way, whose file could
    // otherwise still count as unfinished and be removed.
    CloseDisplayForExit();
    RemoveUnfinishedFiles();
}

}  // namespace

const std::vector<ExitCodeDoc>& ExitCodeDocs()
{
    // Static, so that each call returns the same vector; ExitCodesHelp finds the last entry by
    // comparing addresses.
    static const std::vector<ExitCodeDoc> docs = {
        {ExitSuccess, "after Escape or when the window is closed", "Escape was pressed, or the window was closed."},
        {ExitFailure, "when the display cannot be opened",
         "The display could not be opened (standard output: `BGI Error: Graphics not initialized (use InitGraph)`; "
         "standard error: why), or the display server, the window or the terminal went away."},
        {ExitUsage, "for a bad option",
         "A bad option or value, an option given twice, or an argument that is not an option."},
#ifdef _WIN32
        {ExitBreak, "after Ctrl+Break or Ctrl+C",
         "Ctrl+Break or Ctrl+C (standard output: `^C`), or the environment variable `87` is set to a value not "
         "starting with Y or y (standard output: `Numeric co-processor required`)."},
#else  // Windows ends a program by no signal of this kind
        {ExitBreak, "after Ctrl+C",
         "Ctrl+C (standard output: `^C`), or the environment variable `87` is set to a value not starting with Y "
         "or y (standard output: `Numeric co-processor required`)."},
        {ExitSignalBase, "when ended by signal N",
         "Ended by signal N (SIGTERM, SIGHUP, SIGQUIT), with one line on standard error; a screensaver's hack "
         "ends on SIGTERM without one."},
#endif
    };
    return docs;
}

std::string ExitCodeText(ExitCode code)
{
    return code == ExitSignalBase ? std::to_string(code) + " + N" : std::to_string(code);
}

// Call it before WatchSignals with AtOnce, which builds the signal lines from the name once and
// does not rebuild them.
void NameProgram(const char* program) { ProgramName = program; }

std::string ProgramLine(const std::string& line) { return ProgramName + ": " + line; }

void SayLine(const std::string& line)
{
    std::fprintf(stderr, "%s\n", ProgramLine(line).c_str());
    std::fflush(stderr);
}

void WatchSignals(SignalWatch watch, bool data_on_standard_output)
{
    const std::vector<int> ending = HostEndingSignals();
    const int file_size = HostFileSizeSignal();
    if (file_size != 0 && HostSignalAtDefault(file_size))
        HostIgnoreSignal(file_size);
    // The whole list is made before a handler is installed, because OursToCatch asks how each
    // signal stands now.
    std::vector<int> caught;
    for (int signal_number : ending)
        if (signal_number != file_size && OursToCatch(signal_number))
            caught.push_back(signal_number);
    CaughtHere = caught;
    if (watch == SignalWatch::AtServiceCalls) {
        HostCatchSignal(SIGINT, OnBreak);
        for (int signal_number : caught)
            HostCatchSignal(signal_number, OnEndRequest);
        return;
    }
    // The stream and the lines are set before EndAtOnce is installed, as a signal may arrive right
    // after.
    BreakOnStandardError = data_on_standard_output;
    int most = SIGINT;
    for (int signal_number : ending)
        most = std::max(most, signal_number);
    // Indexed by signal number, hence one more entry than the largest: if that is 15, there are
    // 16. Numbers that are not ending signals keep an empty line.
    SignalLines.assign(static_cast<size_t>(most) + 1, std::string());
    for (int signal_number : ending)
        SignalLines[static_cast<size_t>(signal_number)] = SignalLine(signal_number) + "\n";
    HostCatchSignalAlone(SIGINT, EndAtOnce);
    for (int signal_number : caught)
        HostCatchSignalAlone(signal_number, signal_number == HostBrokenPipeSignal() ? EndAsInAPipeline : EndAtOnce);
}

// Only EndIfRequested looks at this, so it has no effect on signals handled by EndAtOnce.
void EndQuietlyOnSignal(int signal_number) { QuietSignal = signal_number; }

void EndIfRequested()
{
    // Read once, so that the tests, the line and the exit code all speak of the same signal even
    // if another arrives meanwhile.
    const int signal_number = EndRequested;
    if (signal_number != 0 && signal_number == QuietSignal)
        EndProgram(128 + signal_number);
    if (signal_number != 0)
        EndWithLine(stderr, SignalLine(signal_number).c_str(), ExitSignalBase + signal_number);
}

void EndWithLine(std::FILE* stream, const char* line, int exit_code)
{
    CloseEverything();
    std::fprintf(stream, "%s\n", line);
    std::fflush(stream);
    std::exit(exit_code);
}

void EndSaying(const std::string& line, int exit_code) { EndWithLine(stderr, ProgramLine(line).c_str(), exit_code); }

void EndProgram(int exit_code)
{
    CloseEverything();
    // The flush reports data still buffered, ferror a write that failed earlier; either one means
    // the output is incomplete.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int error = errno;
        // A code that already tells of a failure is kept, and no line is added.
        if (exit_code == 0) {
            SayLine(std::string("cannot write standard output: ") + std::strerror(error != 0 ? error : EIO));
            exit_code = ExitFailure;
        }
    }
    std::exit(exit_code);
}
