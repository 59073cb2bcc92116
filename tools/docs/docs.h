// The documents written from the program's tables, so that the manual, the README and the
// shipped driver file say what the code does: the driver file's keys (driver_file.h), the
// demo's options (command_line.h), the Controls (demo_controls.h), the capture tool's options
// (capture/options.h) and the recording formats (recording/recording.h).
//
// spincloud-docs (main.cpp) writes them: the build fills the manual pages' marked lines, and
// `make docs` rewrites bgi/EGAVGA.BGI and the README's marked sections; a test compares the
// committed files with these texts.
#pragma once

#include <string>

// The shipped driver file, bgi/EGAVGA.BGI: every key at its default, its doc above it.
std::string ShippedDriverFile();

// A part of a document by its name: the manual's "driver-keys", "options", "controls",
// "exit-codes", "capture-synopsis", "capture-options", or the README's "readme-controls" and "readme-options".
// False for a name it does not know.
bool GeneratedPart(const std::string& name, std::string& text);

// Fills a manual page: each line `.\" generated: NAME` becomes the part NAME.
bool FillManualPage(const std::string& page, std::string& filled, std::string& error);

// Rewrites the parts of a Markdown text between `<!-- generated: NAME -->` and
// `<!-- end of generated -->` lines.
bool UpdateMarkdown(const std::string& text, std::string& updated, std::string& error);
