// The demo's options as a user types them, checked from the driver file's key table: every key
// is an option, a bad value gets the file's own message, an option overrides the file's line,
// the file is still read, and --seed, --driver-file and --help do what they say.
#include "platform/settings/command_line.h"
#include "platform/controls/demo_controls.h"
#include "platform/settings/driver_file.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The demo in a folder of its own with this driver file, with these arguments, broken with
// Ctrl+C after `break_after_ms` (-1: never). Without a file (""), a copy of the program runs,
// away from the checkout's driver file, so that there is none anywhere.
ProcessResult Demo(const std::string& file, std::vector<std::string> args, int break_after_ms = -1)
{
    // With a file, the built program runs in place and finds bgi/EGAVGA.BGI relative to its
    // working folder, which is why the messages below name that short path. The folder is a local,
    // so it lasts until RunProcess has returned.
    TemporaryDirectory directory;
    std::string program = SPINCLOUD_PROGRAM;
    if (!file.empty()) {
        directory.Write("bgi/EGAVGA.BGI", file);
    } else {
        program = directory.Path() + "/prefix/bin/spincloud";
        std::filesystem::create_directories(directory.Path() + "/prefix/bin");
        std::filesystem::copy_file(SPINCLOUD_PROGRAM, program);
    }
    ProcessRun run;
    run.args = {program};
    run.args.insert(run.args.end(), args.begin(), args.end());
    run.directory = directory.Path();
    // The configuration folder points to a place that is never created, so a driver file in the
    // user's own ~/.config cannot change a result.
    run.environment = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CONFIG_HOME=" + directory.Path() + "/config"};
    run.signal_after_ms = break_after_ms;
    run.timeout_ms = 20000;
    return RunProcess(run);
}

// The smallest driver file that runs without a window: the header line, then one setting. Tests
// append further lines to it or cut it back to its header.
const std::string Headless = "spincloud-driver 1\ndisplay = headless\n";

// A value no key takes, and one each takes that is not its default.
struct KeyValues {
    const char* key;
    const char* bad;
    const char* good;
};
// Each key of the driver file's table that is not an older name needs a row here. The test below
// walks that table and fails on a key without one, so adding a key means adding its values.
const KeyValues Values[] = {
    {"display", "vga", "headless"},   {"aspect", "wide", "square"}, {"scale", "9", "2"},
    {"scaling", "smooth", "nearest"}, {"timing", "fast", "free"},   {"refresh", "29", "144"},
    {"stats", "yes", "on"},           {"colours", "16", "256"},     {"terminal", "ascii", "braille"},
    {"capture", "window", "shown"},
    {"kitty_scaling", "kitty", "terminal"},
};

// Returns null for a key without a row, which the caller turns into a failure naming the key.
const KeyValues* ValuesOf(const std::string& key)
{
    for (const KeyValues& values : Values)
        if (key == values.key)
            return &values;
    return nullptr;
}

// The driver file's own message is the reference: the bad value is first put in a file, and the
// words after the file's position must then come back behind the option's name. For `scale`,
// whatever follows "spincloud: bgi/EGAVGA.BGI:2: " has to follow "spincloud: --scale: ".
TEST(Options, EveryKeyIsAnOptionAndABadValueGetsTheFilesMessage)
{
    for (const DriverKey* key = DriverKeysBegin(); key != DriverKeysEnd(); ++key) {
        if (key->same_as != nullptr)
            continue;  // older names are the file's only
        const KeyValues* values = ValuesOf(key->name);
        ASSERT_NE(values, nullptr) << key->name << " needs a row in Values";
        SCOPED_TRACE(key->name);

        const ProcessResult file = Demo(Headless.substr(0, 19) + key->name + " = " + values->bad + "\n", {});
        const std::string file_line = "spincloud: bgi/EGAVGA.BGI:2: ";
        // rfind from position 0 asks whether the text starts with this prefix. It has to hold
        // before the next line cuts the prefix off.
        ASSERT_EQ(file.err.rfind(file_line, 0), 0u) << file.err;
        const std::string said = file.err.substr(file_line.size());

        // Both spellings are tried, "--scale=9" as one argument and "--scale" "9" as two.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{std::string("--") + key->name + "=" + values->bad},
              {std::string("--") + key->name, values->bad}}) {
            if (key->switch_value != nullptr && args.size() == 2)
                continue;  // a switch takes its value only after '='
            const ProcessResult option = Demo(Headless, args);
            EXPECT_EQ(option.exit_code, 2) << option.err;
            EXPECT_EQ(option.out, "");
            EXPECT_EQ(option.err, std::string("spincloud: --") + key->name + ": " + said) << "the file's words";
        }

        // A good value runs the demo (on the headless display, the option's or the file's).
        const std::vector<std::string> good = {std::string("--") + key->name + "=" + values->good,
                                               "--display=headless"};
        // For `display` the good value is already "--display=headless", and an option given twice
        // is refused, so that key passes the first argument alone.
        const ProcessResult run =
            Demo(Headless, std::string(key->name) == "display" ? std::vector<std::string>{good[0]} : good, 300);
        // A demo that accepts its arguments runs until Ctrl+C arrives after 300 ms, so 255 and
        // "^C" mean that it got as far as running.
        EXPECT_EQ(run.exit_code, 255) << run.err;
        EXPECT_EQ(run.out, "^C\n");
    }
}

// An exit code of 255 also tells the test to send Ctrl+C after 300 ms; rows with another code must
// end by themselves.
struct OptionCase {
    const char* what;
    std::string file;  // "": no driver file
    std::vector<std::string> args;
    int exit_code;
    std::string err;  // found in standard error ("": it is empty)
};

TEST(Options, OverrideTheFileWhichIsStillRead)
{
    // This file asks for a window and no statistics, so a frame count from a row that uses it can
    // only come from the option.
    const std::string windowed = "spincloud-driver 1\ndisplay = window\nstats = off\n";
    // The seed rows sit at the edge of 32 bits: 4294967295 is the largest and is shown as
    // ffffffff, while 0x100000000 is one more and is refused. Seeds are shown as eight hex digits,
    // so 0x1234 appears as 00001234.
    const OptionCase cases[] = {
        {"an option over the file's line", windowed, {"--display=headless"}, 255, ""},
        {"a switch alone", windowed, {"--display", "headless", "--stats"}, 255, " frames a second, seed "},
        {"a switch turned off", Headless + "stats = on\n", {"--stats=off"}, 255, ""},
        {"a value in another case, as in the file", windowed, {"--display=HEADLESS"}, 255, ""},
        {"no driver file: the graphics error", "", {"--display=headless"}, 1, "spincloud: no driver file: tried "},
        {"a broken file: the graphics error",
         "spincloud-driver 1\nspeed = 2\n",
         {"--display=headless"},
         1,
         "spincloud: bgi/EGAVGA.BGI:2: unknown key 'speed'"},
        {"an option given twice", Headless, {"--stats", "--stats=off"}, 2, "spincloud: --stats is given twice\n"},
        {"the older name is the file's only",
         Headless,
         {"--integer_scaling=on"},
         2,
         "spincloud: unexpected argument '--integer_scaling=on'\n"},
        {"a value missing at the end", Headless, {"--scale"}, 2, "spincloud: --scale needs a value\n"},
        {"a switch given a value", Headless, {"--fullscreen=yes"}, 2, "spincloud: --fullscreen takes no value\n"},
        {"a seed", Headless, {"--seed", "0x1234", "--stats"}, 255, "frames a second, seed 00001234 "},
        {"a decimal seed", Headless, {"--seed=4294967295", "--stats"}, 255, "frames a second, seed ffffffff "},
        {"a seed too large",
         Headless,
         {"--seed=0x100000000"},
         2,
         "spincloud: --seed: '0x100000000' is not a seed (a 32-bit whole number, decimal or 0x-hex)\n"},
        {"a seed given twice", Headless, {"--seed=1", "--seed=1"}, 2, "spincloud: --seed is given twice\n"},
        {"--help with more", Headless, {"--help", "--stats"}, 2, "spincloud: unexpected argument '--stats'\n"},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ProcessResult result = Demo(c.file, c.args, c.exit_code == 255 ? 300 : -1);
        EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
        // An empty string is found in any text, so a row that expects silence needs a comparison
        // of its own.
        if (c.err.empty())
            EXPECT_EQ(result.err, "");
        else
            EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    }
}

TEST(Options, DriverFileReadsThatFileInsteadOfTheSearch)
{
    TemporaryDirectory elsewhere;
    const std::string path = elsewhere.Write("settings.txt", Headless + "stats = on\n");
    // The two files disagree on purpose: the one in the usual place asks for a window and has no
    // statistics, the named one is headless with statistics on. The frame count shows which was
    // read.
    const ProcessResult found = Demo("spincloud-driver 1\ndisplay = window\n", {"--driver-file=" + path}, 300);
    EXPECT_EQ(found.exit_code, 255) << found.err;
    EXPECT_NE(found.err.find(" frames a second"), std::string::npos) << "its stats = on: " << found.err;

    // A good file lies in the usual place, yet the run fails and lists only the named path: a
    // missing --driver-file does not fall back to the search.
    const ProcessResult missing = Demo(Headless, {"--driver-file", elsewhere.Path() + "/none"});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.out, "BGI Error: Graphics not initialized (use InitGraph)\n");
    EXPECT_EQ(missing.err, "spincloud: no driver file: tried " + elsewhere.Path() + "/none\n");

    // This file lacks the header line, so its first line is the one complained about.
    const ProcessResult broken = Demo(Headless, {"--driver-file=" + elsewhere.Write("bad", "display = auto\n")});
    EXPECT_EQ(broken.exit_code, 1);
    EXPECT_NE(broken.err.find("/bad:1: not a spincloud driver file"), std::string::npos) << broken.err;
}

TEST(Options, HelpListsEveryOptionAndEveryControl)
{
    // Runs with no driver file anywhere, so the help must not depend on one.
    const ProcessResult help = Demo("", {"--help"});
    EXPECT_EQ(help.exit_code, 0);
    // The newline and two spaces tie the match to the start of a line in the list, and the space
    // at the end closes the name and its value, so a mention in running text or a longer name does
    // not count. The controls below are matched the same way.
    for (const OptionDoc& option : CommandLineOptions())
        EXPECT_NE(help.out.find("\n  --" + option.name + option.value + " "), std::string::npos) << option.name;
    for (const ControlKey* control = ControlKeysBegin(); control != ControlKeysEnd(); ++control)
        EXPECT_NE(help.out.find(std::string("\n  ") + control->keys + " "), std::string::npos) << control->keys;
    EXPECT_NE(help.out.find("overrides the file's line; the driver file is still read"), std::string::npos)
        << "how options and the file combine";
}

}  // namespace
