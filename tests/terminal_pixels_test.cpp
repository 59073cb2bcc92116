// The terminal view's pixels as users meet them. In a pseudo-terminal that answers the
// program's questions with canned answers: the protocol each set picks. In real terminals on a
// private X server (kitty for kitty graphics; xterm as a VT340 and mlterm for sixel):
// screenshots of a paused frame compared with the capture tool's picture of the same frame,
// and the terminal clean again after Escape.
#include "support/png_file.h"
#include "support/pty_child.h"
#include "support/xserver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <set>
#include <sys/wait.h>
#include <ostream>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Reads what the program writes to its terminal for up to `time`, or until `until` appears.
std::string ReadTerminal(int terminal, std::chrono::milliseconds time, const std::string& until = "")
{
    std::string bytes;
    const auto end = Clock::now() + time;
    while (Clock::now() < end) {
        // Waiting in slices of 20 ms lets the loop look at the deadline again. A quiet terminal
        // therefore ends the call at most about 20 ms late, and a timeout and a failed poll are
        // handled alike, by trying again.
        pollfd readable{terminal, POLLIN, 0};
        if (poll(&readable, 1, 20) <= 0)
            continue;
        char buffer[65536];
        const ssize_t got = read(terminal, buffer, sizeof buffer);
        // Nothing more can be read once the other side has closed, so the bytes gathered so far
        // are returned early instead of after the full time.
        if (got <= 0)
            break;
        bytes.append(buffer, static_cast<size_t>(got));
        // The search covers everything read so far, not just the last read, so a mark split
        // between two reads is still found. Bytes that came in the same read after the mark are
        // returned with it.
        if (!until.empty() && bytes.find(until) != std::string::npos)
            break;
    }
    return bytes;
}

// Whether the program ends within about three seconds, reading what it writes meanwhile (into
// `output`, when given) so that it never waits on a full terminal.
bool EndsWhileReading(PtyChild& child, std::string* output = nullptr)
{
    // Each round waits up to 20 ms for the end and up to 10 ms for output, so 100 rounds make the
    // three seconds.
    for (int i = 0; i < 100; ++i) {
        if (child.EndsWithin(0.02)) {
            // What the program wrote just before it ended can still be waiting in the terminal,
            // and the closing codes that callers look for are in it, so one last read follows the
            // end.
            const std::string rest = ReadTerminal(child.Terminal(), 50ms);
            if (output != nullptr)
                *output += rest;
            return true;
        }
        const std::string got = ReadTerminal(child.Terminal(), 10ms);
        if (output != nullptr)
            *output += got;
    }
    return false;
}

enum class Shown { Braille, Kitty, Sixel, Nothing };

// Tells the protocol from the first bytes of a picture. The order decides when several are
// present: kitty, then sixel, then Braille. The support question also starts with ESC _G but goes
// on with i=31 and a=q, so a question alone does not count as a kitty picture.
Shown WhatIsShown(const std::string& bytes)
{
    if (bytes.find("\x1b_Ga=T,i=1,p=1") != std::string::npos)
        return Shown::Kitty;
    if (bytes.find("\x1bP0;1;0q") != std::string::npos)
        return Shown::Sixel;
    // The Braille patterns U+2800 to U+28FF are E2 A0 80 to E2 A3 BF in UTF-8, so the first two
    // bytes, with A0 to A3 as the second, cover the whole block.
    if (bytes.find("\xe2\xa0") != std::string::npos || bytes.find("\xe2\xa1") != std::string::npos ||
        bytes.find("\xe2\xa2") != std::string::npos || bytes.find("\xe2\xa3") != std::string::npos)
        return Shown::Braille;
    return Shown::Nothing;
}

// Sets or removes an environment variable for the programs started while it lives.
class ScopedEnvironment {
public:
    // A null value removes the variable. Only the pointer to the name is kept, so the name must
    // outlive the object; the tests pass literals.
    ScopedEnvironment(const char* name, const char* value) : name_(name)
    {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        // The old value is copied before setenv runs, because the pointer from getenv may no
        // longer be valid after the environment changes.
        old_ = had_ ? old : "";
        value != nullptr ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnvironment() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

private:
    const char* name_;
    // Keeps a variable that was set but empty apart from one that was not set at all, which the
    // destructor has to remove instead of setting it to "".
    bool had_;
    std::string old_;
};

const char* const Primary = "\x1b[?65;1;9c";
const char* const PrimaryWithSixel = "\x1b[?63;1;2;4;6;9;15;16;22;28c";
const char* const KittyOk = "\x1b_Gi=31;OK\x1b\\";
const char* const KittyError = "\x1b_Gi=31;ENOTSUPPORTED:no graphics\x1b\\";
// Kitty's version (XTVERSION): 0.20 and later edit the image, the rectangles through files.
const char* const KittyVersion = "\x1bP>|kitty(0.26.5)\x1b\\";

TEST(TerminalAnswersInAPty, TheAnswersPickTheProtocol)
{
    struct Case {
        const char* name;
        const char* tmux;     // TMUX in the environment
        std::string setting;  // the `terminal` key
        std::string answers;  // null: none
        Shown shown;
        bool asked;
        bool asked_about_sixel;  // only a terminal that claims sixel, and is not kitty (kitty logs errors)
    };
    const Case cases[] = {
        {"no answer", nullptr, "auto", "", Shown::Braille, true, false},
        {"DA1 only", nullptr, "auto", Primary, Shown::Braille, true, false},
        {"DA1 with 4", nullptr, "auto", PrimaryWithSixel, Shown::Sixel, true, true},
        {"kitty OK", nullptr, "auto", std::string(KittyOk) + PrimaryWithSixel, Shown::Kitty, true, false},
        {"kitty error", nullptr, "auto", std::string(KittyError) + Primary, Shown::Braille, true, false},
        {"kitty error, DA1 with 4", nullptr, "auto", std::string(KittyError) + PrimaryWithSixel, Shown::Sixel, true,
         true},
        {"inside tmux", "/tmp/tmux-1/default,1,0", "auto", std::string(KittyOk) + Primary, Shown::Braille, false, false},
        {"inside tmux, kitty forced", "/tmp/tmux-1/default,1,0", "kitty", "", Shown::Kitty, true, false},
        {"sixel forced", nullptr, "sixel", std::string(KittyOk) + Primary, Shown::Sixel, true, false},
        {"sixel forced, DA1 with 4", nullptr, "sixel", std::string(KittyOk) + PrimaryWithSixel, Shown::Sixel, true,
         true},
        {"braille forced", nullptr, "braille", "", Shown::Braille, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment term("TERM", "xterm-256color"), tmux("TMUX", c.tmux), sty("STY", nullptr);
        TemporaryDirectory directory;
        directory.Write("bgi/EGAVGA.BGI", "spincloud-driver 1\ndisplay = terminal\nterminal = " + c.setting + "\n");
        PtyChild child(SPINCLOUD_PROGRAM, directory.Path(), 100, 40);
        const auto start = Clock::now();
        const std::string questions = ReadTerminal(child.Terminal(), 2000ms, "\x1b[c");
        EXPECT_EQ(questions.find("\x1b[c") != std::string::npos, c.asked);
        if (c.asked) {
            EXPECT_NE(questions.find("\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"), std::string::npos);
            EXPECT_NE(questions.find("\x1b[>0q"), std::string::npos);
            EXPECT_EQ(questions.find("\x1b[?2;1;0S"), std::string::npos) << "no sixel question before DA1 claims sixel";
        }
        ASSERT_EQ(write(child.Terminal(), c.answers.data(), c.answers.size()), static_cast<ssize_t>(c.answers.size()));
        const std::string output = ReadTerminal(child.Terminal(), 1500ms);
        EXPECT_EQ(WhatIsShown(questions + output), c.shown);
        EXPECT_EQ(output.find("\x1b[?2;1;0S\x1b[?1;1;0S\x1b[c") != std::string::npos, c.asked_about_sixel);
        ASSERT_EQ(write(child.Terminal(), "\x1b", 1), 1);
        std::string rest;
        ASSERT_TRUE(EndsWhileReading(child, &rest)) << "Escape ends it";
        EXPECT_EQ(child.Status(), 0);
        EXPECT_LT(Clock::now() - start, 5s);
        if (c.shown == Shown::Kitty) {
            EXPECT_NE(rest.find("\x1b_Ga=d,d=I,i=1"), std::string::npos) << "the image deleted";
        }
        EXPECT_NE(rest.find("\x1b[?1049l"), std::string::npos) << "the terminal given back";
    }
}

// A key typed while the terminal answers still reaches the demo: Escape before DA1 ends it.
TEST(TerminalAnswersInAPty, KeysTypedAmongTheAnswersCount)
{
    ScopedEnvironment term("TERM", "xterm-256color"), tmux("TMUX", nullptr), sty("STY", nullptr);
    TemporaryDirectory directory;
    directory.Write("bgi/EGAVGA.BGI", "spincloud-driver 1\ndisplay = terminal\n");
    PtyChild child(SPINCLOUD_PROGRAM, directory.Path(), 100, 40);
    ReadTerminal(child.Terminal(), 2000ms, "\x1b[c");
    // The lone Escape stands directly before the ESC that opens the DA1 answer, so the program
    // reads ESC ESC [ ? and has to take the first as a key and the second as the start of an
    // answer.
    const std::string answers = std::string(KittyOk) + "\x1b" + PrimaryWithSixel;
    ASSERT_EQ(write(child.Terminal(), answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
    ASSERT_TRUE(EndsWhileReading(child)) << "the Escape typed among the answers ended it";
    EXPECT_EQ(child.Status(), 0);
}

// Answers that come after the program stopped waiting for them (AnswerWait), cut somewhere:
// the escape or the start the cut leaves is no Escape of the user's, whose own Escape typed
// alone meanwhile still ends the demo.
TEST(TerminalAnswersInAPty, ALateAnswersEscapeIsNoKey)
{
    struct LateCase {
        const char* what;
        std::string in_time, late;
        bool ends;
    };
    const LateCase cases[] = {
        {"cut right after an escape", std::string(KittyOk) + "\x1b", "[?62c", false},
        {"cut inside DA1", std::string(KittyOk) + "\x1b[?6", "2c", false},
        {"cut inside the kitty answer", "\x1b_Gi=31;O", std::string("K\x1b\\") + Primary, false},
        {"no answer in time, then the user's Escape", "", "\x1b", true},
    };
    for (const LateCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnvironment term("TERM", "xterm-256color"), tmux("TMUX", nullptr), sty("STY", nullptr);
        TemporaryDirectory directory;
        directory.Write("bgi/EGAVGA.BGI", "spincloud-driver 1\ndisplay = terminal\n");
        PtyChild child(SPINCLOUD_PROGRAM, directory.Path(), 100, 40);
        ReadTerminal(child.Terminal(), 2000ms, "\x1b[c");
        ASSERT_EQ(write(child.Terminal(), c.in_time.data(), c.in_time.size()), static_cast<ssize_t>(c.in_time.size()));
        std::this_thread::sleep_for(300ms);  // past AnswerWait (the program drops what the terminal cannot take)
        ASSERT_EQ(write(child.Terminal(), c.late.data(), c.late.size()), static_cast<ssize_t>(c.late.size()));
        ReadTerminal(child.Terminal(), 1000ms);
        ASSERT_EQ(child.EndsWithin(c.ends ? 2 : 0), c.ends);
        if (!c.ends) {
            ASSERT_EQ(write(child.Terminal(), "\x1b", 1), 1);
            ASSERT_TRUE(EndsWhileReading(child));
        }
        EXPECT_EQ(child.Status(), 0);
    }
}

// A stop takes the kitty image off and gives the terminal back; going on draws it again.
TEST(TerminalAnswersInAPty, AStopDeletesTheImageAndGoingOnDrawsItAgain)
{
    ScopedEnvironment term("TERM", "xterm-256color"), tmux("TMUX", nullptr), sty("STY", nullptr);
    TemporaryDirectory directory;
    directory.Write("bgi/EGAVGA.BGI", "spincloud-driver 1\ndisplay = terminal\n");
    PtyChild child(SPINCLOUD_PROGRAM, directory.Path(), 100, 40);
    ReadTerminal(child.Terminal(), 2000ms, "\x1b[c");
    const std::string answers = std::string(KittyOk) + Primary;
    ASSERT_EQ(write(child.Terminal(), answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
    ASSERT_EQ(WhatIsShown(ReadTerminal(child.Terminal(), 500ms)), Shown::Kitty);
    kill(child.Pid(), SIGTSTP);  // its own session: the stop itself does not happen, the going on does
    const std::string after = ReadTerminal(child.Terminal(), 1000ms);
    // Should the terminal never be given back, `left` is npos. The comparison below would then
    // still hold, but the search that starts at `left` finds nothing and fails the test.
    const size_t deleted = after.find("\x1b_Ga=d,d=I,i=1"), left = after.find("\x1b[?1049l");
    ASSERT_NE(deleted, std::string::npos) << "the image deleted on the stop";
    EXPECT_LT(deleted, left);
    // Searching from `left` onward counts only a picture drawn after the terminal was given back.
    EXPECT_NE(after.find("\x1b_Ga=T,i=1,p=1", left), std::string::npos) << "drawn again";
    ASSERT_EQ(write(child.Terminal(), "\x1b", 1), 1);
    EXPECT_TRUE(EndsWhileReading(child));
}

// Through shared memory, a terminal that hangs up leaves none of the pictures' objects behind,
// whether the program hears of it first from the hang-up's signal or from a write that fails.
TEST(TerminalAnswersInAPty, AHangUpLeavesNoSharedMemoryBehind)
{
    for (const int run : {0, 1, 2, 3}) {
        const bool signal_first = run < 2, files = run % 2 == 1;
        SCOPED_TRACE(signal_first ? "SIGHUP, then the terminal closed" : "the terminal closed");
        SCOPED_TRACE(files ? "kitty 0.26.5: through files too" : "no version");
        ScopedEnvironment term("TERM", "xterm-256color"), tmux("TMUX", nullptr), sty("STY", nullptr);
        TemporaryDirectory directory;
        directory.Write("bgi/EGAVGA.BGI", "spincloud-driver 1\ndisplay = terminal\n");
        PtyChild child(SPINCLOUD_PROGRAM, directory.Path(), 100, 40);
        ReadTerminal(child.Terminal(), 2000ms, "\x1b[c");
        const std::string answers =
            std::string(files ? KittyVersion : "") + KittyOk + "\x1b_Gi=32;OK\x1b\\" + Primary;
        ASSERT_EQ(write(child.Terminal(), answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
        ASSERT_NE(ReadTerminal(child.Terminal(), 500ms).find(",t=s,S="), std::string::npos) << "through shared memory";
        const std::string prefix = "spincloud-" + std::to_string(child.Pid()) + "-";
        if (signal_first)
            kill(child.Pid(), SIGHUP);
        child.CloseTerminal();
        ASSERT_TRUE(child.EndsWithin(5));
        ASSERT_TRUE(WIFEXITED(child.Status())) << child.Status();
        EXPECT_TRUE(WEXITSTATUS(child.Status()) == 129 || WEXITSTATUS(child.Status()) == 1) << child.Errors();
        for (const auto& entry : std::filesystem::directory_iterator("/dev/shm"))
            EXPECT_NE(entry.path().filename().string().rfind(prefix, 0), 0u) << entry.path() << " left behind";
    }
}

// The shared memory objects of a process, in /dev/shm.
std::vector<std::string> SharedObjectsOf(int pid)
{
    std::vector<std::string> objects;
    const std::string prefix = "spincloud-" + std::to_string(pid) + "-";
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm"))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            objects.push_back(entry.path().filename().string());
    return objects;
}

// A crash while the pictures go through shared memory, or while the start-up questions are
// still out, removes the program's objects; a run killed (SIGKILL) cannot, and the next run
// removes what that one left, and nothing of a live process's.
TEST(TerminalAnswersInAPty, ACrashLeavesNoSharedMemoryAndTheNextRunRemovesAKilledOnes)
{
#ifdef SPINCLOUD_SANITIZE
    GTEST_SKIP() << "AddressSanitizer takes the crash signals for its own report";
#endif
    struct CrashCase {
        const char* what;
        int signal_number;
        bool answered;  // the crash comes after the answers, while pictures are drawn
        bool files;     // kitty's version answered too: the rectangles go through picture files
    };
    const CrashCase cases[] = {
        {"SIGSEGV while drawing", SIGSEGV, true, false},
        {"SIGABRT while drawing", SIGABRT, true, false},
        {"SIGBUS among the questions", SIGBUS, false, false},
        {"SIGKILL while drawing", SIGKILL, true, false},
        {"SIGSEGV while drawing through files", SIGSEGV, true, true},
        {"SIGKILL while drawing through files", SIGKILL, true, true},
    };
    ScopedEnvironment term("TERM", "xterm-256color"), tmux("TMUX", nullptr), sty("STY", nullptr);
    TemporaryDirectory directory;
    directory.Write("bgi/EGAVGA.BGI", "spincloud-driver 1\ndisplay = terminal\n");
    const std::string answers = std::string(KittyOk) + "\x1b_Gi=32;OK\x1b\\" + Primary;
    std::vector<int> killed;
    for (const CrashCase& c : cases) {
        SCOPED_TRACE(c.what);
        PtyChild child(SPINCLOUD_PROGRAM, directory.Path(), 100, 40);
        ReadTerminal(child.Terminal(), 2000ms, "\x1b[c");
        if (c.answered) {
            const std::string these = (c.files ? KittyVersion : "") + answers;
            ASSERT_EQ(write(child.Terminal(), these.data(), these.size()), static_cast<ssize_t>(these.size()));
            const std::string shown = ReadTerminal(child.Terminal(), 500ms);
            ASSERT_NE(shown.find(",t=s,S="), std::string::npos);
            ASSERT_EQ(shown.find(",t=f,") != std::string::npos, c.files);
        }
        const std::vector<std::string> objects = SharedObjectsOf(child.Pid());
        ASSERT_FALSE(objects.empty()) << "the objects are there to be removed";
        const std::string folder = "spincloud-" + std::to_string(child.Pid()) + "-pictures";
        ASSERT_EQ(std::find(objects.begin(), objects.end(), folder) != objects.end(), c.files);
        kill(child.Pid(), c.signal_number);
        ASSERT_TRUE(EndsWhileReading(child));
        EXPECT_TRUE(WIFSIGNALED(child.Status()) && WTERMSIG(child.Status()) == c.signal_number) << child.Status();
        if (c.signal_number == SIGKILL) {
            killed.push_back(child.Pid());
            // (the next run, the next case's, removes them)
            EXPECT_EQ(SharedObjectsOf(child.Pid()), objects) << "SIGKILL leaves them";
        } else {
            EXPECT_EQ(SharedObjectsOf(child.Pid()), std::vector<std::string>{});
        }
    }
    // A live process's name, which the next run must leave alone: this test's own.
    const std::string live = "/dev/shm/spincloud-" + std::to_string(getpid()) + "-7";
    std::ofstream(live) << "a live process's";
    PtyChild next(SPINCLOUD_PROGRAM, directory.Path(), 100, 40);
    ReadTerminal(next.Terminal(), 2000ms, "\x1b[c");
    ASSERT_EQ(write(next.Terminal(), answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
    ReadTerminal(next.Terminal(), 300ms);
    for (const int pid : killed)
        EXPECT_EQ(SharedObjectsOf(pid), std::vector<std::string>{}) << "the killed runs' objects removed";
    EXPECT_EQ(ReadFile(live), "a live process's");
    std::filesystem::remove(live);
    ASSERT_EQ(write(next.Terminal(), "\x1b", 1), 1);
    EXPECT_TRUE(EndsWhileReading(next));
}

// An object of the name the program would give its next picture, made before it: passed over
// and left as it was, and the pictures go in objects of their own.
TEST(TerminalAnswersInAPty, AnObjectMadeInAdvanceUnderTheNextNameIsLeftAlone)
{
    ScopedEnvironment term("TERM", "xterm-256color"), tmux("TMUX", nullptr), sty("STY", nullptr);
    TemporaryDirectory directory;
    directory.Write("bgi/EGAVGA.BGI", "spincloud-driver 1\ndisplay = terminal\n");
    PtyChild child(SPINCLOUD_PROGRAM, directory.Path(), 100, 40);
    ReadTerminal(child.Terminal(), 2000ms, "\x1b[c");
    const std::string planted = "/dev/shm/spincloud-" + std::to_string(child.Pid()) + "-0";
    const std::string content = "not the program's";
    {
        std::ofstream plant(planted);
        plant << content;
    }
    const std::string answers = std::string(KittyOk) + "\x1b_Gi=32;OK\x1b\\" + Primary;
    ASSERT_EQ(write(child.Terminal(), answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
    const std::string shown = ReadTerminal(child.Terminal(), 700ms);
    EXPECT_NE(shown.find(",t=s,S="), std::string::npos) << "through shared memory";
    EXPECT_EQ(ReadFile(planted), content);
    ASSERT_EQ(write(child.Terminal(), "\x1b", 1), 1);
    EXPECT_TRUE(EndsWhileReading(child));
    EXPECT_EQ(ReadFile(planted), content) << "left in place at the end";
    std::filesystem::remove(planted);
}

// Kitty's answers to the pictures sent through files are the encoder's, not keys: answered, the
// same few files carry every rectangle (none through shared memory after the first picture);
// unanswered, shared memory takes over once all of them wait. Answers still owed at the end are
// waited for (DA1's answer comes after them), so that none reaches the shell.
TEST(TerminalAnswersInAPty, KittysAnswersForThePictureFilesFreeThemAndAreNoKeys)
{
    for (const bool answering : {true, false}) {
        SCOPED_TRACE(answering ? "answered" : "never answered");
        ScopedEnvironment term("TERM", "xterm-256color"), tmux("TMUX", nullptr), sty("STY", nullptr);
        TemporaryDirectory directory;
        directory.Write("bgi/EGAVGA.BGI", "spincloud-driver 1\ndisplay = terminal\n");
        PtyChild child(SPINCLOUD_PROGRAM, directory.Path(), 100, 40);
        ReadTerminal(child.Terminal(), 2000ms, "\x1b[c");
        const std::string answers = std::string(KittyVersion) + KittyOk + "\x1b_Gi=32;OK\x1b\\" + Primary;
        ASSERT_EQ(write(child.Terminal(), answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
        std::string shown;
        std::set<std::string> files;
        int through_files = 0, shared_after_first = 0;
        for (int round = 0; round < 60; ++round) {
            const std::string got = ReadTerminal(child.Terminal(), 20ms);
            shown += got;
            std::string replies;
            for (size_t at = got.find("\x1b_G"); at != std::string::npos; at = got.find("\x1b_G", at + 1)) {
                const std::string code = got.substr(at, got.find("\x1b\\", at) - at);
                if (code.find(",t=f,") != std::string::npos) {
                    ++through_files;
                    files.insert(code.substr(code.find(';') + 1));
                    const size_t p = code.find(",p=");
                    replies += "\x1b_Gi=1,p=" + code.substr(p + 3, code.find(',', p + 1) - p - 3) + ",r=1;OK\x1b\\";
                } else if (code.find(",t=s,") != std::string::npos && code.find("a=T,") == std::string::npos) {
                    ++shared_after_first;
                }
            }
            if (answering && !replies.empty()) {
                ASSERT_EQ(write(child.Terminal(), replies.data(), replies.size()), static_cast<ssize_t>(replies.size()));
            }
        }
        if (answering) {
            EXPECT_GT(through_files, 20);
            EXPECT_EQ(shared_after_first, 0);
        } else {
            EXPECT_EQ(through_files, 4);
            EXPECT_GT(shared_after_first, 4);
        }
        EXPECT_EQ(files.size(), 4u);
        ASSERT_EQ(write(child.Terminal(), "\x1b", 1), 1);
        std::string rest;
        if (answering) {
            // Kitty answers the last files and DA1 as the program leaves.
            rest = ReadTerminal(child.Terminal(), 500ms, "\x1b[c");
            const std::string last = "\x1b_Gi=1,p=2,r=1;OK\x1b\\" + std::string(Primary);
            ASSERT_EQ(write(child.Terminal(), last.data(), last.size()), static_cast<ssize_t>(last.size()));
        }
        ASSERT_TRUE(EndsWhileReading(child, &rest));
        ASSERT_TRUE(WIFEXITED(child.Status())) << child.Status();
        EXPECT_EQ(WEXITSTATUS(child.Status()), 0) << child.Errors();
        EXPECT_EQ(rest.find("Gi=1"), std::string::npos) << "an answer echoed as keys";
        EXPECT_EQ(SharedObjectsOf(child.Pid()), std::vector<std::string>{});
    }
}

// ---- Real terminals ------------------------------------------------------------------------

// The terminals' colour 16 (set with OSC 4 before the program starts), which the program
// paints the bars beside a sixel picture in: black to the eye, told apart here from the
// picture's black.
constexpr uint32_t BarColour = 0x000001;
constexpr const char* SetBarColour = "printf '\\033]4;16;rgb:00/00/01\\007'";

// The shell command a test's terminal runs: the demo in `folder` once the test has written the
// file `go` there, as in a terminal a user has open (a terminal still starting, kitty compiling
// its shaders in software the first time, answers the demo's questions too late for them to
// count); its exit code left in status.txt, its standard error in errors.txt.
std::string DemoOnceGo(const std::string& folder)
{
    return "cd '" + folder + "' && while [ ! -e go ]; do sleep 0.1; done && '" SPINCLOUD_PROGRAM
           "' 2>errors.txt; echo $? >status.txt; sleep 60";
}

// Waits for the terminal's window to show its blue background (until it has mapped its window
// a screenshot fails), then lets the demo start; false if it never does.
bool StartOnceTheTerminalIsUp(const XServer& server, const std::string& window, const TemporaryDirectory& folder)
{
    Screenshot shot;
    for (int i = 0; i < 120; ++i) {
        std::this_thread::sleep_for(250ms);
        if (TakeScreenshot(server, window, shot) && shot.width > 0 &&
            shot.At(shot.width / 2, shot.height / 2) == 0x0000FFu) {
            folder.Write("go", "");
            return true;
        }
    }
    return false;
}

struct RealTerminal {
    const char* name;
    const char* program;
    std::vector<std::string> (*command)(const std::string& title, const std::string& shell_command);
    const char* chosen;  // the protocol it should get from `terminal = auto`; sixel paints its bars
    int grey_tolerance;  // sixel's percent cannot say 85 and 170
};

// Each entry sets a pure blue background, 0x0000FF. FindPicture needs it to tell the picture's
// black from the terminal around it, and the last check of the test needs it to recognise an empty
// terminal.
const RealTerminal RealTerminals[] = {
    {"kitty", "kitty",
     [](const std::string& title, const std::string& command) {
         return std::vector<std::string>{"kitty",
                                         "--config",
                                         "NONE",
                                         "--title",
                                         title,
                                         "-o",
                                         "background=#0000ff",
                                         "-o",
                                         "initial_window_width=1250",
                                         "-o",
                                         "initial_window_height=900",
                                         "-o",
                                         "remember_window_size=no",
                                         "-o",
                                         "window_padding_width=0",
                                         "-o",
                                         "confirm_os_window_close=0",
                                         "sh",
                                         "-c",
                                         command};
     },
     "kitty", 0},
    {"xterm -ti vt340", "xterm",
     [](const std::string& title, const std::string& command) {
         return std::vector<std::string>{"xterm",     "-ti",    "vt340", "-T", title, "-bg",  "blue",
                                         "-geometry", "180x66", "-e",    "sh", "-c",  command};
     },
     "sixel", 2},
    {"mlterm", "mlterm",
     [](const std::string& title, const std::string& command) {
         return std::vector<std::string>{"mlterm", "-T",     title, "-b", "blue", "--sb=false",
                                         "-g",     "150x50", "-e",  "sh", "-c",   command};
     },
     "sixel", 2},
};

// GoogleTest finds this by its name and argument type, and shows the terminal's name in messages
// instead of the bytes of the struct.
void PrintTo(const RealTerminal& terminal, std::ostream* out) { *out << terminal.name; }

bool Installed(const char* program)
{
    ProcessRun run;
    run.args = {"sh", "-c", std::string("command -v ") + program};
    return RunProcess(run).exit_code == 0;
}

// All zeros stands for no picture found, which callers notice by the width or height.
struct Rectangle {
    int left = 0, top = 0, width = 0, height = 0;
};

// The picture is the black rectangle on the terminal's blue.
Rectangle FindPicture(const Screenshot& shot)
{
    // The edges start inside out, so the first black pixel sets all four, and `right` stays at -1
    // when there is none.
    int left = shot.width, top = shot.height, right = -1, bottom = -1;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            if (shot.At(x, y) != 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // The right and bottom edges are inclusive, hence the + 1: black from column 10 to column 19
    // is 10 wide. Only the outermost black pixels count, so lit pixels within the picture do no
    // harm.
    return right < 0 ? Rectangle{} : Rectangle{left, top, right - left + 1, bottom - top + 1};
}

// Compares each of the three colour bytes by itself. With a tolerance of 2, 0x555555 matches
// 0x545454, since each byte is 1 apart; with 0 only equal colours match.
bool GreysMatch(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift : {0, 8, 16})
        if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > tolerance)
            return false;
    return true;
}

// Of the lit pixels of `from`, how many have no pixel of the same grey within two pixels of
// where they fall in `to` (both are the page by nearest scaling, to sizes apart, and a
// terminal may place the picture a pixel off); and how many there are.
void CountUnmatched(const std::vector<uint32_t>& from, int from_width, int from_height, const std::vector<uint32_t>& to,
                    int to_width, int to_height, int tolerance, long& lit, long& unmatched)
{
    lit = unmatched = 0;
    for (int y = 0; y < from_height; ++y) {
        for (int x = 0; x < from_width; ++x) {
            const uint32_t colour = from[static_cast<size_t>(y) * from_width + x];
            if (colour == 0)
                continue;
            ++lit;
            // Maps the centre of the pixel, in doubled coordinates to stay in whole numbers. From
            // width 1280 to 640, x = 10 gives 21 * 640 / 2560 = 5. The result always lies within
            // the target's width.
            const int tx = static_cast<int>((2L * x + 1) * to_width / (2L * from_width));
            const int ty = static_cast<int>((2L * y + 1) * to_height / (2L * from_height));
            bool found = false;
            for (int dy = -2; dy <= 2 && !found; ++dy)
                for (int dx = -2; dx <= 2 && !found; ++dx) {
                    const int nx = tx + dx, ny = ty + dy;
                    // The bounds are tested before the pixel is read, because the five by five
                    // search reaches past the edges for pixels near the border.
                    found = nx >= 0 && ny >= 0 && nx < to_width && ny < to_height &&
                            GreysMatch(colour, to[static_cast<size_t>(ny) * to_width + nx], tolerance);
                }
            unmatched += !found;
        }
    }
}

class RealTerminalTest : public testing::TestWithParam<RealTerminal> {};

TEST_P(RealTerminalTest, ShowsTheFrameTheCaptureToolDrawsAndLeavesNothingBehind)
{
    const RealTerminal& terminal = GetParam();
    if (!Installed(terminal.program))
        GTEST_SKIP() << terminal.program << " is not installed (scripts/install-deps --test installs it)";
    XServer server;
    ASSERT_TRUE(server.Started());
    ASSERT_TRUE(server.StartWindowManager()) << "openbox did not come up";
    TemporaryDirectory directory;
    directory.Write("bgi/EGAVGA.BGI", "spincloud-driver 1\ndisplay = terminal\nscaling = nearest\nstats = on\n");
    const std::string title = "spincloud-terminal-test";
    const std::string command = std::string(SetBarColour) + " && " + DemoOnceGo(directory.Path());
    ProcessRun run;
    run.args = terminal.command(title, command);
    run.environment = {"DISPLAY=" + server.Display(), "LIBGL_ALWAYS_SOFTWARE=1", "TMUX", "STY", "WAYLAND_DISPLAY"};
    run.keep_output = false;
    Child child(run);
    const std::string window = server.FindWindow(title, 10000);
    ASSERT_FALSE(window.empty()) << terminal.name << " opened no window";
    ASSERT_TRUE(StartOnceTheTerminalIsUp(server, window, directory)) << terminal.name << " never showed its background";
    Screenshot before;
    // A terminal drawing in software on a busy machine may take a while to draw the picture.
    Rectangle first;
    // Until it has mapped its window, a screenshot of it fails: that is not yet, either.
    for (int i = 0; i < 40 && first.height < 480; ++i) {
        std::this_thread::sleep_for(250ms);
        if (TakeScreenshot(server, window, before))
            first = FindPicture(before);
    }
    ASSERT_GE(first.height, 480) << "no picture";
    // Made smaller, the terminal gets a smaller picture, fitted again.
    server.Client(
        {"xdotool", "windowsize", window, std::to_string(before.width * 4 / 5), std::to_string(before.height * 4 / 5)});
    // Until the program has heard of the new size and drawn again, the old picture shows, cut
    // off by the smaller window; on a busy machine that may take a while.
    const auto fitted_again = [&first](const Rectangle& picture) {
        return picture.height > 0 && picture.height < first.height * 9 / 10 &&
               std::abs(double(picture.width) / picture.height - 4.0 / 3.0) <= 0.01;
    };
    for (int i = 0; i < 80; ++i) {
        std::this_thread::sleep_for(250ms);
        Screenshot resized;
        if (TakeScreenshot(server, window, resized) && fitted_again(FindPicture(resized)))
            break;
    }
    server.Client({"xdotool", "windowactivate", "--sync", window});
    // Paused once two screenshots a while apart are the same.
    bool paused = false;
    for (int attempt = 0; attempt < 3 && !paused; ++attempt) {
        server.Client({"xdotool", "key", "--clearmodifiers", "ctrl+F6"});
        for (int i = 0; i < 10 && !paused; ++i) {
            Screenshot one, two;
            std::this_thread::sleep_for(200ms);
            ASSERT_TRUE(TakeScreenshot(server, window, one));
            std::this_thread::sleep_for(200ms);
            ASSERT_TRUE(TakeScreenshot(server, window, two));
            paused = one.pixels == two.pixels;
        }
    }
    ASSERT_TRUE(paused) << "Ctrl+F6 did not pause";
    server.Client({"xdotool", "key", "--clearmodifiers", "ctrl+F5"});  // the page on screen, saved
    std::string saved;
    for (int i = 0; i < 100 && saved.empty(); ++i) {
        for (const std::string& file : directory.Files())
            if (file.find("spincloud-") != std::string::npos && file.find(".png") != std::string::npos)
                saved = file;
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_FALSE(saved.empty()) << "Ctrl+F5 saved no screenshot";
    // The paused picture, once the terminal has finished putting it on screen (kitty, drawing in
    // software on a busy machine, may take a while): the same in two screenshots running.
    Screenshot shot, before_shot;
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(500ms);
        before_shot = shot;
        ASSERT_TRUE(TakeScreenshot(server, window, shot));
        if (i > 0 && shot.pixels == before_shot.pixels)
            break;
    }

    // The capture tool's picture of the same frame.
    const std::string name = saved.substr(saved.rfind('/') + 1);  // spincloud-SEED-FRAME.png
    const std::string seed = name.substr(10, 8);
    const std::string frame = name.substr(19, name.find_first_not_of("0123456789", 19) - 19);
    ProcessRun capture;
    capture.args = {SPINCLOUD_CAPTURE, "--seed", "0x" + seed,
                    "--frames",        frame,    "--scaling",
                    "nearest",         "--out",  directory.Path() + "/replay.png"};
    ASSERT_EQ(RunProcess(capture).exit_code, 0);
    int replay_width = 0, replay_height = 0;
    std::vector<uint8_t> replay_rgb;
    ASSERT_TRUE(ReadPngRgb(directory.Path() + "/replay.png", replay_width, replay_height, replay_rgb));
    std::vector<uint32_t> replay(replay_rgb.size() / 3);
    for (size_t i = 0; i < replay.size(); ++i)
        replay[i] = static_cast<uint32_t>(replay_rgb[3 * i] << 16 | replay_rgb[3 * i + 1] << 8 | replay_rgb[3 * i + 2]);

    const Rectangle picture = FindPicture(shot);
    ASSERT_GT(picture.width, 0) << "no picture";
    if (std::string(terminal.chosen) == "sixel") {
        long bars = 0;
        for (uint32_t pixel : shot.pixels)
            bars += pixel == BarColour;
        EXPECT_GT(bars, 2000) << "the bars beside the picture painted black (colour 16), not the terminal's own";
    }
    EXPECT_GE(picture.height, 480) << "the terminals here have room for the page's own size";
    EXPECT_LT(picture.height, first.height * 9 / 10) << "fitted again to the smaller terminal";
    EXPECT_NEAR(double(picture.width) / picture.height, 4.0 / 3.0, 0.01) << picture.width << "x" << picture.height;
    std::vector<uint32_t> shown;
    for (int y = picture.top; y < picture.top + picture.height; ++y)
        for (int x = picture.left; x < picture.left + picture.width; ++x)
            shown.push_back(shot.At(x, y));
    if (const char* keep = std::getenv("SPINCLOUD_KEEP_SHOTS")) {  // for looking at a failure
        std::string ppm = "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
        for (uint32_t pixel : shown)
            ppm += {static_cast<char>(pixel >> 16), static_cast<char>(pixel >> 8), static_cast<char>(pixel)};
        directory.Write("shown.ppm", ppm);
        ProcessRun copy;
        copy.args = {"cp", directory.Path() + "/shown.ppm", directory.Path() + "/replay.png", std::string(keep)};
        RunProcess(copy);
    }
    long lit = 0, unmatched = 0;
    CountUnmatched(shown, picture.width, picture.height, replay, replay_width, replay_height, terminal.grey_tolerance,
                   lit, unmatched);
    EXPECT_GT(lit, 1000) << "the cloud is there";
    EXPECT_LE(unmatched, lit / 200) << "shown pixels that the frame has not, " << name;
    CountUnmatched(replay, replay_width, replay_height, shown, picture.width, picture.height, terminal.grey_tolerance,
                   lit, unmatched);
    EXPECT_LE(unmatched, lit / 200) << "pixels of the frame not shown, " << name;

    server.Client({"xdotool", "key", "--clearmodifiers", "ctrl+F6"});
    server.Client({"xdotool", "key", "Escape"});
    std::string status;
    for (int i = 0; i < 100 && status.empty(); ++i) {
        std::this_thread::sleep_for(50ms);
        status = ReadFile(directory.Path() + "/status.txt");
    }
    EXPECT_EQ(status, "0\n") << ReadFile(directory.Path() + "/errors.txt");
    EXPECT_NE(ReadFile(directory.Path() + "/errors.txt").find("frames a second"), std::string::npos);
    std::this_thread::sleep_for(300ms);
    Screenshot after;
    ASSERT_TRUE(TakeScreenshot(server, window, after));
    long left_behind = 0;
    for (uint32_t pixel : after.pixels)
        left_behind += pixel != shot.At(0, 0) && pixel != 0x0000FF;
    EXPECT_LT(left_behind, 1000) << "the picture is gone with the program (a cursor at most remains)";
    kill(child.Pid(), SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(Terminals, RealTerminalTest, testing::ValuesIn(RealTerminals),
                         [](const testing::TestParamInfo<RealTerminal>& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique. `program` satisfies this, while a `name` such as "xterm
                             // -ti vt340" would not.
                             return std::string(info.param.program);
                         });

// Squares of 4x4 pixels all of the terminal's white: a cell's background, never a braille dot
// (a dot is a pixel or two across).
long WhiteSquares(const Screenshot& shot)
{
    long squares = 0;
    for (int y = 0; y + 4 <= shot.height; y += 2)
        for (int x = 0; x + 4 <= shot.width; x += 2) {
            bool white = true;
            for (int dy = 0; dy < 4 && white; ++dy)
                for (int dx = 0; dx < 4 && white; ++dx)
                    white = shot.At(x + dx, y + dy) == 0xFFFFFF;
            squares += white;
        }
    return squares;
}

// On a light terminal (xterm's black on white), and in tmux started from one, the braille
// picture stays on black after the help has come and gone and under a status line.
TEST(LightTerminal, TheBraillePictureStaysOnBlack)
{
    if (!Installed("xterm"))
        GTEST_SKIP() << "xterm is not installed (scripts/install-deps --test installs it)";
    XServer server;
    ASSERT_TRUE(server.Started());
    ASSERT_TRUE(server.StartWindowManager()) << "openbox did not come up";
    for (const bool in_tmux : {false, true}) {
        SCOPED_TRACE(in_tmux ? "tmux in xterm" : "xterm");
        TemporaryDirectory directory;
        directory.Write("bgi/EGAVGA.BGI", "spincloud-driver 1\ndisplay = terminal\n");
        const std::string title = in_tmux ? "spincloud-light-tmux" : "spincloud-light";
        std::string program = "cd '" + directory.Path() + "' && '" SPINCLOUD_PROGRAM "' 2>errors.txt; echo $? >status.txt";
        if (in_tmux)
            program = "tmux -L '" + title + "' -f /dev/null new-session \"" + program + "\"";
        ProcessRun run;
        run.args = {"xterm", "-fg", "black", "-bg", "white", "-T", title, "-geometry", "100x40", "-e", "sh", "-c",
                    program + "; sleep 60"};
        run.environment = {"DISPLAY=" + server.Display(), "TMUX", "STY", "WAYLAND_DISPLAY", "TERM=xterm-256color"};
        run.keep_output = false;
        Child terminal(run);
        const std::string window = server.FindWindow(title, 10000);
        ASSERT_FALSE(window.empty()) << "xterm opened no window";
        std::this_thread::sleep_for(1500ms);
        server.Client({"xdotool", "windowactivate", "--sync", window});
        // The help shown and hidden; then the picture goes on under a status line (a recording's).
        for (const char* key : {"F1", "x", "ctrl+F7"}) {
            server.Client({"xdotool", "key", "--clearmodifiers", key});
            std::this_thread::sleep_for(500ms);
        }
        std::this_thread::sleep_for(500ms);
        Screenshot shot;
        ASSERT_TRUE(TakeScreenshot(server, window, shot));
        server.Client({"xdotool", "key", "--clearmodifiers", "ctrl+F7"});
        long lit = 0;
        for (uint32_t pixel : shot.pixels)
            lit += pixel == 0xFFFFFF || pixel == 0xAAAAAA || pixel == 0x555555;
        EXPECT_GT(lit, 200) << "the cloud is there";
        EXPECT_EQ(WhiteSquares(shot), 0) << "cells on the terminal's white";
        server.Client({"xdotool", "key", "Escape"});
        std::string status;
        for (int i = 0; i < 100 && status.empty(); ++i) {
            std::this_thread::sleep_for(50ms);
            status = ReadFile(directory.Path() + "/status.txt");
        }
        EXPECT_EQ(status, "0\n") << ReadFile(directory.Path() + "/errors.txt");
        kill(terminal.Pid(), SIGTERM);
        if (in_tmux) {
            ProcessRun kill_server;
            kill_server.args = {"tmux", "-L", title, "kill-server"};
            RunProcess(kill_server);
        }
    }
}

// In kitty: a text row free below the picture holds the status line; the help, which kitty
// would draw under the image, shows with the picture taken off meanwhile; and kitty reads every
// code the program sends (the sixel questions are not asked of it), logging no parse error.
TEST(KittyTerminal, TheStatusLineBelowThePictureTheHelpInFullAndNoParseErrors)
{
    if (!Installed("kitty"))
        GTEST_SKIP() << "kitty is not installed (scripts/install-deps --test installs it)";
    XServer server;
    ASSERT_TRUE(server.Started());
    ASSERT_TRUE(server.StartWindowManager()) << "openbox did not come up";
    TemporaryDirectory directory;
    directory.Write("bgi/EGAVGA.BGI", "spincloud-driver 1\ndisplay = terminal\nscaling = nearest\n");
    const std::string title = "spincloud-kitty-test", log = directory.Path() + "/kitty.log";
    const std::string command = DemoOnceGo(directory.Path());
    ProcessRun run;
    run.args = {"sh", "-c", "exec \"$@\" 2>\"$0\"", log};
    for (const std::string& arg : RealTerminals[0].command(title, command))
        run.args.push_back(arg);
    run.environment = {"DISPLAY=" + server.Display(), "LIBGL_ALWAYS_SOFTWARE=1", "TMUX", "STY", "WAYLAND_DISPLAY"};
    run.keep_output = false;
    Child child(run);
    const std::string window = server.FindWindow(title, 10000);
    ASSERT_FALSE(window.empty()) << "kitty opened no window";
    ASSERT_TRUE(StartOnceTheTerminalIsUp(server, window, directory)) << "kitty never showed its background";
    Screenshot shot;
    Rectangle picture;
    for (int i = 0; i < 40 && picture.height < 480; ++i) {
        std::this_thread::sleep_for(250ms);
        if (TakeScreenshot(server, window, shot))
            picture = FindPicture(shot);
    }
    ASSERT_GE(picture.height, 480) << "no picture";
    server.Client({"xdotool", "windowactivate", "--sync", window});
    // Text is what is neither the picture's black nor the terminal's blue nor the cloud's greys.
    const auto text_pixels = [](const Screenshot& from, int top, int bottom) {
        long count = 0;
        for (int y = std::max(top, 0); y < std::min(bottom, from.height); ++y)
            for (int x = 0; x < from.width; ++x) {
                const uint32_t pixel = from.At(x, y);
                count += pixel != 0 && pixel != 0x0000FF && pixel != 0x555555 && pixel != 0xAAAAAA && pixel != 0xFFFFFF;
            }
        return count;
    };
    const auto lit = [](const Screenshot& from) {
        long count = 0;
        for (uint32_t pixel : from.pixels)
            count += pixel == 0x555555 || pixel == 0xAAAAAA || pixel == 0xFFFFFF;
        return count;
    };
    const auto until = [&](const std::function<bool()>& seen) {
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(250ms);
            if (TakeScreenshot(server, window, shot) && seen())
                return true;
        }
        return false;
    };
    server.Client({"xdotool", "key", "--clearmodifiers", "ctrl+F6"});
    EXPECT_TRUE(until([&] { return text_pixels(shot, picture.top + picture.height, shot.height) > 300; }))
        << "the status line below the picture";
    EXPECT_GT(lit(shot), 1000) << "and the picture above it";
    server.Client({"xdotool", "key", "--clearmodifiers", "F1"});
    EXPECT_TRUE(until([&] { return lit(shot) < 50 && text_pixels(shot, picture.top, picture.top + picture.height) > 3000; }))
        << "the help in full, the picture taken off";
    server.Client({"xdotool", "key", "--clearmodifiers", "F1"});
    EXPECT_TRUE(until([&] { return lit(shot) > 1000; })) << "the picture back with the help gone";
    server.Client({"xdotool", "key", "--clearmodifiers", "ctrl+F6"});
    server.Client({"xdotool", "key", "Escape"});
    std::string status;
    for (int i = 0; i < 100 && status.empty(); ++i) {
        std::this_thread::sleep_for(50ms);
        status = ReadFile(directory.Path() + "/status.txt");
    }
    EXPECT_EQ(status, "0\n") << ReadFile(directory.Path() + "/errors.txt");
    std::this_thread::sleep_for(300ms);
    kill(child.Pid(), SIGTERM);
    EXPECT_EQ(ReadFile(log).find("PARSE ERROR"), std::string::npos) << ReadFile(log);
}

}  // namespace
