// Terminal view.
// Implemented:
//  - the visual page as braille cells (2x4 dots each) in 256 or true colours, fitted to the
//    terminal with the chosen aspect, centred, following resizes;
//  - one write per picture, in a synchronised update, sending only the cells that changed;
//    while the terminal has not taken the last picture, new ones are dropped, never queued;
//  - the alternate screen, a hidden cursor and a raw keyboard, given back on every way out:
//    CloseGraph, exit, break, SIGTERM, SIGHUP (through EndIfRequested) and the signals of a crash;
//  - the PC keyboard's characters from the terminal's bytes (key_decoder.h); Ctrl+C stays a
//    signal and is Ctrl+Break; Ctrl+Z and Ctrl+\ are plain characters 26 and 28;
//  - vga, vsync and free timing, and the statistics line.
// A terminal that goes away (writes fail) ends the program: "the terminal is gone", exit code 1.
#include "platform/terminal.h"

#include "platform/braille.h"
#include "platform/display_timing.h"
#include "platform/key_decoder.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Alternate screen, no cursor, no line wrap; and back.
constexpr char EnterScreen[] = "\x1b[?1049h\x1b[?25l\x1b[?7l";
constexpr char LeaveScreen[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

constexpr int Output = STDOUT_FILENO;

DriverSettings Settings;
ColourDepth Depth = ColourDepth::Palette256;
bool IsOpen = false;
int Input = -1;
bool InputOwned = false;
termios SavedModes{};
int SavedOutputFlags = 0;
int SavedInputFlags = 0;

BrailleLayout Layout;
BrailleCells Cells, Shown;
bool NeedsClear = true;
std::string Pending;  // the part of the last picture the terminal has not taken yet
KeyDecoder Decoder;
volatile std::sig_atomic_t Resized = 0;

// A crash cannot wait for the next service call: the terminal is given back in the handler.
const int FatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
bool Closing = false;  // while closing, a terminal that has gone is no longer news

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The keyboard's modes and both descriptors' flags as they were; safe in a signal handler.
void RestoreModes()
{
    tcsetattr(Input, TCSAFLUSH, &SavedModes);
    fcntl(Output, F_SETFL, SavedOutputFlags);
    fcntl(Input, F_SETFL, SavedInputFlags);
}

// Gives the terminal back as it was; safe in a signal handler.
void RestoreTerminal()
{
    ssize_t ignored = write(Output, LeaveScreen, sizeof LeaveScreen - 1);
    (void)ignored;
    RestoreModes();
}

extern "C" void OnFatalSignal(int signal_number)
{
    if (IsOpen) {
        IsOpen = false;
        RestoreTerminal();
    }
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

extern "C" void OnResize(int) { Resized = 1; }

void RestoreAtExit()
{
    if (IsOpen) {
        IsOpen = false;
        RestoreTerminal();
    }
}

[[noreturn]] void TerminalGone(int error)
{
    IsOpen = false;
    RestoreModes();
    std::fprintf(stderr, "spincloud: the terminal is gone (%s)\n", std::strerror(error));
    std::exit(1);
}

// Writes what the terminal takes now; true once nothing is left.
bool WritePending()
{
    while (!Pending.empty()) {
        const ssize_t written = write(Output, Pending.data(), Pending.size());
        if (written > 0) {
            Pending.erase(0, static_cast<size_t>(written));
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return false;
        } else if (Closing) {
            Pending.clear();
        } else {
            TerminalGone(written < 0 ? errno : EIO);
        }
    }
    return true;
}

// Waits up to `milliseconds` for the terminal to take what is pending.
bool WritePendingWithin(int milliseconds)
{
    const double until = Now() + milliseconds / 1000.0;
    while (!WritePending()) {
        const double left = until - Now();
        if (left <= 0)
            return false;
        pollfd writable{Output, POLLOUT, 0};
        poll(&writable, 1, static_cast<int>(left * 1000) + 1);
    }
    return true;
}

void LayOut()
{
    winsize size{};
    if (ioctl(Output, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0)
        size = {24, 80, 0, 0};
    Layout = MakeBrailleLayout(size.ws_col, size.ws_row, Settings.aspect);
    Shown = {};
    NeedsClear = true;
}

void AppendClear(std::string& out)
{
    out += Depth == ColourDepth::TrueColour ? "\x1b[0;48;2;0;0;0m" : "\x1b[0;48;5;16m";
    out += "\x1b[2J";  // the whole screen in the black background
}

void Show(int page)
{
    WaitForPageTaken();
    CountPageShown();
    if (!WritePending())
        return;  // the terminal is behind: this picture is dropped
    if (Resized) {
        Resized = 0;
        LayOut();
    }
    EncodeBraille(PagePixels(page), Layout, Cells);
    std::string picture = "\x1b[?2026h";
    const bool cleared = NeedsClear;
    if (cleared)
        AppendClear(picture);
    NeedsClear = false;
    const size_t before = picture.size();
    AppendCellChanges(Cells, Shown, Layout, Depth, picture);
    if (!cleared && picture.size() == before)
        return;  // nothing changed
    picture += "\x1b[H\x1b[?2026l";
    Pending = std::move(picture);
    WritePending();
}

void Poll()
{
    char bytes[256];
    std::vector<uint8_t> characters;
    ssize_t got;
    while ((got = read(Input, bytes, sizeof bytes)) > 0)
        DecodeKeys(Decoder, std::string_view(bytes, static_cast<size_t>(got)), Now(), characters);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
        TerminalGone(got == 0 ? EIO : errno);  // the end of a terminal's input: it has hung up
    DecodeKeys(Decoder, {}, Now(), characters);
    for (uint8_t character : characters)
        QueueKey(character);
}

bool Open(const DriverSettings& settings, std::string& why)
{
    if (!isatty(Output)) {
        why = "standard output is not a terminal";
        return false;
    }
    InputOwned = !isatty(STDIN_FILENO);
    Input = InputOwned ? open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC) : STDIN_FILENO;
    if (Input < 0 || tcgetattr(Input, &SavedModes) != 0) {
        why = std::string("cannot read the terminal's keyboard: ") + std::strerror(errno);
        if (InputOwned && Input >= 0)
            close(Input);
        return false;
    }
    termios raw = SavedModes;
    raw.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
    raw.c_lflag &= ~(ICANON | ECHO | IEXTEN);  // ISIG stays: Ctrl+C is the break
    // With O_NONBLOCK and VMIN 1, a read with no bytes fails with EAGAIN and one that gives 0
    // means the terminal has hung up (VMIN 0 would give 0 for both).
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    SavedOutputFlags = fcntl(Output, F_GETFL);
    SavedInputFlags = fcntl(Input, F_GETFL);

    static const bool registered = std::atexit(RestoreAtExit) == 0;
    (void)registered;
    for (int signal_number : FatalSignals)
        std::signal(signal_number, OnFatalSignal);
    std::signal(SIGWINCH, OnResize);

    tcsetattr(Input, TCSAFLUSH, &raw);
    fcntl(Output, F_SETFL, SavedOutputFlags | O_NONBLOCK);
    fcntl(Input, F_SETFL, fcntl(Input, F_GETFL) | O_NONBLOCK);  // no bytes: EAGAIN; a hang-up: 0
    IsOpen = true;

    Settings = settings;
    const char* colour_term = std::getenv("COLORTERM");
    const bool true_colour_terminal =
        colour_term != nullptr && (std::strcmp(colour_term, "truecolor") == 0 || std::strcmp(colour_term, "24bit") == 0);
    Depth = settings.colours == ColourSetting::TrueColour ||
                    (settings.colours == ColourSetting::Auto && true_colour_terminal)
                ? ColourDepth::TrueColour
                : ColourDepth::Palette256;
    Decoder = {};
    Resized = 0;
    LayOut();
    Pending = EnterScreen;
    WritePendingWithin(500);
    StartDisplayTiming(settings.timing, 0);
    return true;
}

void Close()
{
    Closing = true;
    if (IsOpen) {
        // A terminal that takes nothing must not hold the program: 70 ms at the most.
        WritePendingWithin(20);
        Pending = LeaveScreen;
        WritePendingWithin(50);
        Pending.clear();
        IsOpen = false;
        RestoreModes();
    }
    for (int signal_number : FatalSignals)
        std::signal(signal_number, SIG_DFL);
    std::signal(SIGWINCH, SIG_DFL);
    if (InputOwned)
        close(Input);
    if (Settings.stats)
        std::fprintf(stderr, "spincloud: %s\n", DisplayStatistics().c_str());
    Closing = false;
}

}  // namespace

const DisplayBackend TerminalBackend = {"terminal", true, Open, Show, Poll, RetraceStatus, Close};
