// The browser page's canvas (the WebAssembly build); the driver file picks it with `display = canvas`.
#pragma once

#include "platform/display_backend.h"

extern const DisplayBackend CanvasBackend;

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The page's Ctrl+F5 and Ctrl+F7 (demo_controls.h): files the browser downloads, encoded in the
// page, with the pixels the capture tool writes for that seed and frame.
//
// A PNG of `page`: the 4:3 picture, 640x480, in the 16-colour palette, with these text chunks
// ("Seed" and its value, ...), downloaded as `name`.
void CanvasDownloadScreenshot(const uint8_t* page, const std::string& name,
                              const std::vector<std::pair<std::string, std::string>>& text);
// An animated PNG of the pages given from now on, each shown for one refresh of the VGA, as the
// capture tool's .apng has them; downloaded as `name` when finished.
void CanvasStartRecording(const std::string& name);
void CanvasRecordPage(const uint8_t* page);
void CanvasFinishRecording();
