// The displays this program knows: the one table of them, read by the graphics services to open
// one and by the driver file for the values of its `display` key. A new display is a row here.
#pragma once

#include <string>
#include <string_view>

struct DisplayBackend;

struct DisplayRow {
    const char* name;               // the driver file's `display` value that picks it
    bool tried_by_auto;             // `display = auto` tries it, in table order
    const DisplayBackend* backend;  // nullptr: not built into this program
};

// Every display, built in or not, in the order `display = auto` tries them.
const DisplayRow* DisplaysBegin();
const DisplayRow* DisplaysEnd();

// Whether `name` is `auto` or a display of the table.
bool IsDisplayName(std::string_view name);
std::string DisplayNames();  // "auto, window, ... or headless", for messages
std::string BuiltDisplayNames();  // the same, only those built into this program
