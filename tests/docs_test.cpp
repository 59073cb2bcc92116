// The documents that promise what the tables hold: the shipped driver file, the README's lists,
// the manual pages as `man` shows them, and the web page's driver file, checked from the tables
// themselves, so that a key, an option, a control or a format left out of one fails here.
#include "capture/options.h"
#include "docs/docs.h"
#include "platform/settings/command_line.h"
#include "platform/controls/demo_controls.h"
#include "platform/settings/displays.h"
#include "platform/settings/driver_file.h"
#include "platform/recording/recording.h"
#include "platform/services/program_end.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

namespace {

// The path is joined to SOURCE_FOLDER, not to the current folder, so it is given relative to the
// top of the source tree.
std::string Source(const std::string& path) { return ReadFile(std::string(SOURCE_FOLDER) + "/" + path); }

// A manual page as `man` shows it, wide enough that no line breaks a name.
std::string ManualAsShown(const std::string& page)
{
    ProcessRun run;
    // `-l` makes man show the file at this path instead of looking a page up by name, so the page
    // just built is checked and not one installed on the machine.
    run.args = {"man", "-l", std::string(BUILD_FOLDER) + "/man/" + page};
    // With cat as the pager nothing waits for a key, and with MAN_KEEP_FORMATTING empty man drops
    // the bold and underline sequences, which would otherwise sit inside the names searched for.
    run.environment = {"MANWIDTH=250", "MANPAGER=cat", "PAGER=cat", "MAN_KEEP_FORMATTING="};
    run.timeout_ms = 30000;
    const ProcessResult result = RunProcess(run);
    // EXPECT and not ASSERT: an ASSERT returns without a value, which only a void function can do.
    // After a failure the callers search whatever text came out.
    EXPECT_EQ(result.exit_code, 0) << result.err;
    // man hyphenates long words at the end of a line: joined again.
    return std::regex_replace(result.out, std::regex("\u2010\n *"), "");
}

TEST(Docs, TheShippedDriverFileIsWrittenFromTheKeyTable)
{
    // Compared inside EXPECT_TRUE, so a difference prints the advice and not both files in full.
    EXPECT_TRUE(Source("bgi/EGAVGA.BGI") == ShippedDriverFile()) << "run `make docs` after changing the table";
}

TEST(Docs, TheReadmesGeneratedPartsAreThoseOfTheTables)
{
    const std::string readme = Source("README.md");
    std::string updated, error;
    // UpdateMarkdown gives the README as the tables would have it now. It is up to date when that
    // changes nothing, so any difference means a generated part has gone stale.
    ASSERT_TRUE(UpdateMarkdown(readme, updated, error)) << error;
    EXPECT_TRUE(readme == updated) << "run `make docs` after changing a table";
    // Equality does not show which generated parts the README has, so these two are looked for by
    // their markers.
    for (const char* part : {"<!-- generated: readme-controls -->", "<!-- generated: readme-options -->"})
        EXPECT_NE(readme.find(part), std::string::npos) << part;
}

TEST(Docs, TheManualPagesCarryEveryKeyOptionControlAndFormat)
{
    const std::string demo = ManualAsShown("spincloud.1"), capture = ManualAsShown("spincloud-capture.1");
    // A key needs both its default, as `name = value`, and the sentence listing its values, in the
    // wording DriverKeyValues gives.
    for (const DriverKey* key = DriverKeysBegin(); key != DriverKeysEnd(); ++key) {
        EXPECT_NE(demo.find(std::string(key->name) + " = " + key->default_value), std::string::npos) << key->name;
        EXPECT_NE(demo.find("Takes " + DriverKeyValues(*key)), std::string::npos) << key->name;
    }
    for (const OptionDoc& option : CommandLineOptions()) {
        // The line break and seven spaces tie the match to the start of an entry, so a mention in
        // running text does not count. Nothing is put between name and value here: the value
        // brings its own separator.
        const std::string shown = "\n       --" + option.name + option.value;
        const size_t at = demo.find(shown);
        // ASSERT, because the next check indexes the page from this position.
        ASSERT_NE(at, std::string::npos) << option.name;
        // What follows must end the entry's name, or an option would be satisfied by a longer one
        // that starts with the same letters.
        EXPECT_TRUE(demo[at + shown.size()] == ' ' || demo[at + shown.size()] == '\n') << option.name;
    }
    for (const ControlKey* control = ControlKeysBegin(); control != ControlKeysEnd(); ++control)
        EXPECT_NE(demo.find(std::string("       ") + control->keys), std::string::npos) << control->keys;
    for (const CaptureOption& option : CaptureOptionTable()) {
        // This table's names are used as they stand, dashes included, and a space is added only
        // before a value. An option without one is then searched for without a trailing space.
        const std::string shown = std::string(option.name) + (option.value.empty() ? "" : " " + option.value);
        EXPECT_NE(capture.find("\n       " + shown), std::string::npos) << "OPTIONS lacks " << shown;
    }
    // Only the text before the DESCRIPTION heading, so an option's entry further down cannot stand
    // in for its mention in the synopsis.
    const std::string synopsis = capture.substr(0, capture.find("DESCRIPTION"));
    for (const CaptureOption& option : CaptureOptionTable())
        EXPECT_NE(synopsis.find(option.name), std::string::npos) << "SYNOPSIS lacks " << option.name;
    // The space after the extension keeps it from being found as the beginning of a longer one.
    for (const RecordingFormat& format : RecordingFormats())
        EXPECT_NE(capture.find(std::string("       ") + format.extension + " "), std::string::npos) << format.extension;
}

// Every exit code of the table, in the manual's EXIT STATUS and in --help's last paragraph.
TEST(Docs, TheExitCodesOfTheTableAreThoseOfTheManualAndHelp)
{
    const std::string demo = ManualAsShown("spincloud.1");
    const size_t status = demo.find("EXIT STATUS");
    ASSERT_NE(status, std::string::npos);
    // The section runs from its heading to the first blank line after the `128 + N` entry, which
    // therefore has to stay the last of the list: a code set after it in a paragraph of its own
    // would not be read.
    const std::string exit_status = demo.substr(status, demo.find("\n\n", demo.find("128 + N", status)) - status);
    ProcessRun run;
    run.args = {std::string(BUILD_FOLDER) + "/spincloud", "--help"};
    const ProcessResult help = RunProcess(run);
    ASSERT_EQ(help.exit_code, ExitSuccess);
    std::string paragraph = help.out.substr(help.out.find("Exit codes:"));
    // The help text is wrapped, so a code's brief may run over a line end. With line ends turned
    // into spaces it can be searched for as one piece.
    std::replace(paragraph.begin(), paragraph.end(), '\n', ' ');
    std::set<std::string> in_manual;
    // A tag is exactly seven spaces in and is followed by two spaces or the line's end: a line
    // holding only `128 + N` gives "128 + N". A line of text indented deeper has a space where the
    // digit is due, so numbers in it are not taken for codes.
    const std::regex tag("\n {7}([0-9]+(?: \\+ N)?)(?: {2}|\n)");  // a tag of the list, its text beside or below
    for (auto match = std::sregex_iterator(exit_status.begin(), exit_status.end(), tag);
         match != std::sregex_iterator(); ++match)
        in_manual.insert((*match)[1]);
    std::set<std::string> in_table;
    for (const ExitCodeDoc& exit : ExitCodeDocs()) {
        in_table.insert(ExitCodeText(exit.code));
        // The space in front keeps a code such as 1 from being found as the last digit of a longer
        // number.
        EXPECT_NE(paragraph.find(" " + ExitCodeText(exit.code) + " " + exit.brief), std::string::npos)
            << ExitCodeText(exit.code);
    }
    // Comparing the sets works both ways: a code the manual lacks fails, and so does one the
    // manual has and the table does not.
    EXPECT_EQ(in_manual, in_table);
}

TEST(Docs, TheDisplayKeysDocNamesEveryDisplay)
{
    // The test relies on `display` being the first key of the table; the next line stops it if the
    // table is reordered.
    const DriverKey* display = DriverKeysBegin();
    ASSERT_STREQ(display->name, "display");
    // Two spaces before the name and one after it match an entry of the doc's list, not a name
    // within a sentence.
    for (const DisplayRow* row = DisplaysBegin(); row != DisplaysEnd(); ++row)
        EXPECT_NE(std::string(display->doc).find(std::string("  ") + row->name + " "), std::string::npos) << row->name;
}

// The `key = value` lines of a driver file's text, in order.
std::vector<std::pair<std::string, std::string>> Settings(const std::string& text, const std::string& indent = "")
{
    std::vector<std::pair<std::string, std::string>> settings;
    // The value ends at a space, a `#` or the line's end, so `aspect = crt  # note` gives "aspect"
    // and "crt". Exactly one space is wanted on each side of the `=`; a line spaced otherwise is
    // not returned, and its key then counts as missing in the tests below.
    const std::regex line("(?:^|\n)" + indent + "([a-z_]+) = ([^ #\n]+)");
    for (std::sregex_iterator it(text.begin(), text.end(), line, std::regex_constants::match_default), end; it != end;
         ++it)
        settings.emplace_back((*it)[1].str(), (*it)[2].str());
    return settings;
}

// The table's row for a name, or null if there is none; callers assert on that before they use the
// row.
const DriverKey* Key(const std::string& name)
{
    for (const DriverKey* key = DriverKeysBegin(); key != DriverKeysEnd(); ++key)
        if (name == key->name)
            return key;
    return nullptr;
}

TEST(Docs, ThePagesDriverFileHasTheKeysOfThePageAtTheirDefaults)
{
    const std::string page = Source("web/shell.html");
    const size_t start = page.find("<script type=\"text/plain\" id=\"driver-file\">");
    ASSERT_NE(start, std::string::npos);
    const size_t begin = page.find('>', start) + 1;
    // The text between the end of the opening tag and the closing one, which is what the parser is
    // given below.
    const std::string file = page.substr(begin, page.find("</script>", begin) - begin);
    DriverSettings settings;
    DriverFileProblem problem;
    // The real parser reads it too, which also catches what the pattern in Settings passes over,
    // such as a key set twice.
    EXPECT_TRUE(ParseDriverFile(file, settings, problem)) << problem.line << ": " << problem.what;
    std::set<std::string> seen;
    for (const auto& [name, value] : Settings(file)) {
        const DriverKey* key = Key(name);
        ASSERT_NE(key, nullptr) << name;
        EXPECT_TRUE(key->on_page) << name << " is not a key of the page";
        EXPECT_EQ(value, key->default_value) << name;
        seen.insert(name);
    }
    // The other direction: a key marked for the page must have been seen, while the rest are let
    // through.
    for (const DriverKey* key = DriverKeysBegin(); key != DriverKeysEnd(); ++key)
        EXPECT_TRUE(!key->on_page || seen.count(key->name) == 1) << key->name << " is missing from the page's file";
}

TEST(Docs, TheReadmesSketchOfTheDriverFileHasEveryKeyAtItsDefault)
{
    const std::string readme = Source("README.md");
    const size_t section = readme.find("## The driver file");
    ASSERT_NE(section, std::string::npos);
    // Up to the next heading of the same level. If there is none, the count is larger than what is
    // left, and substr stops at the end of the text.
    const std::string sketch = readme.substr(section, readme.find("\n## ", section + 1) - section);
    std::set<std::string> seen;
    // The sketch is an indented Markdown block, so its lines start four spaces in.
    for (const auto& [name, value] : Settings(sketch, "    ")) {
        const DriverKey* key = Key(name);
        ASSERT_NE(key, nullptr) << name;
        EXPECT_EQ(value, key->default_value) << name;
        seen.insert(name);
    }
    // An older name, one with same_as set, may be left out.
    for (const DriverKey* key = DriverKeysBegin(); key != DriverKeysEnd(); ++key)
        EXPECT_TRUE(key->same_as != nullptr || seen.count(key->name) == 1)
            << key->name << " is missing from the README";
}

}  // namespace
