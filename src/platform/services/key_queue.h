// The key queue between the backends and ReadKey: the backends and the break watch fill it,
// the keyboard services empty it.
#pragma once

void QueueKey(unsigned char character);
void QueueTwoCharacterKey(unsigned char scan_code);  // 0, then the scan code
// Typed text, UTF-8: ASCII as it is, other characters in code page 437, the rest dropped.
void QueueText(const char* utf8);
void QueueBreak();
void ClearKeyQueue();
// Whether Escape or a break waits in the queue (they end a pause).
bool EndingKeyQueued();
