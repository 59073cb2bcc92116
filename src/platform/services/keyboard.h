// The console keyboard services.
#pragma once

// True while a character waits, the second character of a two-character key included.
// Never waits and never consumes.
bool KeyPressed();

// Waits for a character and consumes it. A key without a character gives 0, then its scan
// code at the next call. A pending Ctrl+Break ends the program here ("^C", exit code 255).
unsigned char ReadKey();
