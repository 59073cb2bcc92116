// The browser page's canvas (the WebAssembly build); the driver file picks it with `display = canvas`.
#pragma once

#include "platform/backend.h"

extern const DisplayBackend CanvasBackend;

#include <string>

// The files the page holds (its driver file): the size in bytes of `name`; false if it has none.
bool PageFileSize(const char* name, long& size);
std::string ReadPageFile(const char* name);
