// The terminal view under what a shell and its user do to a full-screen program: a stop and
// `fg`, other programs writing to the same terminal, every signal that ends a program, a CPU
// limit, a terminal that claims to be huge, and stray lines from the libraries it tries.
#include "support/pty_child.h"
#include "support/tmux.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

bool ShowsBraille(const Tmux& pane)
{
    for (int waited = 0; waited < 5000; waited += 20) {
        if (CountBrailleCells(pane.Capture()) > 100)
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

bool Moves(const Tmux& pane)
{
    const auto first = pane.Capture();
    std::this_thread::sleep_for(300ms);
    return pane.Capture() != first;
}

// The program the pane's shell started; 0 when there is none.
int ProgramOf(const Tmux& pane)
{
    ProcessRun find;
    find.args = {"pgrep", "-P", pane.Display("#{pane_pid}")};
    const std::string found = RunProcess(find).out;
    return found.empty() ? 0 : std::stoi(found);
}

const char* const MainScreenAndCursor = "0 1";

class TerminalFaultTest : public testing::Test {
protected:
    std::string Folder(const std::string& settings)
    {
        directory_.Write("bgi/EGAVGA.BGI", "spincloud-driver 1\n" + settings);
        return "'" + directory_.Path() + "'";
    }
    // `command` run by sh in a 120x40 pane without a display server; the shell ignores Ctrl+C.
    std::unique_ptr<Tmux> Pane(const std::string& command, std::vector<std::string> environment = {})
    {
        environment.insert(environment.end(), {"DISPLAY", "WAYLAND_DISPLAY"});
        return std::make_unique<Tmux>("trap '' INT; " + command + "; sleep 60", 120, 40, environment);
    }
    // An interactive bash in a 120x40 pane without a display server, for job control, which
    // runs the demo in the terminal display; its process, once its picture shows.
    std::unique_ptr<Tmux> ShellRunningTheDemo(int& program)
    {
        const std::string folder = Folder("display = terminal\n");
        auto pane = std::make_unique<Tmux>("exec bash --norc --noprofile -i", 120, 40,
                                           std::vector<std::string>{"DISPLAY", "WAYLAND_DISPLAY", "PS1=$ "});
        pane->SendKeys({"cd " + folder + " && '" SPINCLOUD_PROGRAM "'", "Enter"});
        program = ShowsBraille(*pane) ? ProgramOf(*pane) : 0;
        return pane;
    }
    TemporaryDirectory directory_;
};

// The shell's own job control: a stop gives the terminal back; `fg` takes it again and the
// picture moves and answers Escape.
TEST_F(TerminalFaultTest, AStopAndFgGiveTheTerminalBackAndTakeItAgain)
{
    int program = 0;
    const auto shell = ShellRunningTheDemo(program);
    ASSERT_GT(program, 0) << "no picture, or no program";
    const Tmux& pane = *shell;
    for (int round = 0; round < 2; ++round) {
        kill(program, SIGTSTP);
        EXPECT_TRUE(pane.WaitFor("Stopped", 2000)) << round;
        EXPECT_EQ(pane.Display("#{alternate_on} #{cursor_flag}"), MainScreenAndCursor) << "while stopped";
        EXPECT_EQ(CountBrailleCells(pane.Capture()), 0);
        pane.SendKeys({"printf '\\033[H\\033[2J'; fg; echo after=$?", "Enter"});
        ASSERT_TRUE(ShowsBraille(pane)) << round;
        EXPECT_EQ(pane.Display("#{alternate_on} #{cursor_flag}"), "1 0");
        EXPECT_TRUE(Moves(pane)) << "the picture moves again";
    }
    pane.SendKeys({"Escape"});
    EXPECT_TRUE(pane.WaitFor("after=0", 1000));
    EXPECT_EQ(pane.Display("#{alternate_on} #{cursor_flag}"), MainScreenAndCursor);
}

// The width of the braille picture: the columns from its first cell to its last on any line.
int PictureColumns(const std::vector<std::string>& lines)
{
    int first = 1 << 20, last = -1;
    for (const std::string& line : lines) {
        const std::vector<char32_t> columns = Columns(line);
        for (int x = 0; x < static_cast<int>(columns.size()); ++x)
            if (IsBraille(columns[x]) && columns[x] != 0x2800) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    }
    return last < first ? 0 : last - first + 1;
}

// A paused demo still shows its picture: after a stop and `fg`, and refitted to a terminal
// resized meanwhile.
TEST_F(TerminalFaultTest, APausedDemoShowsItsPictureAfterAStopAndAResize)
{
    int program = 0;
    const auto shell = ShellRunningTheDemo(program);
    ASSERT_GT(program, 0) << "no picture, or no program";
    const Tmux& pane = *shell;
    pane.SendKeys({"C-F6"});
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(Moves(pane)) << "paused";
    kill(program, SIGTSTP);
    ASSERT_TRUE(pane.WaitFor("Stopped", 2000));
    pane.SendKeys({"printf '\\033[H\\033[2J'; fg; echo after=$?", "Enter"});
    EXPECT_TRUE(ShowsBraille(pane)) << "blank after fg while paused";
    const int wide = PictureColumns(pane.Capture());
    pane.Resize(80, 40);
    std::this_thread::sleep_for(500ms);
    const int narrow = PictureColumns(pane.Capture());
    EXPECT_GT(narrow, 0);
    EXPECT_LT(narrow, wide) << "refitted to the narrower terminal";
    EXPECT_LE(narrow, 80);
    EXPECT_FALSE(Moves(pane)) << "still paused";
    pane.SendKeys({"Escape"});
    EXPECT_TRUE(pane.WaitFor("after=0", 2000));
}

// A program started beside it writes to the very same open terminal while it runs.
TEST_F(TerminalFaultTest, OthersWritingToTheSameTerminalSucceed)
{
    const std::string folder = Folder("display = terminal\n");
    auto pane = Pane("cd " + folder + " && { '" SPINCLOUD_PROGRAM "' & sleep 1; seq 1 100000 2>seq.err; echo $? >seq.status; wait; }; echo exit=$?");
    ASSERT_TRUE(ShowsBraille(*pane));
    for (int waited = 0; waited < 5000 && ReadFile(directory_.Path() + "/seq.status").empty(); waited += 20)
        std::this_thread::sleep_for(20ms);
    pane->SendKeys({"Escape"});
    EXPECT_TRUE(pane->WaitFor("exit=0", 2000));
    EXPECT_EQ(ReadFile(directory_.Path() + "/seq.status"), "0\n");
    EXPECT_EQ(ReadFile(directory_.Path() + "/seq.err"), "");
}

struct SignalCase {
    int number;
    int exit_code;
};

// Every signal whose default would end the program gives the terminal back first. (Not
// SIGXFSZ: the file-size limit fails a recording's write instead, as a full disk does.)
TEST_F(TerminalFaultTest, EverySignalThatEndsItRestoresTheTerminal)
{
    const SignalCase cases[] = {
        {SIGUSR1, 128 + SIGUSR1}, {SIGUSR2, 128 + SIGUSR2},     {SIGALRM, 128 + SIGALRM},
        {SIGPIPE, 128 + SIGPIPE}, {SIGXCPU, 128 + SIGXCPU},
        {SIGVTALRM, 128 + SIGVTALRM}, {SIGPROF, 128 + SIGPROF}, {SIGTERM, 128 + SIGTERM},
        {SIGHUP, 128 + SIGHUP},   {SIGQUIT, 128 + SIGQUIT},     {SIGINT, 255},
        {SIGRTMIN + 1, 128 + SIGRTMIN + 1},
    };
    const std::string folder = Folder("display = terminal\n");
    for (const SignalCase& c : cases) {
        auto pane = Pane("cd " + folder + " && '" SPINCLOUD_PROGRAM "' 2>err.txt; echo exit=$?");
        ASSERT_TRUE(ShowsBraille(*pane)) << c.number;
        const int program = ProgramOf(*pane);
        ASSERT_GT(program, 0);
        kill(program, c.number);
        EXPECT_TRUE(pane->WaitFor("exit=" + std::to_string(c.exit_code), 1000)) << c.number;
        EXPECT_EQ(pane->Display("#{alternate_on} #{cursor_flag}"), MainScreenAndCursor) << c.number;
        const std::string err = ReadFile(directory_.Path() + "/err.txt");
        const std::string line = "spincloud: ended by signal " + std::to_string(c.number) + " (" + strsignal(c.number) + ")\n";
        EXPECT_EQ(err, c.number == SIGINT ? "" : line);
    }
}

// A real CPU limit (`ulimit -t`): SIGXCPU at the soft limit.
TEST_F(TerminalFaultTest, ACpuLimitRestoresTheTerminal)
{
    const std::string folder = Folder("display = terminal\ntiming = free\n");
    auto pane = Pane("ulimit -S -t 1; cd " + folder + " && '" SPINCLOUD_PROGRAM "'; echo exit=$?");
    EXPECT_TRUE(pane->WaitFor("exit=" + std::to_string(128 + SIGXCPU), 10000));
    EXPECT_EQ(pane->Display("#{alternate_on} #{cursor_flag}"), MainScreenAndCursor);
}

// Peak memory from /proc, in KB.
long PeakMemoryKb(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Runs the terminal view in a pseudo-terminal of columns x rows for a second and a half,
// reading what it draws; its peak memory, then Escape.
long PeakMemoryInATerminalOf(const std::string& folder, int columns, int rows, long& drawn)
{
    PtyChild program(SPINCLOUD_PROGRAM, folder, columns, rows);
    fcntl(program.Terminal(), F_SETFL, fcntl(program.Terminal(), F_GETFL) | O_NONBLOCK);
    drawn = 0;
    char bytes[65536];
    const auto read_some = [&] {
        const ssize_t got = read(program.Terminal(), bytes, sizeof bytes);
        drawn += got > 0 ? got : 0;
        if (got <= 0)
            std::this_thread::sleep_for(1ms);
    };
    for (auto until = std::chrono::steady_clock::now() + 1500ms; std::chrono::steady_clock::now() < until;)
        read_some();
    const long peak = PeakMemoryKb(program.Pid());
    EXPECT_EQ(write(program.Terminal(), "\x1b", 1), 1);
    bool ended = false;
    for (int tries = 0; tries < 200 && !ended; ++tries) {
        read_some();
        ended = program.EndsWithin(0.005);
    }
    EXPECT_TRUE(ended) << columns << "x" << rows << ": Escape ends it";
    return peak;
}

// `stty rows 10000 cols 10000`: more cells than the page has pixels show nothing more, and
// take no more memory.
TEST(TerminalSize, AHugeTerminalTakesThePagesMemory)
{
    TemporaryDirectory directory;
    directory.Write("bgi/EGAVGA.BGI", "spincloud-driver 1\ndisplay = terminal\n");
    long drawn_small = 0, drawn_huge = 0, drawn_largest = 0;
    const long small = PeakMemoryInATerminalOf(directory.Path(), 200, 60, drawn_small);
    const long huge = PeakMemoryInATerminalOf(directory.Path(), 10000, 10000, drawn_huge);
    const long largest = PeakMemoryInATerminalOf(directory.Path(), 65535, 65535, drawn_largest);
    std::printf("peak memory: 200x60 %ld KB, 10000x10000 %ld KB, 65535x65535 %ld KB\n", small, huge, largest);
    RecordProperty("peak_kb_10000", std::to_string(huge));
    EXPECT_GT(drawn_huge, 10000);
    EXPECT_GT(drawn_largest, 10000);
    EXPECT_LT(huge, small + 4096);
    EXPECT_LT(largest, small + 4096);
}

// The pictures in pixels stop growing at twice the page each way, whatever size is claimed
// (here 8x16-pixel cells, as a terminal that does not say is taken to have).
TEST(TerminalSize, AHugeTerminalTakesBoundedMemoryForPixels)
{
    for (const char* view : {"kitty", "sixel"}) {
        SCOPED_TRACE(view);
        TemporaryDirectory directory;
        directory.Write("bgi/EGAVGA.BGI",
                        std::string("spincloud-driver 1\ndisplay = terminal\nterminal = ") + view + "\n");
        long drawn_small = 0, drawn_huge = 0, drawn_largest = 0;
        const long small = PeakMemoryInATerminalOf(directory.Path(), 80, 24, drawn_small);
        const long huge = PeakMemoryInATerminalOf(directory.Path(), 10000, 10000, drawn_huge);
        const long largest = PeakMemoryInATerminalOf(directory.Path(), 65535, 65535, drawn_largest);
        std::printf("%s peak memory: 80x24 %ld KB, 10000x10000 %ld KB, 65535x65535 %ld KB\n", view, small, huge,
                    largest);
        EXPECT_GT(drawn_huge, 10000);
        EXPECT_GT(drawn_largest, 10000);
        EXPECT_LT(huge, small + 32768) << "a 1280x960 picture at most";
        EXPECT_LT(largest, huge + 4096) << "no more for a larger claim";
    }
}

// A flood of input (a large paste, a program writing into the terminal's input) of 1, 10 and
// 50 MB at once, text with arrow keys in it: the memory stays where it was and an Escape
// typed after the flood ends the demo at once.
TEST(TerminalInput, AFloodTakesNoMemoryAndEscapeAfterItEndsTheDemo)
{
#ifdef SPINCLOUD_SANITIZE
    GTEST_SKIP() << "the sanitizers' memory is not the program's";
#endif
    TemporaryDirectory directory;
    directory.Write("bgi/EGAVGA.BGI", "spincloud-driver 1\ndisplay = terminal\n");
    std::string chunk;
    while (chunk.size() < 65536)
        chunk += "the quick brown fox \x1b[A\x1b[B jumps over the lazy dog \r";
    // Asked questions it gets no answer to: the first flood comes while late answers are awaited.
    const std::string term = std::getenv("TERM") != nullptr ? std::getenv("TERM") : "";
    const std::string tmux = std::getenv("TMUX") != nullptr ? std::getenv("TMUX") : "";
    setenv("TERM", "xterm-256color", 1);
    unsetenv("TMUX");
    for (const size_t megabytes : {1, 10, 50}) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB");
        PtyChild program(SPINCLOUD_PROGRAM, directory.Path(), 120, 40);
        std::atomic<bool> reading{true};
        std::atomic<long> drawn{0};
        std::thread reader([&] {
            char bytes[65536];
            while (reading) {
                pollfd readable{program.Terminal(), POLLIN, 0};
                if (poll(&readable, 1, 10) <= 0)
                    continue;
                const ssize_t got = read(program.Terminal(), bytes, sizeof bytes);
                if (got <= 0)
                    break;
                drawn += got;
            }
        });
        for (int waited = 0; waited < 5000 && drawn < 10000; waited += 10)
            std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(300ms);
        const long before = PeakMemoryKb(program.Pid());
        bool written = true;
        for (size_t sent = 0; written && sent < megabytes << 20; sent += chunk.size())
            written = write(program.Terminal(), chunk.data(), chunk.size()) == static_cast<ssize_t>(chunk.size());
        const long after = PeakMemoryKb(program.Pid());
        EXPECT_TRUE(written);
        EXPECT_EQ(write(program.Terminal(), "\x1b", 1), 1);
        EXPECT_TRUE(program.EndsWithin(1.0)) << "Escape after the flood";
        reading = false;
        reader.join();
        std::printf("%zu MB of input: peak memory %ld KB before, %ld KB after\n", megabytes, before, after);
        EXPECT_GT(before, 0);
        EXPECT_LT(after, before + 2048);
        EXPECT_TRUE(WIFEXITED(program.Status()) && WEXITSTATUS(program.Status()) == 0);
    }
    setenv("TERM", term.c_str(), 1);
    if (!tmux.empty())
        setenv("TMUX", tmux.c_str(), 1);
}

// A display server that is not there, and no XDG_RUNTIME_DIR: the libraries SDL tries have
// their say, but the run that ends by Escape in the terminal leaves standard error empty.
TEST_F(TerminalFaultTest, NoLibraryLinesOnAnAutoRunInTheTerminal)
{
    const std::string folder = Folder("display = auto\n");
    auto pane = std::make_unique<Tmux>("trap '' INT; cd " + folder + " && '" SPINCLOUD_PROGRAM
                                           "' 2>err.txt; echo exit=$?; sleep 60",
                                       120, 40, std::vector<std::string>{"DISPLAY=:987", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"});
    ASSERT_TRUE(ShowsBraille(*pane));
    pane->SendKeys({"Escape"});
    EXPECT_TRUE(pane->WaitFor("exit=0", 1000));
    EXPECT_EQ(ReadFile(directory_.Path() + "/err.txt"), "");
}

// As compressors do: binary pages are not poured into a terminal.
TEST_F(TerminalFaultTest, CaptureRefusesToWritePagesToATerminal)
{
    auto pane = Pane("'" SPINCLOUD_CAPTURE "' --frames 2 --out -; echo exit=$?");
    EXPECT_TRUE(pane->WaitFor("exit=2", 5000));
    EXPECT_TRUE(pane->WaitFor("spincloud-capture: standard output is a terminal", 0));
    EXPECT_EQ(pane->Display("#{cursor_y}"), "3") << "two lines of message, nothing else";
}

}  // namespace
