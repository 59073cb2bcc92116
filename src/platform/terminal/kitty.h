// Kitty's graphics protocol: what the session needs of it outside the encoder.
#pragma once

#include <string>

// Makes a one-pixel shared memory object and returns the question whether the terminal reads
// pictures through shared memory (only one on the same machine can); empty if none can be made.
std::string KittySharedQuestion();
// Removes that object, whether the terminal did or not.
void EndKittySharedQuestion();

// Whether kitty still owes answers to pictures sent (through files): they come after the
// program has given the terminal back unless it waits for them.
bool KittyAnswersOwed();

// Base64, as kitty's payloads are written.
void AppendBase64(const unsigned char* bytes, size_t size, std::string& out);
