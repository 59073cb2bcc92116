// The keys the program takes for itself in the running demo, in the window and the terminal:
// Ctrl+F5 saves a screenshot, Ctrl+F7 starts and stops a recording, Alt+Pause (or Ctrl+F6,
// for keyboards without Pause) pauses and resumes. The backends hand them here instead of to
// the key queue, so the demo never sees them; the services act on them once the next page is
// on screen.
#pragma once

#include <cstdint>
#include <string>

enum class DemoControl { Screenshot, Recording, Pause };

void RequestDemoControl(DemoControl control);

// For the backends that read the PC keyboard's characters: when the scan code after a 0 is
// Ctrl+F5, Ctrl+F6 or Ctrl+F7, requests its control and returns true.
bool TakeDemoControlKey(uint8_t scan_code);

// "spincloud — seed 1a2b3c4d — Esc quits", with "paused" and "recording" while they last.
std::string DemoTitle();

// True while the demo is paused: a page shown then is the one already on screen, again.
bool DemoPaused();

// The run's seed, the generator's state after Randomize, as 8 hex digits.
std::string DemoSeedText();

// For the graphics services. `hold_messages`: the display draws on the terminal that standard
// error goes to, so the controls' lines wait until it is closed.
void StartDemoControls(uint32_t seed, bool hold_messages);
// `page` is on screen now: records it, and acts on the controls asked for; while paused, stays
// here, the display's clock held, until resumed, Escape or a break.
void AfterPageShown(const uint8_t* page);
// The display has closed: finishes a recording under way and writes the lines held back.
void EndDemoControls();
