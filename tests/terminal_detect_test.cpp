// The terminal's answers to the questions asked at the start, read as they come: whole, a
// byte at a time, mixed with keys typed meanwhile; and the protocol each set of answers picks.
#include "platform/terminal/detect.h"

#include <gtest/gtest.h>

namespace {

// One stream of terminal input, with the keys and the protocol that must come out of it however it
// is cut up.
struct AnswerCase {
    const char* name;
    std::string bytes;
    std::string keys;  // what is left for the key decoder
    TerminalProtocol chosen;
};

// The id tells the two kitty answers apart: 31 stands for kitty graphics at all, 32 for pictures
// through shared memory.
const std::string KittyOk = "\x1b_Gi=31;OK\x1b\\";
const std::string KittySharedOk = "\x1b_Gi=32;OK\x1b\\";
const std::string KittyError = "\x1b_Gi=31;EINVAL:unknown action\x1b\\";
const std::string Version = "\x1bP>|XTerm(379)\x1b\\";
// The longest string answers taken (1,025 bytes with ESC \, 1,024 with BEL), and one too long.
const std::string LongestDcs = "\x1bP" + std::string(1021, 'x') + "\x1b\\";
const std::string LongestApc = "\x1b_" + std::string(1021, 'x') + "\a";
// With 1,022 bytes inside, the ESC of the ending is byte 1,025 and its backslash byte 1,026, so
// the whole string is handed on as keys.
const std::string TooLongDcs = "\x1bP" + std::string(1022, 'x') + "\x1b\\";
// The first number is the terminal's class and the rest are its attributes; sixel is claimed by a
// 4 among the attributes, so "?4c" alone does not count.
const std::string Primary = "\x1b[?65;1;9c", PrimaryWithSixel = "\x1b[?63;1;2;4;6;9;15;16;22;28c";

TEST(TerminalAnswers, EachSetOfAnswersPicksItsProtocol)
{
    const AnswerCase cases[] = {
        {"no answer", "", "", TerminalProtocol::Braille},
        {"DA1 only", Primary, "", TerminalProtocol::Braille},
        {"DA1 with 4", Version + "\x1b[?1;0;1024S\x1b[?2;0;1000;1000S" + PrimaryWithSixel, "", TerminalProtocol::Sixel},
        {"a VT100's DA1", "\x1b[?1;2c", "", TerminalProtocol::Braille},
        {"class 4 is not attribute 4", "\x1b[?4c", "", TerminalProtocol::Braille},
        {"kitty OK", KittyOk + "\x1b[4;700;1000t" + Primary, "", TerminalProtocol::Kitty},
        {"kitty OK and sixel", KittyOk + PrimaryWithSixel, "", TerminalProtocol::Kitty},
        {"kitty error", KittyError + Primary, "", TerminalProtocol::Braille},
        {"kitty error and sixel", KittyError + PrimaryWithSixel, "", TerminalProtocol::Sixel},
        {"keys among the answers", "a" + KittyOk + "\x1b[A" + Primary + "q", "a\x1b[Aq", TerminalProtocol::Kitty},
        {"a lone Escape before the answers", "\x1b" + KittyOk + Primary, "\x1b", TerminalProtocol::Kitty},
        {"an answer cut off at the end", Primary + "\x1b_Gi=31;O", "\x1b_Gi=31;O", TerminalProtocol::Braille},
        {"the longest answer, its ESC \\ split by the limit", LongestDcs + "\x1b[6;20;10t" + Primary, "",
         TerminalProtocol::Braille},
        {"the longest answer ended by BEL", LongestApc + KittyOk + Primary, "", TerminalProtocol::Kitty},
        {"one byte longer than any answer", TooLongDcs + KittyOk + Primary, TooLongDcs, TerminalProtocol::Kitty},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole, and a byte at a time: the same answers either way.
        for (size_t piece : {c.bytes.size() + 1, size_t{1}}) {
            // Fresh for each pass, so that nothing read from the whole stream can help the pass
            // that goes byte by byte.
            TerminalAnswers answers;
            std::string pending, keys;
            for (size_t at = 0; at < c.bytes.size(); at += piece) {
                pending += c.bytes.substr(at, piece);
                // False says that more may come: an unfinished answer stays in pending and is
                // completed by the next piece, while answers and keys gather over the calls.
                TakeAnswers(pending, answers, keys, false);
            }
            // True ends the input: what is still unfinished, such as "\x1b_Gi=31;O", goes to the
            // keys and pending is left empty. For the case without bytes this is the only call.
            TakeAnswers(pending, answers, keys, true);
            EXPECT_EQ(keys, c.keys);
            EXPECT_TRUE(pending.empty());
            EXPECT_EQ(ChooseProtocol(answers, TerminalSetting::Auto, false), c.chosen) << piece;
        }
    }
}

TEST(TerminalAnswers, SizesAndSharedMemoryAreRead)
{
    TerminalAnswers answers;
    // The order of the numbers differs: the sixel answer gives width before height (1000;800), the
    // window and cell answers height before width (700;1000 and 20;10).
    std::string bytes = KittyOk + KittySharedOk + "\x1b[?2;0;1000;800S\x1b[?1;0;256S\x1b[4;700;1000t\x1b[6;20;10t" +
                        Version + Primary,
                keys;
    TakeAnswers(bytes, answers, keys, true);
    EXPECT_TRUE(answers.kitty_shared);
    EXPECT_EQ(answers.sixel_width, 1000);
    EXPECT_EQ(answers.sixel_height, 800);
    EXPECT_EQ(answers.colour_registers, 256);
    EXPECT_EQ(answers.width, 1000);
    EXPECT_EQ(answers.height, 700);
    EXPECT_EQ(answers.cell_width, 10);
    EXPECT_EQ(answers.cell_height, 20);
    EXPECT_EQ(answers.version, "XTerm(379)");
    EXPECT_TRUE(answers.primary);

    // A failed XTSMGRAPHICS (status 3) says nothing.
    TerminalAnswers failed;
    // The string is filled anew because the call before consumed it; the width must keep its
    // starting value of 0.
    bytes = "\x1b[?2;3;0S" + Primary;
    TakeAnswers(bytes, failed, keys, true);
    EXPECT_EQ(failed.sixel_width, 0);
}

// Only kitty from 0.20 on edits an image's frame in place; the rest get whole pictures.
TEST(TerminalAnswers, KittyFromItsVersionEditsFrames)
{
    // The major number decides before the minor: 1.0 passes although its minor is below 20. A name
    // without a number fails, and so does another terminal's name, however large its number.
    const struct {
        const char* version;
        bool edits;
    } cases[] = {
        {"kitty(0.26.5)", true}, {"kitty(0.20.0)", true},  {"kitty(1.0)", true}, {"kitty(0.19.3)", false},
        {"kitty()", false},      {"WezTerm 20240203", false}, {"XTerm(379)", false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KittyEditsFrames(c.version), c.edits) << c.version;
}

TEST(TerminalAnswers, MultiplexersGetBrailleUnlessForced)
{
    TerminalAnswers kitty;
    // The best answers a terminal can give here, so that a braille result below comes from the
    // multiplexer and not from a missing answer.
    kitty.kitty = kitty.primary = true;
    struct Case {
        // Values as the environment would give them: null for a variable that is not set, and an
        // empty TMUX or STY counts the same.
        const char *term, *tmux, *sty;
        bool inside;
    };
    const Case cases[] = {{"xterm-kitty", nullptr, nullptr, false},
                          {"tmux-256color", nullptr, nullptr, true},
                          {"screen.xterm-256color", nullptr, nullptr, true},
                          {"xterm", "/tmp/tmux-0/default,1,0", nullptr, true},
                          {"xterm", nullptr, "1234.pts-0.host", true},
                          {nullptr, nullptr, nullptr, false},
                          {"xterm", "", "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term ? c.term : "(no TERM)");
        const bool inside = InsideMultiplexer(c.term, c.tmux, c.sty);
        EXPECT_EQ(inside, c.inside);
        // Under Auto the questions are put only outside a multiplexer, as inside one the choice is
        // braille whatever the answers.
        EXPECT_EQ(WorthAsking(TerminalSetting::Auto, inside), !c.inside);
        EXPECT_EQ(ChooseProtocol(kitty, TerminalSetting::Auto, inside),
                  c.inside ? TerminalProtocol::Braille : TerminalProtocol::Kitty);
    }
    // A forced protocol needs no answers and holds inside a multiplexer too; forced braille
    // likewise wins over a kitty that answered OK.
    const TerminalAnswers none;
    EXPECT_EQ(ChooseProtocol(none, TerminalSetting::Kitty, true), TerminalProtocol::Kitty);
    EXPECT_EQ(ChooseProtocol(none, TerminalSetting::Sixel, true), TerminalProtocol::Sixel);
    EXPECT_EQ(ChooseProtocol(kitty, TerminalSetting::Braille, false), TerminalProtocol::Braille);
    // Forced braille leaves nothing to ask, even outside a multiplexer, while forced sixel still
    // asks inside one.
    EXPECT_FALSE(WorthAsking(TerminalSetting::Braille, false));
    EXPECT_TRUE(WorthAsking(TerminalSetting::Sixel, true));
}

}  // namespace
