// The real spincloud in a real terminal (a tmux pane), driven as a user would.
#include "support/tmux.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Fixture for tests that run the program inside a tmux pane and look at it only through the pane's
// text, its flags and the `exit=` line the shell prints afterwards. A test starts a pane, waits
// for braille, acts, waits for `exit=` and then checks that the screen was restored.
class TerminalProgramTest : public testing::Test {
protected:
    // Runs spincloud in a 200x60 pane, from a folder whose driver file holds `settings`.
    std::unique_ptr<Tmux> Start(const std::string& settings, int columns = 200, int rows = 60)
    {
        directory_.Write("bgi/EGAVGA.BGI", "spincloud-driver 1\n" + settings);
        // The shell ignores Ctrl+C, as an interactive one does, so that it outlives the program.
        const std::string command = "trap '' INT; cd '" + directory_.Path() + "' && '" SPINCLOUD_PROGRAM "'; echo \"exit=$?\"; sleep 60";
        // The names stand without a value so that `auto` finds no display server. The command's
        // closing `sleep 60` keeps the pane open after the program ends, so its last screen and
        // exit code can still be read.
        auto pane = std::make_unique<Tmux>(command, columns, rows, std::vector<std::string>{"DISPLAY", "WAYLAND_DISPLAY"});
        return pane;
    }

    // Polls until the picture is up, at most 250 captures with 20 ms between them; the captures'
    // own time comes on top. More than 100 braille cells must show, so a few stray ones don't
    // count as a picture.
    static bool ShowsBraille(const Tmux& pane)
    {
        for (int waited = 0; waited < 5000; waited += 20) {
            if (CountBrailleCells(pane.Capture()) > 100)
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // The pane is back on its normal screen with the cursor shown.
    static void ExpectRestored(const Tmux& pane)
    {
        // Call this only after `exit=` has been seen: until the program ends, the alternate screen
        // is rightly on.
        EXPECT_EQ(pane.Display("#{alternate_on} #{cursor_flag}"), "0 1");
        EXPECT_EQ(CountBrailleCells(pane.Capture()), 0);
    }

    TemporaryDirectory directory_;
};

TEST_F(TerminalProgramTest, DrawsAMovingCloudAndEndsOnEscape)
{
    auto pane = Start("display = auto\n");  // no display server here: auto picks the terminal
    ASSERT_TRUE(ShowsBraille(*pane));
    // The reverse of ExpectRestored's "0 1": alternate screen on, cursor hidden.
    EXPECT_EQ(pane->Display("#{alternate_on} #{cursor_flag}"), "1 0");
    const auto first = pane->Capture();
    std::this_thread::sleep_for(300ms);
    EXPECT_NE(pane->Capture(), first) << "the cloud moves";
    pane->SendKeys({"Escape"});
    EXPECT_TRUE(pane->WaitFor("exit=0", 1000));
    ExpectRestored(*pane);
}

TEST_F(TerminalProgramTest, CtrlCIsCtrlBreak)
{
    auto pane = Start("display = terminal\n");
    ASSERT_TRUE(ShowsBraille(*pane));
    pane->SendKeys({"C-c"});
    // The program ends by itself with 255; a shell would report 130 (128 + 2) for one killed by
    // SIGINT.
    EXPECT_TRUE(pane->WaitFor("exit=255", 1000));
    // No waiting time is needed, as the program's own output comes before the shell's `exit=`
    // line.
    EXPECT_TRUE(pane->WaitFor("^C", 0));
    ExpectRestored(*pane);
}

TEST_F(TerminalProgramTest, SigtermAndSighupRestoreTheTerminal)
{
    for (int signal_number : {SIGTERM, SIGHUP}) {
        auto pane = Start("display = terminal\n");
        ASSERT_TRUE(ShowsBraille(*pane));
        // The pane's process is the shell, so the program has to be looked up as its child; a
        // signal to the shell would test something else.
        const std::string shell = pane->Display("#{pane_pid}");
        ProcessRun find;
        find.args = {"pgrep", "-P", shell};
        const std::string program = RunProcess(find).out;
        // std::stoi throws on an empty string, so the test stops here if no child was found.
        // Otherwise it reads the digits and ignores the newline after them.
        ASSERT_FALSE(program.empty());
        kill(std::stoi(program), signal_number);
        // SIGTERM (15) gives exit=143 and SIGHUP (1) gives exit=129.
        EXPECT_TRUE(pane->WaitFor("exit=" + std::to_string(128 + signal_number), 1000)) << signal_number;
        ExpectRestored(*pane);
    }
}

TEST_F(TerminalProgramTest, KeysOtherThanEscapeDoNotEndIt)
{
    auto pane = Start("display = terminal\n");
    ASSERT_TRUE(ShowsBraille(*pane));
    // Arrow, function and Alt keys reach a program as sequences that begin with the Escape byte,
    // so they must be told apart from a lone Escape.
    pane->SendKeys({"a", "Up", "F1", "F12", "Home", "Enter", "M-x", "C-z"});
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(pane->Display("#{alternate_on}"), "1") << "still running";
    // A program stopped by Ctrl+Z would also leave the alternate screen on; only its answer to
    // this Escape shows that it still runs.
    pane->SendKeys({"Escape"});
    EXPECT_TRUE(pane->WaitFor("exit=0", 1000));
}

TEST_F(TerminalProgramTest, AResizeRedrawsThePictureAtItsNewSize)
{
    auto pane = Start("display = terminal\n");
    ASSERT_TRUE(ShowsBraille(*pane));
    pane->Resize(120, 40);
    std::this_thread::sleep_for(400ms);
    // 120x40 cells hold 240x160 dots: a 4:3 picture of 213x160 dots, 107 cells wide from column 6.
    const auto lines = pane->Capture();
    ASSERT_EQ(lines.size(), 40u);
    long inside = 0;
    for (const std::string& line : lines) {
        const auto columns = Columns(line);
        ASSERT_LE(columns.size(), 120u);
        for (size_t column = 0; column < columns.size(); ++column) {
            if (!IsBraille(columns[column]))
                continue;
            // The picture's columns run from 6 up to 6 + 107 = 113, which is the first one past
            // it.
            EXPECT_GE(column, 6u);
            EXPECT_LT(column, 113u);
            ++inside;
        }
    }
    // Without this count an empty pane would pass, as the loop checks braille cells only.
    EXPECT_GT(inside, 100);
    pane->SendKeys({"Escape"});
    EXPECT_TRUE(pane->WaitFor("exit=0", 1000));
}

TEST_F(TerminalProgramTest, WithoutATerminalOrADisplayServerAutoFindsNoDisplay)
{
    // Runs outside tmux, with its output captured, so the terminal is ruled out as well as the
    // window. Standard error must then give the reason for each.
    directory_.Write("bgi/EGAVGA.BGI", "spincloud-driver 1\ndisplay = auto\n");
    ProcessRun run;
    run.args = {SPINCLOUD_PROGRAM};
    run.directory = directory_.Path();
    run.environment = {"DISPLAY", "WAYLAND_DISPLAY"};
    const ProcessResult result = RunProcess(run);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "BGI Error: Graphics not initialized (use InitGraph)\n");
    EXPECT_NE(result.err.find("window: no display server"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("terminal: standard output is not a terminal"), std::string::npos) << result.err;
}

}  // namespace
