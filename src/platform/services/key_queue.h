// The key queue between the backends and ReadKey: the backends and the break watch fill it,
// the keyboard services empty it.
#pragma once

#include <cstddef>

// The most characters that wait; beyond it the oldest are dropped (a break never is). A drain
// reads them all in one frame, so this bounds a frame's keys and the memory a flood of input
// can take, and a key typed after a flood is still read.
constexpr size_t KeyQueueLimit = 4096;

void QueueKey(unsigned char character);
void QueueTwoCharacterKey(unsigned char scan_code);  // 0, then the scan code
// Typed text, UTF-8: ASCII as it is, other characters in code page 437, the rest dropped.
void QueueText(const char* utf8);
void QueueBreak();
void ClearKeyQueue();
// A page was shown: the next KeyPressed that finds the queue empty asks the display for keys.
void AllowKeyPoll();
// Whether Escape or a break waits in the queue (they end a pause).
bool EndingKeyQueued();
