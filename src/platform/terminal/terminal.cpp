// Terminal view.
// Implemented:
//  - the visual page through a picture encoder (terminal_encoder.h: kitty graphics or sixel
//    pictures in the terminal's pixels, or braille cells in 256 or true colours; fitted and
//    centred), started over when the terminal is resized;
//  - the encoder from the terminal's answers to one batch of questions at the start
//    (detect.h), at most AnswerWait long; keys typed meanwhile still count; the `terminal` key
//    forces one; tmux and screen get braille;
//  - one write per picture, in a synchronised update, with only what changed;
//    while the terminal has not taken the last picture, new ones are dropped, never queued,
//    and the latest page is sent once it has; a resize or `fg` redraws it at once, so a
//    paused demo's page shows too;
//  - the alternate screen, a hidden cursor and a raw keyboard, given back on every way out:
//    CloseGraph, exit, break, every signal that ends the program (through EndIfRequested) and
//    the signals of a crash (in their handler);
//  - the terminal through descriptors of its own, opened here: their O_NONBLOCK is not shared
//    with the shell or other programs writing to the same terminal;
//  - SIGTSTP gives the terminal back and stops; SIGCONT (also after SIGSTOP) takes it again and
//    draws the whole picture anew;
//  - kitty's answers to the pictures taken out of the terminal's bytes for the encoder, never
//    keys, and the last ones awaited before the terminal is given back;
//  - the PC keyboard's characters from the terminal's bytes (key_decoder.h); Ctrl+C stays a
//    signal and is Ctrl+Break; Ctrl+Z and Ctrl+\ are plain characters 26 and 28;
//  - the program's own keys (demo_controls.h): Ctrl+F5, Ctrl+F7 and Ctrl+F6 (a terminal sends
//    no Pause key), F1 and ? for the help, a line a key in the middle of the picture; a pause,
//    a recording and the controls' notices in a status line on the last row;
// Missing: Alt+Pause and Ctrl+Pause (a terminal sends no Pause key: Ctrl+F6, Ctrl+C); full
// screen (Alt+Enter, F11: the terminal's size is its own).
// A terminal that goes away (writes fail, or its input ends) ends the program through the
// services (a recording finished): "the terminal is gone", exit code 1.
// Missing: Alt+Pause and Ctrl+Pause (a terminal sends no Pause key: Ctrl+F6, Ctrl+C); full
// screen (Alt+Enter, F11: the terminal's size is its own).
#include "platform/terminal/terminal.h"

#include "platform/controls/demo_controls.h"
#include "platform/services/display_timing.h"
#include "platform/host/host.h"
#include "platform/services/key_queue.h"
#include "platform/services/page.h"
#include "platform/services/printable.h"
#include "platform/services/program_end.h"
#include "platform/terminal/detect.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/kitty.h"
#include "platform/terminal/terminal_encoder.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace terminal_backend {
namespace {

// Alternate screen, no cursor, no line wrap; and back.
constexpr char EnterScreen[] = "\x1b[?1049h\x1b[?25l\x1b[?7l";
constexpr char LeaveScreen[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
constexpr char StringTerminator[] = "\x1b\\";

// What is written over the picture: the help (the Controls of the terminal, a line each) in the
// middle, and a status line on the last row while the demo is paused or recording or the
// controls have something to say.
struct TextOverlay {
    std::vector<std::string> help;
    std::string status;
    bool operator==(const TextOverlay&) const = default;
    bool Shown() const { return !help.empty() || !status.empty(); }
};

struct TerminalState {
    DriverSettings settings;
    const TerminalEncoder* encoder = &BrailleEncoder;
    bool is_open = false;
    int input = -1;   // both our own opens of the terminal, without waiting
    int output = -1;
    termios saved_modes{};
    termios raw_modes{};
    std::string pending;  // the part of the last picture the terminal has not taken yet
    std::vector<uint8_t> latest;  // the page last shown by the demo
    bool unsent = false;          // it is not on the terminal yet
    KeyDecoder decoder;
    std::string early_keys;  // typed while the terminal's answers were awaited
    TerminalAnswers answers;
    // The start of an answer that came after AnswerWait, kept until its end comes (or
    // LateAnswerWait has passed): none of its bytes is a key.
    std::string late_answer;
    double late_answers_until = 0;
    std::string fresh;  // the bytes of one poll
    std::string picture_answer;  // the start of an answer to a picture, cut off at the end of a read
    int answered_columns = 0, answered_rows = 0;  // the terminal's size when it answered
    bool closing = false;  // while closing, a terminal that has gone is no longer news
    int columns = 80, rows = 24;
    TextOverlay overlay;  // the text over the picture on the terminal now
};

// Late answers are still taken as answers this long after the questions, in seconds.
constexpr double LateAnswerWait = 2.0;
// The most bytes one poll reads: under a flood, about 9 MB a second at two polls a frame, and
// the frames keep their pace (at 256 KB a poll, 61 frames a second while 50 MB came).
constexpr size_t MostBytesAPoll = size_t{1} << 16;
// Of a poll that read more than this, only the latest this many bytes are decoded; the rest
// of the flood is dropped unread, so a frame's work and the memory stay the same whatever
// comes, and a key typed after the flood is among the latest.
constexpr size_t DecodedBytesAPoll = 4096;

TerminalState State;
volatile std::sig_atomic_t Resized = 0;
volatile std::sig_atomic_t StopRequested = 0;
volatile std::sig_atomic_t Continued = 0;

// A crash cannot wait for the next service call: the terminal is given back in the handler,
// which then hands the signal to the one it replaced (the services' removes unfinished files).
const int FatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr int FatalSignalCount = sizeof FatalSignals / sizeof FatalSignals[0];
struct sigaction ReplacedFatalActions[FatalSignalCount];

// The keyboard's modes as they were; safe in a signal handler.
void RestoreModes() { tcsetattr(State.input, TCSAFLUSH, &State.saved_modes); }

// Gives the terminal back as it was; safe in a signal handler.
void RestoreTerminal()
{
    const char* leave = State.encoder->leave;
    ssize_t ignored = write(State.output, leave, std::strlen(leave));
    ignored = write(State.output, LeaveScreen, sizeof LeaveScreen - 1);
    (void)ignored;
    State.encoder->end();
    RestoreModes();
}

extern "C" void OnFatalSignal(int signal_number)
{
    if (State.is_open) {
        State.is_open = false;
        RestoreTerminal();
    }
    EndKittySharedQuestion();  // a crash among the start-up questions
    for (int i = 0; i < FatalSignalCount; ++i)
        if (FatalSignals[i] == signal_number)
            sigaction(signal_number, &ReplacedFatalActions[i], nullptr);
    std::raise(signal_number);  // delivered to that handler as this one returns
}

extern "C" void OnResize(int) { Resized = 1; }
extern "C" void OnStop(int) { StopRequested = 1; }
extern "C" void OnContinue(int) { Continued = 1; }

void RestoreAtExit()
{
    if (State.is_open) {
        State.is_open = false;
        RestoreTerminal();
    }
}

[[noreturn]] void TerminalGone(int error)
{
    State.is_open = false;
    State.encoder->end();  // the pictures' shared memory would outlive the program
    RestoreModes();
    EndSaying(std::string("the terminal is gone (") + std::strerror(error) + ")", ExitFailure);
}

// Writes what the terminal takes now; true once nothing is left.
bool WritePending()
{
    while (!State.pending.empty()) {
        const ssize_t written = write(State.output, State.pending.data(), State.pending.size());
        if (written > 0) {
            State.pending.erase(0, static_cast<size_t>(written));
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return false;
        } else if (State.closing) {
            State.pending.clear();
        } else {
            TerminalGone(written < 0 ? errno : EIO);
        }
    }
    return true;
}

// Waits up to `milliseconds` for the terminal to take what is pending.
bool WritePendingWithin(int milliseconds)
{
    const double until = HostSeconds() + milliseconds / 1000.0;
    while (!WritePending()) {
        const double left = until - HostSeconds();
        if (left <= 0)
            return false;
        pollfd writable{State.output, POLLOUT, 0};
        poll(&writable, 1, static_cast<int>(left * 1000) + 1);
    }
    return true;
}

TextOverlay WantedOverlay()
{
    TextOverlay overlay;
    if (DemoHelpShown())
        overlay.help = DemoHelpLines(InTerminal);
    std::vector<std::string> parts;
    if (DemoPaused())
        parts.push_back("paused: Ctrl+F6 resumes, Escape ends the demo");
    if (DemoRecording())
        parts.push_back("recording: Ctrl+F7 stops");
    if (const std::string notice = DemoNotice(); !notice.empty())
        parts.push_back(Printable(notice));  // a path may hold anything, escapes too
    for (const std::string& part : parts)
        overlay.status += part + " | ";
    if (!overlay.status.empty())
        overlay.status += "F1 help";
    return overlay;
}

// Text at a row (1-based), from a column, cut at the terminal's edge: yellow on blue, as the
// window's help.
std::string TextCodes(int row, int column, const std::string& text)
{
    const size_t room = static_cast<size_t>(std::max(State.columns - column + 1, 0));
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H\x1b[0;93;44m" + text.substr(0, room) +
           "\x1b[0m";
}

// The overlay as lines of text, each at a row and column (1-based): the help in a box with a
// blank line above and below and a space either side, in as many rows as there is room for
// above the status line; the status line across the last row.
struct PlacedText {
    int row, column;
    std::string text;
};

std::vector<PlacedText> PlaceOverlay(const TextOverlay& overlay)
{
    std::vector<PlacedText> placed;
    const int status_rows = overlay.status.empty() ? 0 : 1;
    if (!overlay.help.empty()) {
        size_t longest = 0;
        for (const std::string& line : overlay.help)
            longest = std::max(longest, line.size());
        const int box_rows = std::min(static_cast<int>(overlay.help.size()) + 2, State.rows - status_rows);
        const int top = std::max((State.rows - status_rows - box_rows) / 2, 0) + 1;
        const int left = std::max((State.columns - static_cast<int>(longest) - 2) / 2, 0) + 1;
        for (int i = 0; i < box_rows; ++i) {
            const size_t line = static_cast<size_t>(i - 1);
            std::string text = i >= 1 && line < overlay.help.size() ? " " + overlay.help[line] : "";
            text.resize(longest + 2, ' ');
            placed.push_back({top + i, left, text});
        }
    }
    if (!overlay.status.empty()) {
        std::string line = overlay.status;
        line.resize(std::max(line.size(), static_cast<size_t>(State.columns)), ' ');
        placed.push_back({State.rows, 1, line});
    }
    return placed;
}

std::string OverlayCodes(const TextOverlay& overlay)
{
    std::string codes;
    for (const PlacedText& text : PlaceOverlay(overlay))
        codes += TextCodes(text.row, text.column, text.text);
    return codes;
}

// The cells the overlay's text covers, for the encoder to leave alone.
std::vector<bool> CoveredCells(const TextOverlay& overlay)
{
    std::vector<bool> covered;
    if (!overlay.Shown())
        return covered;
    covered.assign(static_cast<size_t>(State.columns) * State.rows, false);
    for (const PlacedText& text : PlaceOverlay(overlay))
        for (int column = text.column; column < text.column + static_cast<int>(text.text.size()); ++column)
            if (text.row >= 1 && text.row <= State.rows && column >= 1 && column <= State.columns)
                covered[static_cast<size_t>(text.row - 1) * State.columns + column - 1] = true;
    return covered;
}

void BeginPictures()
{
    winsize size{};
    if (ioctl(State.output, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0)
        size = {24, 80, 0, 0};
    State.columns = size.ws_col;
    State.rows = size.ws_row;
    const TerminalAnswers& answers = State.answers;
    TerminalGeometry terminal;
    terminal.columns = size.ws_col;
    terminal.rows = size.ws_row;
    terminal.width = size.ws_xpixel;
    terminal.height = size.ws_ypixel;
    if (terminal.width == 0 || terminal.height == 0) {
        // The cells' size as the terminal told it at the start, times the cells it has now.
        long cell_width = answers.cell_width, cell_height = answers.cell_height;
        if ((cell_width == 0 || cell_height == 0) && State.answered_columns > 0 && State.answered_rows > 0) {
            cell_width = answers.width / State.answered_columns;
            cell_height = answers.height / State.answered_rows;
        }
        // Whatever the terminal claims, the picture's size is bounded later (pixels.h).
        terminal.width = static_cast<int>(std::min(cell_width * terminal.columns, 1L << 24));
        terminal.height = static_cast<int>(std::min(cell_height * terminal.rows, 1L << 24));
    }
    terminal.sixel_width = answers.sixel_width;
    terminal.sixel_height = answers.sixel_height;
    terminal.kitty_shared = answers.kitty_shared;
    terminal.covered = CoveredCells(State.overlay);
    terminal.kitty_frames = KittyEditsFrames(answers.version);
    State.encoder->begin(terminal, State.settings);
}

// Raw keys, the alternate screen, and the whole picture again at the next one.
void TakeTerminal()
{
    tcsetattr(State.input, TCSAFLUSH, &State.raw_modes);
    Resized = 0;
    BeginPictures();
    State.unsent = !State.latest.empty();  // drawn whole, even while the demo is paused
    State.pending = EnterScreen;
    WritePendingWithin(500);
}

// Kitty's last answers to the pictures, which would otherwise reach the shell: its answer to
// DA1 comes after them. What comes until then, 200 ms at the most, is taken here.
void AwaitPictureAnswers()
{
    if (State.encoder->answer == nullptr || !KittyAnswersOwed())
        return;
    State.pending = "\x1b[c";
    if (!WritePendingWithin(20))
        return;
    const double until = HostSeconds() + 0.2;
    std::string bytes;
    char buffer[512];
    for (double left = 0.2; left > 0; left = until - HostSeconds()) {
        pollfd readable{State.input, POLLIN, 0};
        poll(&readable, 1, static_cast<int>(left * 1000) + 1);
        const ssize_t got = read(State.input, buffer, sizeof buffer);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return;
        if (got > 0)
            bytes.append(buffer, static_cast<size_t>(got));
        const size_t primary = bytes.rfind("\x1b[?");
        if (primary != std::string::npos && bytes.find('c', primary) != std::string::npos)
            return;
        if (bytes.size() > 4096)
            bytes.erase(0, bytes.size() - 64);
    }
}

// Gives the terminal back, as at the end, without waiting on a terminal that takes nothing.
void GiveTerminalBack()
{
    std::string leave = State.encoder->leave;
    // The string terminator that ends a picture cut off halfway only where one was: kitty logs
    // a parse error for one that ends nothing.
    if (WritePendingWithin(20) && leave.rfind(StringTerminator, 0) == 0)
        leave.erase(0, std::strlen(StringTerminator));
    State.pending = leave + LeaveScreen;
    WritePendingWithin(50);
    AwaitPictureAnswers();
    State.encoder->end();
    State.pending.clear();
    RestoreModes();
}

// A stop (SIGTSTP) and a continue (SIGCONT, also after SIGSTOP), in the program's own time.
void FollowJobControl()
{
    if (StopRequested) {
        StopRequested = 0;
        GiveTerminalBack();
        HoldDisplayClock(true);
        Continued = 0;
        std::signal(SIGTSTP, SIG_DFL);
        raise(SIGTSTP);  // stops here until continued
        HostCatchSignal(SIGTSTP, OnStop);
        HoldDisplayClock(false);
        Continued = 1;
    }
    if (Continued) {
        Continued = 0;
        TakeTerminal();
    }
}

void Send(const uint8_t* pixels)
{
    if (Resized) {
        Resized = 0;
        BeginPictures();
    }
    const TextOverlay overlay = WantedOverlay();
    if (overlay != State.overlay) {
        State.overlay = overlay;
        BeginPictures();  // the picture again where the old text was, and around the new
    }
    std::string picture = "\x1b[?2026h";
    const size_t before = picture.size();
    State.encoder->encode(pixels, picture);
    if (picture.size() == before)
        return;  // nothing changed
    picture += OverlayCodes(overlay);
    picture += "\x1b[H\x1b[?2026l";
    State.pending = std::move(picture);
    WritePending();
}

void Show(const uint8_t* pixels)
{
    FollowJobControl();
    State.latest.assign(pixels, pixels + PageSize);
    State.unsent = !WritePending();
    if (!State.unsent)
        Send(pixels);  // otherwise the terminal is behind: this picture is dropped, unless still the latest later
}

// The rest of the last picture, where the terminal has room for it (also while the demo is
// paused), and then the latest page if it is not on the terminal (dropped, or the terminal
// resized or taken again since).
void CatchUp()
{
    if (WritePending() && (State.unsent || Resized) && !State.latest.empty()) {
        State.unsent = false;
        Send(State.latest.data());
    }
}

// Whether the unfinished start of an answer that TakeAnswers left is kept for its end to come
// late: an answer's form (more than an escape), or an escape that came right behind an answer
// (a batch of answers cut there). A lone escape on its own is the user's.
bool KeptForLateAnswer(const std::string& start, bool behind_an_answer)
{
    return !start.empty() && (behind_an_answer || start.size() > 1);
}

bool LateAnswersAwaited() { return !State.answers.primary && HostSeconds() < State.late_answers_until; }

// What the terminal has sent since the last poll, at most DecodedBytesAPoll of it (the latest).
// Returns false when its input has ended.
bool ReadFresh()
{
    State.fresh.clear();
    char bytes[4096];
    size_t total = 0;
    bool dropped = false;
    ssize_t got = 1;
    while (total < MostBytesAPoll && (got = read(State.input, bytes, sizeof bytes)) > 0) {
        total += static_cast<size_t>(got);
        State.fresh.append(bytes, static_cast<size_t>(got));
        if (State.fresh.size() > 2 * DecodedBytesAPoll) {
            State.fresh.erase(0, State.fresh.size() - DecodedBytesAPoll);
            dropped = true;
        }
    }
    if (State.fresh.size() > DecodedBytesAPoll) {
        State.fresh.erase(0, State.fresh.size() - DecodedBytesAPoll);
        dropped = true;
    }
    if (dropped)
        State.decoder = {};  // a sequence cut by the drop goes with it
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        errno = got == 0 ? EIO : errno;  // the end of a terminal's input: it has hung up
        return false;
    }
    return true;
}

// Takes the terminal's answers to the pictures (kitty's ESC _ G ... ESC \) out of `bytes` for
// the encoder: none of them is keys. One cut off at the end waits for its rest; an escape (or
// escape and _) at the very end, for the next poll's bytes only.
void TakePictureAnswers(std::string& bytes)
{
    if (State.encoder->answer == nullptr)
        return;
    std::string input = State.picture_answer;
    State.picture_answer.clear();
    if (bytes.empty() && input.size() < 3) {
        bytes = input;
        return;
    }
    input += bytes;
    bytes.clear();
    constexpr size_t LongestPictureAnswer = 512;
    for (size_t at = 0; at < input.size();) {
        const size_t start = input.find("\x1b_G", at);
        if (start == std::string::npos) {
            size_t kept = input.size();
            if (input.back() == '\x1b')
                kept -= 1;
            else if (input.size() - at >= 2 && input.compare(input.size() - 2, 2, "\x1b_") == 0)
                kept -= 2;
            bytes.append(input, at, kept - at);
            State.picture_answer = input.substr(kept);
            return;
        }
        bytes.append(input, at, start - at);
        const size_t end = input.find("\x1b\\", start);
        if (end == std::string::npos) {
            if (input.size() - start < LongestPictureAnswer)
                State.picture_answer = input.substr(start);
            return;
        }
        State.encoder->answer(input.substr(start + 2, end - start - 2));
        at = end + 2;
    }
}

void Poll()
{
    FollowJobControl();
    CatchUp();
    std::vector<uint8_t> characters;
    if (!State.early_keys.empty()) {
        DecodeKeys(State.decoder, State.early_keys, HostSeconds(), characters);
        State.early_keys.clear();
    }
    if (!ReadFresh())
        TerminalGone(errno);
    TakePictureAnswers(State.fresh);
    if (LateAnswersAwaited()) {
        const bool held = !State.late_answer.empty();
        State.late_answer += State.fresh;
        State.fresh.clear();
        const size_t before = State.late_answer.size();
        const int taken = TakeAnswers(State.late_answer, State.answers, State.fresh, false);
        const bool held_start_goes_on = held && State.late_answer.size() == before;  // still unfinished
        if (State.answers.primary || !KeptForLateAnswer(State.late_answer, taken > 0 || held_start_goes_on))
            TakeAnswers(State.late_answer, State.answers, State.fresh, true);
    } else {
        State.late_answer.clear();  // the start of an answer that never ended: no key either
    }
    DecodeKeys(State.decoder, State.fresh, HostSeconds(), characters);
    DecodeKeys(State.decoder, {}, HostSeconds(), characters);
    for (size_t i = 0; i < characters.size(); ++i) {
        if (characters[i] == 0 && i + 1 < characters.size() && TakeDemoControlKey(characters[i + 1])) {
            ++i;  // the program's own key: not the demo's
            continue;
        }
        const ControlKey* control = BoundControl(ControlKeyKind::Character, NamedKey::F1,
                                                 static_cast<char>(characters[i]), NoModifier, InTerminal);
        if (DemoControl demo_control; control != nullptr && IsDemoControl(control->action, demo_control)) {
            RequestDemoControl(demo_control);  // ?, for terminals that send no F1
            continue;
        }
        QueueKey(characters[i]);
    }
    if (WantedOverlay() != State.overlay && !State.latest.empty()) {
        State.unsent = true;  // the text over it changed: the latest page goes again, with it
        CatchUp();
    }
}

// Writes `questions` and takes the answers until DA1's, AnswerWait at the most. Keys typed
// meanwhile are kept.
void AskAndWait(const std::string& questions)
{
    State.pending = questions;
    const double until = HostSeconds() + AnswerWait;
    WritePendingWithin(static_cast<int>(AnswerWait * 1000));
    std::string bytes;
    char buffer[512];
    int answers_in_last_read = 0;
    while (!State.answers.primary) {
        const double left = until - HostSeconds();
        if (left <= 0)
            break;
        pollfd readable{State.input, POLLIN, 0};
        poll(&readable, 1, static_cast<int>(left * 1000) + 1);
        const ssize_t got = read(State.input, buffer, sizeof buffer);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            break;  // a terminal that has hung up: the first read in Poll says so
        if (got > 0) {
            bytes.append(buffer, static_cast<size_t>(got));
            answers_in_last_read = TakeAnswers(bytes, State.answers, State.early_keys, false);
        }
    }
    // Answers still owed may come late, the one cut off at AnswerWait too: what belongs to
    // them is taken as answers then, not as keys (a late answer's escape is no Escape).
    if (State.answers.primary || !KeptForLateAnswer(bytes, answers_in_last_read > 0))
        TakeAnswers(bytes, State.answers, State.early_keys, true);
    State.late_answer = bytes;
    State.late_answers_until = until - AnswerWait + LateAnswerWait;
    State.pending.clear();
}

// Asks the terminal what it can show and picks the encoder. Keys typed meanwhile are kept.
void ChooseEncoder()
{
    const bool multiplexed = InsideMultiplexer(std::getenv("TERM"), std::getenv("TMUX"), std::getenv("STY"));
    const TerminalSetting setting = State.settings.terminal;
    if (WorthAsking(setting, multiplexed)) {
        AskAndWait(TerminalQuestions(KittySharedQuestion()));
        EndKittySharedQuestion();
        if (WorthAskingAboutSixel(State.answers, setting)) {
            State.answers.primary = false;
            AskAndWait(SixelQuestions());
        }
        winsize size{};
        if (ioctl(State.output, TIOCGWINSZ, &size) == 0) {
            State.answered_columns = size.ws_col;
            State.answered_rows = size.ws_row;
        }
    }
    switch (ChooseProtocol(State.answers, setting, multiplexed)) {
    case TerminalProtocol::Kitty:
        State.encoder = &KittyEncoder;
        break;
    case TerminalProtocol::Sixel:
        State.encoder = &SixelEncoder;
        break;
    case TerminalProtocol::Braille:
        State.encoder = &BrailleEncoder;
        break;
    }
}

// An open of the terminal behind `descriptor` (or the controlling one) of our own: its flags
// are ours alone, so reads and writes never wait and no other program's writes fail.
int OpenOwnTerminal(int descriptor, int access)
{
    const int flags = access | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    const bool is_terminal = isatty(descriptor) == 1;
    const char* name = is_terminal ? ttyname(descriptor) : nullptr;
    int own = name != nullptr ? open(name, flags) : -1;
    if (own < 0 && is_terminal)  // a terminal without a name here (another mount of /dev/pts)
        own = open(("/proc/self/fd/" + std::to_string(descriptor)).c_str(), flags);
    return own >= 0 ? own : open("/dev/tty", flags);
}

bool Open(const DriverSettings& settings, double& host_refresh_hz, std::string& why)
{
    if (!isatty(STDOUT_FILENO)) {
        why = "standard output is not a terminal";
        return false;
    }
    State = {};
    State.settings = settings;
    host_refresh_hz = 0;
    State.output = OpenOwnTerminal(STDOUT_FILENO, O_WRONLY);
    if (State.output < 0) {
        why = std::string("cannot open the terminal: ") + std::strerror(errno);
        return false;
    }
    State.input = OpenOwnTerminal(STDIN_FILENO, O_RDONLY);
    if (State.input < 0 || tcgetattr(State.input, &State.saved_modes) != 0) {
        why = std::string("cannot read the terminal's keyboard: ") + std::strerror(errno);
        if (State.input >= 0)
            close(State.input);
        close(State.output);
        return false;
    }
    termios& raw = State.raw_modes;
    raw = State.saved_modes;
    raw.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
    raw.c_lflag &= ~(ICANON | ECHO | IEXTEN);  // ISIG stays: Ctrl+C is the break
    // With O_NONBLOCK and VMIN 1, a read with no bytes fails with EAGAIN and one that gives 0
    // means the terminal has hung up (VMIN 0 would give 0 for both).
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;

    static const bool registered = std::atexit(RestoreAtExit) == 0;
    (void)registered;
    struct sigaction fatal {};
    fatal.sa_handler = OnFatalSignal;
    sigfillset(&fatal.sa_mask);
    for (int i = 0; i < FatalSignalCount; ++i)
        sigaction(FatalSignals[i], &fatal, &ReplacedFatalActions[i]);
    std::signal(SIGWINCH, OnResize);
    StopRequested = 0;
    Continued = 0;
    HostCatchSignal(SIGTSTP, OnStop);
    HostCatchSignal(SIGCONT, OnContinue);

    State.is_open = true;
    tcsetattr(State.input, TCSANOW, &State.raw_modes);  // the answers are not echoed
    ChooseEncoder();
    TakeTerminal();
    return true;
}

void Close()
{
    State.closing = true;
    if (State.is_open) {
        // A terminal that takes nothing must not hold the program: 70 ms at the most.
        GiveTerminalBack();
        State.is_open = false;
    }
    for (int i = 0; i < FatalSignalCount; ++i)
        sigaction(FatalSignals[i], &ReplacedFatalActions[i], nullptr);
    for (int signal_number : {SIGWINCH, SIGTSTP, SIGCONT})
        std::signal(signal_number, SIG_DFL);
    close(State.input);
    close(State.output);
    State.input = State.output = -1;
    State.closing = false;
}

}  // namespace
}  // namespace terminal_backend

const DisplayBackend TerminalBackend = {terminal_backend::Open, terminal_backend::Show, terminal_backend::Poll,
                                        terminal_backend::Close};
