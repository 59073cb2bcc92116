// The keys the program takes for itself in the running demo (the Controls, listed below):
// Ctrl+F5 saves a screenshot, Ctrl+F7 starts and stops a recording, Alt+Pause (or Ctrl+F6,
// for keyboards without Pause) pauses and resumes, F1 shows the help. The backends hand them
// here instead of to the key queue, so the demo never sees them; the services act on them once
// the next page is on screen (the help at once).
#pragma once

#include "platform/settings/driver_file.h"

#include <cstdint>
#include <string>
#include <vector>

enum class DemoControl { Screenshot, Recording, Pause, Help };

void RequestDemoControl(DemoControl control);

// For the backends that read the PC keyboard's characters: when the scan code after a 0 is
// Ctrl+F5, Ctrl+F6, Ctrl+F7 or F1, requests its control and returns true.
bool TakeDemoControlKey(uint8_t scan_code);

// Any key for the demo hides the help (the key queue calls it); the program's own keys do not.
void HideDemoHelp();

// What the display shows over the picture, never in the pages, screenshots or recordings: the
// help, and (below) the paused marker, the recording mark and the controls' notices.
bool DemoHelpShown();

// Where a control works.
enum ControlPlace : unsigned { InWindow = 1, InTerminal = 2, OnPage = 4, Everywhere = 7 };

// One row of the Controls: the one list of the program's keys, from which --help, the help
// overlay, the manual's CONTROLS and the README's table are written.
struct ControlKey {
    const char* keys;  // "Ctrl+F5"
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
