// The keys the program takes for itself in the running demo (the Controls, listed below):
// Ctrl+F5 saves a screenshot, Ctrl+F7 starts and stops a recording, Alt+Pause (or Ctrl+F6,
// for keyboards without Pause) pauses and resumes, F1 shows the help. The backends hand them
// here instead of to the key queue, so the demo never sees them; the services act on them once
// the next page is on screen (the help at once).
#pragma once

#include "platform/presentation/pc_keys.h"
#include "platform/settings/settings.h"

#include <cstdint>
#include <string>
#include <vector>

enum class DemoControl { Screenshot, Recording, Pause, Help };

void RequestDemoControl(DemoControl control);

// For the backends that read the PC keyboard's characters: when the scan code after a 0 is
// that of a function key of the Controls for one of the program's own controls, requests it
// and returns true.
bool TakeDemoControlKey(uint8_t scan_code);

// Any key for the demo hides the help (the key queue calls it); the program's own keys do not.
void HideDemoHelp();

// What the display shows over the picture, never in the pages, screenshots or recordings: the
// help, and (below) the paused marker, the recording mark and the controls' notices.
bool DemoHelpShown();

// Where a control works.
enum ControlPlace : unsigned { InWindow = 1, InTerminal = 2, OnPage = 4, Everywhere = 7 };

// What a key of the Controls does: one of the program's own controls, or the demo's Escape,
// full screen or the break, which the displays do themselves.
enum class ControlAction { Screenshot, Recording, Pause, Help, Escape, FullScreen, Break };

enum ControlModifier : unsigned { NoModifier = 0, CtrlHeld = 1, AltHeld = 2 };

// The key a row is bound to: a function key, one of the keys that follow, or a character.
enum class ControlKeyKind { Function, Escape, Enter, Pause, Character };

struct ControlBinding {
    ControlKeyKind kind;
    NamedKey function = NamedKey::F1;  // for Function
    char character = 0;                // for Character
    unsigned modifiers = NoModifier;   // ControlModifier bits that must be held
    unsigned ignored = NoModifier;     // bits that may be held too, without changing the key
};

// One row of the Controls: the one list of the program's keys, from which the backends take
// them, and --help, the help overlay, the manual's CONTROLS and the README's table are written.
struct ControlKey {
    const char* keys;  // "Ctrl+F5"
    ControlBinding binding;
    ControlAction action;
    unsigned places;   // ControlPlace bits
    const char* brief; // a few words, for the help overlay and --help
    const char* doc;   // for the manual and the README; `code` between backquotes
};
const ControlKey* ControlKeysBegin();
const ControlKey* ControlKeysEnd();

// The places a control works in, by name: "window, terminal"; empty for Everywhere.
std::string ControlPlaceNames(unsigned places);

// The help overlay's lines: "F1      this help" and so on, for the controls of `place`.
std::vector<std::string> DemoHelpLines(ControlPlace place);

// "spincloud — seed 1a2b3c4d — F1 help — Esc quits", with "paused" and "recording" while they last.
std::string DemoTitle();

// True while the demo is paused: a page shown then is the one already on screen, again.
bool DemoPaused();

// True while a recording is under way (Ctrl+F7), for the mark over the picture.
bool DemoRecording();

// What the controls said last ("screenshot saved to spincloud-1a2b3c4d-120.png"), for a few
// seconds after; empty then.
std::string DemoNotice();

// The run's seed, the generator's state after Randomize, as 8 hex digits.
std::string DemoSeedText();

// For the graphics services. `hold_messages`: the display draws on the terminal that standard
// error goes to, so the controls' lines wait until it is closed.
// `settings`: how the display shows the page, for captures of what it shows (capture = shown).
void StartDemoControls(uint32_t seed, bool hold_messages, const DriverSettings& settings = {});
// A window shows its picture on a surface of this size now (capture = shown saves it so).
void ShowingPictureAt(int width, int height);
// `page` is on screen now: records it, and acts on the controls asked for; while paused, stays
// here, the display's clock held, until resumed, Escape or a break.
void AfterPageShown(const uint8_t* page);
// The display has closed: finishes a recording under way and writes the lines held back.
void EndDemoControls();

// The row, among those that work in one of `places`, bound to this key held with `modifiers`
// (`function` for a function key, `character` for a character); nullptr when none.
const ControlKey* BoundControl(ControlKeyKind kind, NamedKey function, char character, unsigned modifiers,
                               unsigned places);

// The program's own control of an action; false for Escape, full screen and the break.
bool IsDemoControl(ControlAction action, DemoControl& control);
