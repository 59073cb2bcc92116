// What a terminal can show, learnt from its answers to questions at the start: its version
// (XTVERSION), kitty's graphics query, its size in pixels (CSI 14 t, CSI 16 t), and last the
// primary device attributes (DA1), which every terminal answers, so the batch is over when they
// come. Only a terminal whose DA1 claims sixel (and that is not kitty) is asked a second batch,
// the sixel geometry and colour registers (XTSMGRAPHICS) and DA1 again: kitty logs those as
// errors.
#pragma once

#include "platform/settings/settings.h"

#include <string>

// At most this long for the answers, in seconds; what has not come by then is no answer.
constexpr double AnswerWait = 0.250;

// A size or count in an answer is at most this; larger ones are taken as this.
constexpr int MostAnsweredSize = 65535;

// The image id kitty's query is asked about, and the one asked about a transfer through
// shared memory.
constexpr int KittyQueryId = 31, KittySharedQueryId = 32;

struct TerminalAnswers {
    std::string version;                    // XTVERSION's text, such as "kitty(0.26.5)"
    bool kitty = false;                     // the graphics query came back OK
    bool kitty_shared = false;              // and so did the one through shared memory
    bool primary = false;                   // DA1 came: every answer asked for is in
    bool sixel = false;                     // DA1 has attribute 4
    int colour_registers = 0;               // XTSMGRAPHICS; 0: unknown
    int sixel_width = 0, sixel_height = 0;  // the largest sixel picture; 0: unknown
    int width = 0, height = 0;              // the text area in pixels (CSI 14 t); 0: unknown
    int cell_width = 0, cell_height = 0;    // a cell in pixels (CSI 16 t); 0: unknown
};

// The questions, in one write. `kitty_shared_query` is the query of a transfer through shared
// memory (kitty.h), or empty.
std::string TerminalQuestions(const std::string& kitty_shared_query);

// The second batch, for a terminal that claims sixel.
std::string SixelQuestions();
bool WorthAskingAboutSixel(const TerminalAnswers& answers, TerminalSetting setting);

// Takes the answers out of `bytes`, read so far, into `answers`, and appends everything else
// (keys typed meanwhile) to `keys`. The start of an answer not complete yet stays in `bytes`,
// unless `last`: then it goes to `keys` too. Returns how many answers it took.
int TakeAnswers(std::string& bytes, TerminalAnswers& answers, std::string& keys, bool last);

enum class TerminalProtocol { Braille, Kitty, Sixel };

// tmux and screen do not pass the graphics protocols through; `term`, `tmux` and `sty` are the
// environment's TERM, TMUX and STY (null: not set).
bool InsideMultiplexer(const char* term, const char* tmux, const char* sty);

// Whether to ask at all: not where braille is the answer anyway.
bool WorthAsking(TerminalSetting setting, bool inside_multiplexer);

// Kitty before sixel before braille, unless the setting forces one.
TerminalProtocol ChooseProtocol(const TerminalAnswers& answers, TerminalSetting setting, bool inside_multiplexer);

const char* ProtocolName(TerminalProtocol protocol);

// Whether the terminal is kitty 0.20 or later by its version, which edits an image's frame in
// place (a=f), so that a picture may be sent as the rectangle that changed.
bool KittyEditsFrames(const std::string& version);
