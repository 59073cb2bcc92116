/*
 * Gives driver file texts to ParseDriverFile and checks both outcomes: the settings that a good
 * text yields, and the line and wording of the problem in a bad one. Each case starts from new
 * DriverSettings, so whatever a text leaves out shows up as its default. The same parser is then
 * the measure for the shipped file, for CheckDriverKey's verdict on a single value and for the
 * text that DriverFileWithKeys writes. A change to a key's name, default, range or message
 * therefore has to be matched in the tables of cases here.
 */
#include "platform/settings/driver_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

struct GoodFile {
    const char* text;
    const char* display;
};

TEST(DriverFile, ReadsSettings)
{
    // The header alone, with or without a line end, leaves display at its default, auto. The other
    // texts show what a line may vary in: Windows line ends, blank lines, comments, indentation,
    // and spaces, tabs or nothing around the `=`.
    const GoodFile cases[] = {
        {"spincloud-driver 1\n", "auto"},
        {"spincloud-driver 1", "auto"},
        {"spincloud-driver 1\ndisplay = headless\n", "headless"},
        {"spincloud-driver 1\r\n# comment\r\n\r\n  display=headless   # trailing comment\r\n", "headless"},
        {"spincloud-driver 1\n\tdisplay\t=\tauto\n", "auto"},
    };
    for (const GoodFile& c : cases) {
        DriverSettings settings;
        DriverFileProblem problem;
        EXPECT_TRUE(ParseDriverFile(c.text, settings, problem)) << c.text << "\n" << problem.what;
        EXPECT_EQ(settings.display, c.display) << c.text;
    }
}

// A text to be refused, the line to be blamed, counted from 1, and a part of the message.
struct BadFile {
    // A std::string where GoodFile has a pointer, because one text holds a NUL byte and another is
    // built when the test runs.
    std::string text;
    size_t line;
    const char* says;
};

// Blank and comment lines are counted, so the number is the one an editor shows. When two lines
// clash, the later is blamed: the second setting of a key, or whichever of `scaling = crt` and
// `aspect = square` comes last. integer_scaling and scaling count as one key, in either order.
TEST(DriverFile, NamesTheLineAndTheProblem)
{
    const BadFile cases[] = {
        {"", 1, "not a spincloud driver file"},
        {"display = auto\n", 1, "not a spincloud driver file"},
        {"spincloud-driver 2\n", 1, "format version '2' is not supported"},
        {"spincloud-driver 1\ncolour = red\n", 2, "unknown key 'colour'"},
        {"spincloud-driver 1\n\n# x\ndisplay = vga\n", 4, "'vga' is not a value of display (auto, window, terminal or headless)"},
        {"spincloud-driver 1\ndisplay =\n", 2, "'' is not a value of display"},
        {"spincloud-driver 1\ndisplay auto\n", 2, "expected 'key = value'"},
        {"spincloud-driver 1\ndisplay = auto\ndisplay = headless\n", 3, "set twice (first on line 2)"},
        {std::string("spincloud-driver 1\ndisplay = au\0to\n", 34), 2, "NUL byte"},
        {"spincloud-driver 1\n" + std::string(5000, 'k') + " = 1\n", 2, "unknown key 'kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk...'"},
        {"spincloud-driver 1\ndisplay = \xff\xfe\n", 2, "'?" "?' is not a value"},
        {"spincloud-driver 1\nrefresh = 29.99\n", 2, "'29.99' is not a value of refresh (auto or a rate in Hz from 30 to 500)"},
        {"spincloud-driver 1\nrefresh = 500.01\n", 2, "'500.01' is not a value of refresh"},
        {"spincloud-driver 1\nrefresh = 60Hz\n", 2, "'60Hz' is not a value of refresh"},
        {"spincloud-driver 1\nrefresh = 60,5\n", 2, "'60,5' is not a value of refresh"},
        {"spincloud-driver 1\nrefresh = 60.\n", 2, "'60.' is not a value of refresh"},
        {"spincloud-driver 1\nrefresh = .5\n", 2, "'.5' is not a value of refresh"},
        {"spincloud-driver 1\nrefresh = -60\n", 2, "'-60' is not a value of refresh"},
        {"spincloud-driver 1\nrefresh = 1e2\n", 2, "'1e2' is not a value of refresh"},
        {"spincloud-driver 1\nrefresh =\n", 2, "'' is not a value of refresh"},
        {"spincloud-driver 1\nrefresh = 99999999999999999999\n", 2, "is not a value of refresh"},
        {"spincloud-driver 1\nrefresh = 60\nrefresh = 75\n", 3, "'refresh' is set twice (first on line 2)"},
        {"spincloud-driver 1\nscaling = smooth\n", 2, "'smooth' is not a value of scaling (sharp, nearest, integer or crt)"},
        {"spincloud-driver 1\nscaling = crt\naspect = square\n", 3,
         "scaling = crt draws the monitor's 4:3 picture and cannot be used with aspect = square"},
        {"spincloud-driver 1\naspect = square\n# the monitor's look\nscaling = CRT\n", 4, "cannot be used with aspect = square"},
        {"spincloud-driver 1\nscaling = sharp\ninteger_scaling = on\n", 3,
         "'integer_scaling' is set twice (first as 'scaling' on line 2)"},
        {"spincloud-driver 1\ninteger_scaling = on\nscaling = sharp\n", 3,
         "'scaling' is set twice (first as 'integer_scaling' on line 2)"},
        {"spincloud-driver 1\ninteger_scaling = on\ninteger_scaling = off\n", 3,
         "'integer_scaling' is set twice (first on line 2)"},
        {"spincloud-driver 1\ninteger_scaling = yes\n", 2, "'yes' is not a value of integer_scaling (on or off)"},
    };
    for (const BadFile& c : cases) {
        DriverSettings settings;
        // No text here sets this value, so finding it afterwards shows that nothing was stored.
        // This matters where good lines come before the bad one, as with `display = auto` followed
        // by a second display.
        settings.display = "untouched";
        DriverFileProblem problem;
        EXPECT_FALSE(ParseDriverFile(c.text, settings, problem)) << c.text;
        EXPECT_EQ(problem.line, c.line) << c.text;
        // Only a part has to match, so a case can give the words that matter and leave out the
        // rest.
        EXPECT_NE(problem.what.find(c.says), std::string::npos) << problem.what;
        EXPECT_EQ(settings.display, "untouched") << "a bad file changes no setting";
    }
}

// `lines` follows a header that the test adds. A refresh_hz of 0 stands for auto, which is also
// what a file without the key gives.
struct PresentationCase {
    const char* lines;
    ScalingMode scaling;
    double refresh_hz;
};

TEST(DriverFile, ReadsScalingAndRefresh)
{
    // The older key's `off` means Nearest, not the default Sharp. Both ends of the refresh range,
    // 30 and 500, are taken, where 29.99 and 500.01 are refused above; leading and trailing zeros
    // do no harm, so 0075 is 75. `scaling = crt` goes together with `aspect = crt`.
    const PresentationCase cases[] = {
        {"", ScalingMode::Sharp, 0},
        {"scaling = sharp\n", ScalingMode::Sharp, 0},
        {"scaling = nearest\n", ScalingMode::Nearest, 0},
        {"scaling = integer\n", ScalingMode::Integer, 0},
        {"scaling = crt\n", ScalingMode::Crt, 0},
        {"scaling = crt\naspect = crt\n", ScalingMode::Crt, 0},
        {"integer_scaling = on\n", ScalingMode::Integer, 0},
        {"integer_scaling = off\n", ScalingMode::Nearest, 0},
        {"refresh = auto\n", ScalingMode::Sharp, 0},
        {"refresh = 144\n", ScalingMode::Sharp, 144},
        {"refresh = 59.94\n", ScalingMode::Sharp, 59.94},
        {"refresh = 30\n", ScalingMode::Sharp, 30},
        {"refresh = 500.000\n", ScalingMode::Sharp, 500},
        {"refresh = 0075\n", ScalingMode::Sharp, 75},
    };
    for (const PresentationCase& c : cases) {
        DriverSettings settings;
        DriverFileProblem problem;
        ASSERT_TRUE(ParseDriverFile(std::string("spincloud-driver 1\n") + c.lines, settings, problem))
            << c.lines << problem.what;
        EXPECT_EQ(settings.scaling, c.scaling) << c.lines;
        EXPECT_DOUBLE_EQ(settings.refresh_hz, c.refresh_hz) << c.lines;
    }
}

TEST(DriverFile, TheShippedFileHasEveryKeyOfTheTableAtItsDefault)
{
    std::ifstream file(SHIPPED_DRIVER_FILE, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    DriverSettings settings;
    DriverFileProblem problem;
    EXPECT_TRUE(ParseDriverFile(text.str(), settings, problem)) << problem.line << ": " << problem.what;
    EXPECT_TRUE(settings == DriverSettings{}) << "the file sets every key to its default";

    // Every key is there, at its default: a user edits a value rather than typing a key. Older
    // names are read but not offered.
    for (const DriverKey* key = DriverKeysBegin(); key != DriverKeysEnd(); ++key) {
        // The line ends on both sides make this a whole line: the key at its start and nothing
        // after the default, not even a comment.
        const std::string line = "\n" + std::string(key->name) + " = " + key->default_value + "\n";
        // Compares two truths, so it works both ways: a current key must be in the file, and an
        // older name must not be.
        EXPECT_EQ(text.str().find(line) != std::string::npos, key->same_as == nullptr) << line;
        // And the default column is the default of the settings (an older name has none of its own).
        if (key->same_as != nullptr)
            continue;
        // Each default is parsed alone as well, so a mismatch is reported against its own key.
        // `line` begins with a line end, which here closes the header.
        DriverSettings alone;
        ASSERT_TRUE(ParseDriverFile(std::string(DriverFileHeader) + line, alone, problem)) << line << problem.what;
        EXPECT_TRUE(alone == DriverSettings{}) << line;
    }
}

// The command line's options are checked as the file's lines are, in the file's words.
TEST(DriverFile, AValueIsCheckedAsTheFileChecksIt)
{
    struct ValueCase {
        const char* name;
        const char* value;
        bool taken;
    };
    // Both ends of a range appear where it matters: scale takes 8 but not 9 or 0. `ON` shows that
    // case is ignored, and `speed` is no key at all, which has to be refused in the same way as a
    // bad value.
    const ValueCase cases[] = {
        {"scale", "9", false},      {"scale", "8", true},          {"scale", "0", false},
        {"scale", "2", true},       {"display", "vga", false},     {"display", "headless", true},
        {"refresh", "60Hz", false}, {"refresh", "59.94", true},    {"refresh", "501", false},
        {"stats", "yes", false},    {"stats", "ON", true},         {"stats", "on", true},
        {"colours", "", false},     {"colours", "truecolor", true}, {"speed", "1", false},
        {"integer_scaling", "on", true},
    };
    for (const ValueCase& c : cases) {
        std::string problem;
        DriverSettings settings;
        DriverFileProblem file_problem;
        // The value goes through a whole file first, and the parser's answer and message become
        // the measure for CheckDriverKey.
        const bool file_takes = ParseDriverFile(std::string(DriverFileHeader) + "\n" + c.name + " = " + c.value + "\n",
                                                settings, file_problem);
        EXPECT_EQ(file_takes, c.taken) << c.name << "=" << c.value << " in the file";
        EXPECT_EQ(CheckDriverKey(c.name, c.value, problem), c.taken) << c.name << "=" << c.value;
        // The whole message has to be equal, not just a part, and a value that is taken must leave
        // the message empty.
        EXPECT_EQ(problem, file_takes ? "" : file_problem.what) << c.name << "=" << c.value;
    }
}

// The screensaver's settings dialog saves through it: the keys take the place of their lines (an
// older name's too), comments and the other lines stay, the file's own line ends with them.
TEST(DriverFile, SavingKeysKeepsTheRestOfTheFile)
{
    // The order matters: keys without a line in the file are added at its end in this order.
    const std::vector<std::pair<std::string, std::string>> keys = {
        {"scaling", "nearest"}, {"aspect", "square"}, {"stats", "on"}};
    // In the second case aspect and stats are replaced where they stand, and scaling, which has no
    // line, goes to the end. A replaced line is written anew, so `  aspect=crt   # as it was`
    // loses its indentation and becomes `aspect = square  # as it was`. An empty text gets the
    // header first. With Windows line ends the new lines have them too, and a last line without an
    // end is given one before anything is added.
    const struct {
        const char* what;
        std::string text;
        std::string saved;
    } cases[] = {
        {"no file yet", "", "spincloud-driver 1\nscaling = nearest\naspect = square\nstats = on\n"},
        {"lines replaced, comments kept",
         "spincloud-driver 1  # mine\n# the look\n  aspect=crt   # as it was\ntiming = vsync\nstats = off\n",
         "spincloud-driver 1  # mine\n# the look\naspect = square  # as it was\ntiming = vsync\nstats = on\n"
         "scaling = nearest\n"},
        {"the older name's line", "spincloud-driver 1\ninteger_scaling = on\n",
         "spincloud-driver 1\nscaling = nearest\naspect = square\nstats = on\n"},
        {"Windows line ends, no last one", "spincloud-driver 1\r\ndisplay = window\r\nstats = off",
         "spincloud-driver 1\r\ndisplay = window\r\nstats = on\r\nscaling = nearest\r\naspect = square\r\n"},
        {"a key's word in a comment or a value is not its line",
         "spincloud-driver 1\n# stats = off\ndisplay = window # aspect = crt\n",
         "spincloud-driver 1\n# stats = off\ndisplay = window # aspect = crt\nscaling = nearest\naspect = square\n"
         "stats = on\n"},
    };
    for (const auto& c : cases) {
        const std::string saved = DriverFileWithKeys(c.text, keys);
        EXPECT_EQ(saved, c.saved) << c.what;
        DriverSettings settings;
        DriverFileProblem problem;
        // The result is read back because matching text alone would not show that it is valid: an
        // integer_scaling line left beside the new scaling line, for instance, would be refused as
        // set twice.
        ASSERT_TRUE(ParseDriverFile(saved, settings, problem)) << c.what << ": line " << problem.line << ": " << problem.what;
        EXPECT_EQ(settings.scaling, ScalingMode::Nearest) << c.what;
        EXPECT_EQ(settings.aspect, AspectMode::Square) << c.what;
        EXPECT_TRUE(settings.stats) << c.what;
    }
}

}  // namespace
