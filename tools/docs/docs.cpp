/*
 * Writes documentation from the tables the programs themselves use, so that manual pages, the
 * readme and the driver file follow the code. Small writers each turn one table into roff or
 * Markdown text, and GeneratedPart finds a writer by name. FillManualPage and UpdateMarkdown walk
 * a document line by line and put that text where a marker line names a part. The results are
 * returned as strings; no file is read or written here.
 */
#include "docs/docs.h"

#include "capture/options.h"
#include "platform/settings/command_line.h"
#include "platform/controls/demo_controls.h"
#include "platform/settings/driver_file.h"
#include "platform/recording/recording.h"
#include "platform/services/program_end.h"

#include <sstream>
#include <vector>

namespace {

// A newline at the very end adds no empty line, and empty text gives no lines; empty lines in
// between are kept.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// Text for roff: dashes and backslashes escaped, `code` in bold.
std::string Roff(const std::string& text)
{
    std::string out;
    bool bold = false;
    for (char c : text) {
        // Goes character by character, so the backslashes it adds are not escaped again. A
        // backtick switches between bold and roman: `a-b` becomes \fBa\-b\fR.
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else if (c == '`')
            out += (bold = !bold) ? "\\fB" : "\\fR";
        else
            out += c;
    }
    // roff reads a line that begins with a dot or an apostrophe as a request; \& has no width and
    // prevents that. Only the start of the text is guarded, so text of several lines has to be
    // passed line by line.
    if (!out.empty() && (out[0] == '.' || out[0] == '\''))
        out = "\\&" + out;
    return out;
}

// A doc of the tables in roff: its plain lines as a paragraph, its "  value  what it does"
// lines as a list of the values.
std::string RoffDoc(const std::string& doc)
{
    std::string out;
    bool in_list = false;
    for (const std::string& line : Lines(doc)) {
        // An item has exactly two leading spaces; four or more continue the item before, and count
        // as that only inside a list.
        const bool item = line.size() > 2 && line.compare(0, 2, "  ") == 0 && line[2] != ' ';
        const bool continued = in_list && line.compare(0, 4, "    ") == 0;
        if (item) {
            // For "  crt  the 4:3 picture", end is 5 and text is 7, so the tag is "crt" and the
            // rest its description. A value with nothing after it leaves both at npos and gets an
            // empty description.
            const size_t end = line.find(' ', 2);
            const size_t text = line.find_first_not_of(' ', end);
            out += std::string(in_list ? "" : ".RS\n") + ".TP 10\n.B " + Roff(line.substr(2, end - 2)) + "\n" +
                   Roff(text == std::string::npos ? "" : line.substr(text)) + "\n";
            in_list = true;
        } else if (continued) {
            out += Roff(line.substr(line.find_first_not_of(' '))) + "\n";
        } else {
            // Each .RS opened by a first item needs its .RE, here when a plain line follows the
            // list, and at the return when the doc ends inside it.
            if (in_list)
                out += ".RE\n";
            in_list = false;
            out += Roff(line) + "\n";
        }
    }
    return out + (in_list ? ".RE\n" : "");
}

// Several lines of a doc as one paragraph's text.
std::string Joined(const std::string& doc)
{
    std::string out;
    // Drops each line's indent and puts one space between lines. A line without any visible
    // character has no start for substr, so docs passed here must not contain blank lines.
    for (const std::string& line : Lines(doc))
        out += (out.empty() ? "" : " ") + line.substr(line.find_first_not_of(' '));
    return out;
}

std::string PlacesText(unsigned places)
{
    return places == Everywhere ? "everywhere" : ControlPlaceNames(places);
}

// A key with same_as set is an older name for another key: its entry says the two can't share a
// file and mentions no command line option.
std::string ManDriverKeys()
{
    std::string out;
    for (const DriverKey* key = DriverKeysBegin(); key != DriverKeysEnd(); ++key) {
        out += ".TP\n.B " + Roff(std::string(key->name) + " = " + key->default_value) + "\n";
        if (key->same_as == nullptr)
            out += Roff("Takes " + DriverKeyValues(*key) + "; on the command line --" + key->name + "=value.");
        else
            out += Roff("Takes " + DriverKeyValues(*key) + "; not in the same file as " + key->same_as + ".");
        // The text before has no newline of its own; this one ends it, and .br starts the doc on a
        // new output line.
        out += "\n.br\n" + RoffDoc(key->doc);
    }
    return out;
}

// Name and value are joined without a separator, so a value has to bring its own.
std::string ManOptions()
{
    std::string out;
    for (const OptionDoc& option : CommandLineOptions())
        out += ".TP\n.B " + Roff("--" + option.name + option.value) + "\n" + Roff(option.doc) + ".\n";
    return out;
}

std::string ManControls()
{
    std::string out;
    for (const ControlKey* control = ControlKeysBegin(); control != ControlKeysEnd(); ++control) {
        out += ".TP\n.B " + Roff(control->keys) + "\n" + Roff(control->doc);
        // The full stop comes after the places in parentheses when there are any, so the doc in
        // the table carries none.
        out += control->places == Everywhere ? ".\n" : " " + Roff("(" + PlacesText(control->places) + ").") + "\n";
    }
    return out;
}

std::string ManExitCodes()
{
    std::string out;
    for (const ExitCodeDoc& exit : ExitCodeDocs())
        out += ".TP\n.B " + Roff(ExitCodeText(exit.code)) + "\n" + Roff(exit.doc) + "\n";
    return out;
}

// Writes three shapes: a choice of values with the values in bold, a required option with its
// value in italics, and an optional one in brackets.
std::string CaptureSynopsis()
{
    std::string out = ".B spincloud\\-capture\n";
    for (const CaptureOption& option : CaptureOptionTable()) {
        if (option.value.empty())
            continue;
        const std::string value = option.value;
        if (value.find('|') != std::string::npos) {
            std::string alternation = ".RB " + std::string(option.required ? "" : "[ ") + Roff(option.name) + " \" \"";
            std::string choices = value;
            // The spaces make each value and each bar an argument of its own, which .RB sets
            // alternately in roman and bold: "crt|square" becomes "crt | square". The search
            // resumes 3 characters on, past the inserted text; otherwise it would find the same
            // bar forever.
            for (size_t bar = choices.find('|'); bar != std::string::npos; bar = choices.find('|', bar + 3))
                choices.replace(bar, 1, " | ");
            out += alternation + " " + Roff(choices) + (option.required ? "" : " ]") + "\n";
        } else if (option.required) {
            out += ".B " + Roff(option.name) + "\n.I " + Roff(value) + "\n";
        } else {
            out += ".RB [ " + Roff(option.name) + "\n.IR " + Roff(value) + " ]\n";
        }
    }
    return out + ".br\n.B spincloud\\-capture\n.BR \\-\\-help \" | \" \\-\\-version\n";
}

std::string CaptureOptionsPart()
{
    std::string out;
    for (const CaptureOption& option : CaptureOptionTable()) {
        if (option.value.empty())
            out += ".TP\n.B " + Roff(option.name) + "\n";
        else
            out += ".TP\n.BI \"" + Roff(std::string(option.name) + " ") + "\" " + Roff(option.value) + "\n";
        std::string doc = Joined(option.doc);
        // The table's docs begin in lower case and have no full stop; both are mended here for the
        // manual. The doc must not be empty, as its first and last characters are read.
        doc[0] = static_cast<char>(doc[0] >= 'a' && doc[0] <= 'z' ? doc[0] - 'a' + 'A' : doc[0]);
        // A doc that ends in a colon leads into a list, as --out's does with the formats, so it
        // gets no full stop.
        out += Roff(doc + (doc.back() == ':' ? "" : ".")) + "\n";
        if (std::string(option.name) != "--out")
            continue;
        out += ".RS\n";
        for (const RecordingFormat& format : RecordingFormats())
            out += ".TP 8\n.B " + Roff(format.extension) + "\n" + Roff(Joined(format.holds)) + ".\n";
        out += ".RE\n";
    }
    return out;
}

// An unescaped bar would end the table cell. In "a|b" the bar at 1 moves to 2 behind its
// backslash, and the search goes on from 3, so it is not escaped twice.
std::string MarkdownCell(std::string text)
{
    for (size_t bar = text.find('|'); bar != std::string::npos; bar = text.find('|', bar + 2))
        text.replace(bar, 1, "\\|");
    return text;
}

std::string ReadmeControls()
{
    std::string out = "| key | where | what it does |\n|---|---|---|\n";
    for (const ControlKey* control = ControlKeysBegin(); control != ControlKeysEnd(); ++control)
        out += "| " + MarkdownCell(control->keys) + " | " + PlacesText(control->places) + " | " +
               MarkdownCell(control->doc) + " |\n";
    return out;
}

std::string ReadmeOptions()
{
    std::string out = "| option | what it does |\n|---|---|\n";
    for (const OptionDoc& option : CommandLineOptions())
        out += "| `--" + option.name + option.value + "` | " + MarkdownCell(option.doc) + " |\n";
    return out;
}

}  // namespace

// Docs become comment lines while the settings stay active at their defaults, so the file as
// shipped spells out what a missing line would mean.
std::string ShippedDriverFile()
{
    std::string text = std::string(DriverFileHeader) +
                       "\n"
                       "# Display settings for spincloud, read when the program opens its display.\n"
                       "# Each setting is a line \"key = value\"; '#' starts a comment. Every key is shown at its\n"
                       "# default: change a value, or remove the line to keep the default. Each key is also an\n"
                       "# option of the command line (spincloud --scale=2), which overrides its line here.\n"
                       "#\n"
                       "# spincloud reads the first of these that exists: bgi/EGAVGA.BGI, EGAVGA.BGI (both in the\n"
                       "# folder it is started in), $XDG_CONFIG_HOME/spincloud/EGAVGA.BGI (~/.config/spincloud/\n"
                       "# without XDG_CONFIG_HOME), and the one installed with the program (share/spincloud/).\n"
                       "# To change the settings of an installed program, copy this file to ~/.config/spincloud/.\n";
    for (const DriverKey* key = DriverKeysBegin(); key != DriverKeysEnd(); ++key) {
        if (key->same_as != nullptr)
            continue;  // older names are read, not offered
        text += "\n";
        for (const std::string& line : Lines(key->doc))
            text += "# " + line + "\n";
        text += std::string(key->name) + " = " + key->default_value + "\n";
    }
    return text;
}

// The names are what the marker lines in the documents use, so renaming one means changing those
// too. An unknown name returns false and leaves text untouched.
bool GeneratedPart(const std::string& name, std::string& text)
{
    const struct {
        const char* name;
        std::string (*write)();
    } parts[] = {
        {"driver-keys", ManDriverKeys},
        {"options", ManOptions},
        {"controls", ManControls},
        {"exit-codes", ManExitCodes},
        {"capture-synopsis", CaptureSynopsis},
        {"capture-options", CaptureOptionsPart},
        {"readme-controls", ReadmeControls},
        {"readme-options", ReadmeOptions},
    };
    for (const auto& part : parts) {
        if (name == part.name) {
            text = part.write();
            return true;
        }
    }
    return false;
}

// The marker line itself is replaced by its part, so the result can't be filled again: the page
// with the markers has to be kept as the source. After a failure, filled holds the lines up to the
// bad marker.
bool FillManualPage(const std::string& page, std::string& filled, std::string& error)
{
    const std::string marker = ".\\\" generated: ";
    filled.clear();
    for (const std::string& line : Lines(page)) {
        if (line.rfind(marker, 0) != 0) {
            filled += line + "\n";
            continue;
        }
        std::string part;
        if (!GeneratedPart(line.substr(marker.size()), part)) {
            error = "no part named '" + line.substr(marker.size()) + "'";
            return false;
        }
        filled += part;
    }
    return true;
}

// Unlike the manual page, the text keeps its begin and end lines and only what lies between them
// is replaced, so it can be run again on its own output.
bool UpdateMarkdown(const std::string& text, std::string& updated, std::string& error)
{
    const std::string begin = "<!-- generated: ", end = "<!-- end of generated -->";
    updated.clear();
    bool skipping = false;
    for (const std::string& line : Lines(text)) {
        if (skipping) {
            // Old generated lines are dropped up to a line that equals the end marker exactly;
            // that line then falls through and is copied.
            if (line != end)
                continue;
            skipping = false;
        }
        updated += line + "\n";
        // The 4 is the length of " -->". "<!-- generated: readme-options -->" has 34 characters,
        // and 34 - 16 - 4 leaves the 14 of "readme-options".
        if (line.rfind(begin, 0) == 0 && line.size() > begin.size() + 4) {
            const std::string name = line.substr(begin.size(), line.size() - begin.size() - 4);
            std::string part;
            if (!GeneratedPart(name, part)) {
                error = "no part named '" + name + "'";
                return false;
            }
            updated += part;
            skipping = true;
        }
    }
    // Without an end line everything after the begin line has been skipped, so this is an error;
    // otherwise the rest of the document would be lost.
    if (skipping) {
        error = "a generated part has no end line";
        return false;
    }
    return true;
}
