/*
 * Writes the questions put to a terminal, picks its replies out of the input stream and settles on
 * a way to draw from them. TakeAnswers walks the bytes read so far and hands each escape to
 * MatchAnswer, which finds where a reply ends and passes its body to TakeControlAnswer or
 * TakeStringAnswer to be stored in a TerminalAnswers. What is not a recognised reply goes on as
 * typed keys. The Worth... functions decide whether each batch of questions is sent, and
 * ChooseProtocol reads the collected answers last.
 */
#include "platform/terminal/detect.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr char Escape = '\x1b';
// An answer longer than this is not one we asked for: its bytes are passed on as they are.
constexpr size_t LongestAnswer = 1024;

// Splits on semicolons and skips any other character that is not a digit, so "4;600;800" gives 4,
// 600, 800. There is at least one number even for empty text, which lets callers read element 0
// unchecked. Clamping after each digit keeps the next multiplication by ten within an int.
std::vector<int> Numbers(const std::string& text)
{
    std::vector<int> numbers{0};
    for (char c : text) {
        if (c == ';')
            numbers.push_back(0);
        else if (c >= '0' && c <= '9')
            numbers.back() = std::min(numbers.back() * 10 + (c - '0'), MostAnsweredSize);
    }
    return numbers;
}

// A CSI answer: parameters and final byte. Returns false for what is not one of ours.
bool TakeControlAnswer(const std::string& parameters, char final_byte, TerminalAnswers& answers)
{
    const bool is_private = !parameters.empty() && parameters[0] == '?';
    const std::vector<int> numbers = Numbers(is_private ? parameters.substr(1) : parameters);
    if (is_private && final_byte == 'c') {
        answers.primary = true;
        // The first number is not an attribute, so the search starts at the second: "?62;4c" sets
        // sixel through its 4.
        for (size_t i = 1; i < numbers.size(); ++i)
            answers.sixel = answers.sixel || numbers[i] == 4;
        return true;
    }
    if (is_private && final_byte == 'S' && numbers.size() >= 3) {
        // The second number is the status, 0 for success. A refusal stores nothing but still
        // counts as an answer below, so its bytes do not end up among the keys.
        const bool done = numbers[1] == 0;
        if (numbers[0] == 1 && done)
            answers.colour_registers = numbers[2];
        if (numbers[0] == 2 && done && numbers.size() >= 4) {
            answers.sixel_width = numbers[2];
            answers.sixel_height = numbers[3];
        }
        return true;
    }
    // Height comes before width in these replies: "4;600;800" followed by t means a text area 800
    // wide and 600 high. A leading 6 reports one cell in the same order.
    if (!is_private && final_byte == 't' && numbers.size() == 3 && (numbers[0] == 4 || numbers[0] == 6)) {
        (numbers[0] == 4 ? answers.height : answers.cell_height) = numbers[1];
        (numbers[0] == 4 ? answers.width : answers.cell_width) = numbers[2];
        return true;
    }
    return false;
}

// The text of a string answer (DCS or APC), up to its end (ESC \ or BEL).
void TakeStringAnswer(char kind, const std::string& text, TerminalAnswers& answers)
{
    if (kind == 'P' && text.rfind(">|", 0) == 0)
        answers.version = text.substr(2);
    if (kind == '_' && text.rfind("Gi=", 0) == 0) {
        const size_t separator = text.find(';');
        // Without a semicolon the text taken is empty and the id becomes 0, which matches neither
        // query.
        const int id = Numbers(text.substr(3, separator == std::string::npos ? 0 : separator - 3))[0];
        const bool ok = separator != std::string::npos && text.compare(separator + 1, std::string::npos, "OK") == 0;
        if (id == KittyQueryId)
            answers.kitty = ok;
        if (id == KittySharedQueryId)
            answers.kitty_shared = ok;
    }
}

enum class Match { No, Incomplete, Answer };

// Whether bytes[at...] (an escape) is an answer, and if so how long.
Match MatchAnswer(const std::string& bytes, size_t at, size_t& length, TerminalAnswers& answers)
{
    // An escape at the end of the buffer may be a key or the first byte of a reply, so the
    // decision is put off.
    if (at + 1 >= bytes.size())
        return Match::Incomplete;
    const char kind = bytes[at + 1];
    if (kind == 'P' || kind == '_') {
        for (size_t i = at + 2; i < bytes.size() && i - at < LongestAnswer; ++i) {
            const bool bell = bytes[i] == '\a';
            // An escape that is the last byte so far does not end the string yet, since its
            // backslash has to be seen too.
            if (bell || (bytes[i] == Escape && i + 1 < bytes.size() && bytes[i + 1] == '\\')) {
                // The string is consumed even when TakeStringAnswer has no use for it, which keeps
                // it out of the keys.
                TakeStringAnswer(kind, bytes.substr(at + 2, i - at - 2), answers);
                length = i - at + (bell ? 1 : 2);
                return Match::Answer;
            }
        }
        // The longest answer's closing ESC is its LongestAnswer-th byte: its \ may be still to come.
        return bytes.size() - at <= LongestAnswer ? Match::Incomplete : Match::No;
    }
    if (kind != '[')
        return Match::No;
    // Parameter bytes come first, then intermediate bytes, and the byte after them is the final
    // one that names the reply.
    size_t i = at + 2;
    while (i < bytes.size() && bytes[i] >= 0x30 && bytes[i] <= 0x3F)
        ++i;
    while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x2F)
        ++i;
    if (i == bytes.size())
        return i - at < LongestAnswer ? Match::Incomplete : Match::No;
    // A key's sequence such as ESC [ A has this form too. It is refused here and so reaches the
    // key decoder.
    if (!TakeControlAnswer(bytes.substr(at + 2, i - at - 2), bytes[i], answers))
        return Match::No;
    length = i - at + 1;
    return Match::Answer;
}

}  // namespace

std::string TerminalQuestions(const std::string& kitty_shared_query)
{
    // The four base64 digits carry three bytes, the one 24-bit pixel that s=1,v=1,f=24 announce.
    return "\x1b[>0q"  // XTVERSION
           "\x1b_Gi=" +
           std::to_string(KittyQueryId) + ",s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\" +  // kitty
           kitty_shared_query +
           "\x1b[14t"      // the text area in pixels
           "\x1b[16t"      // a cell in pixels
           "\x1b[c";       // DA1, which every terminal answers
}

// DA1 closes this batch too, but `primary` is only ever set here, never cleared, so it stays true
// from the first batch unless the caller resets it.
std::string SixelQuestions()
{
    return "\x1b[?2;1;0S"  // XTSMGRAPHICS: the largest sixel picture
           "\x1b[?1;1;0S"  // and the colour registers
           "\x1b[c";
}

// Under Auto a terminal that answered kitty's query will be drawn to that way, so its sixel limits
// are not needed. A forced Sixel setting asks even there.
bool WorthAskingAboutSixel(const TerminalAnswers& answers, TerminalSetting setting)
{
    return answers.primary && answers.sixel && !(answers.kitty && setting == TerminalSetting::Auto) &&
           setting != TerminalSetting::Kitty;
}

// With "a", ESC [ ? 6 2 ; 4 c and "b" in `bytes`, `keys` gains "ab", one answer is counted and
// `bytes` ends up empty.
int TakeAnswers(std::string& bytes, TerminalAnswers& answers, std::string& keys, bool last)
{
    int taken = 0;
    size_t at = 0;
    while (at < bytes.size()) {
        if (bytes[at] != Escape) {
            keys += bytes[at++];
            continue;
        }
        size_t length = 0;
        const Match match = MatchAnswer(bytes, at, length, answers);
        // Stopping here leaves `at` on the escape, so the erase below keeps the unfinished reply
        // for the next call to complete.
        if (match == Match::Incomplete && !last)
            break;
        if (match == Match::Answer) {
            at += length;
            ++taken;
        } else {
            keys += bytes[at++];  // a key's escape: the key decoder takes the rest
        }
    }
    bytes.erase(0, at);
    return taken;
}

bool InsideMultiplexer(const char* term, const char* tmux, const char* sty)
{
    // The lambda reads `term` without a check, so it may be called only after the null test below.
    const auto starts = [term](const char* prefix) { return std::strncmp(term, prefix, std::strlen(prefix)) == 0; };
    return (tmux != nullptr && *tmux != '\0') || (sty != nullptr && *sty != '\0') ||
           (term != nullptr && (starts("screen") || starts("tmux")));
}

bool WorthAsking(TerminalSetting setting, bool inside_multiplexer)
{
    return setting == TerminalSetting::Kitty || setting == TerminalSetting::Sixel ||
           (setting == TerminalSetting::Auto && !inside_multiplexer);
}

// A forced setting wins whatever the terminal answered. Under Auto the multiplexer is tested
// before the answers, so a reply that came through one does not count.
TerminalProtocol ChooseProtocol(const TerminalAnswers& answers, TerminalSetting setting, bool inside_multiplexer)
{
    switch (setting) {
    case TerminalSetting::Kitty:
        return TerminalProtocol::Kitty;
    case TerminalSetting::Sixel:
        return TerminalProtocol::Sixel;
    case TerminalSetting::Braille:
        return TerminalProtocol::Braille;
    case TerminalSetting::Auto:
        break;
    }
    if (inside_multiplexer)
        return TerminalProtocol::Braille;
    if (answers.kitty)
        return TerminalProtocol::Kitty;
    if (answers.sixel)
        return TerminalProtocol::Sixel;
    return TerminalProtocol::Braille;
}

const char* ProtocolName(TerminalProtocol protocol)
{
    switch (protocol) {
    case TerminalProtocol::Kitty:
        return "kitty";
    case TerminalProtocol::Sixel:
        return "sixel";
    case TerminalProtocol::Braille:
        break;
    }
    return "braille";
}

bool KittyEditsFrames(const std::string& version)
{
    int major = 0, minor = 0;
    // Both numbers must be read, so an empty version or another terminal's name gives false.
    // "kitty(0.26.5)" gives 0 and 26 and passes, "kitty(0.19.3)" does not.
    if (std::sscanf(version.c_str(), "kitty(%d.%d", &major, &minor) != 2)
        return false;
    return major > 0 || minor >= 20;
}
