// The driver file: the display settings InitGraph reads, a short text of `key = value` lines.
//
//   spincloud-driver 1          first line: the format and its version
//   # a comment                 '#' starts a comment, anywhere on a line
//   display = auto              auto | headless
#pragma once

#include <string>
#include <string_view>

constexpr const char* DriverFileName = "EGAVGA.BGI";
constexpr const char* DriverFileHeader = "spincloud-driver 1";
constexpr long MaxDriverFileSize = 64 * 1024;

struct DriverSettings {
    std::string display = "auto";
};

struct DriverFileProblem {
    size_t line = 0;
    std::string what;
};

// Reads the text of a driver file. On a problem returns false and says where and what it is.
bool ParseDriverFile(std::string_view text, DriverSettings& settings, DriverFileProblem& problem);

// Finds the driver file (path/EGAVGA.BGI, then EGAVGA.BGI in the current directory) and reads
// it. `file` is the name of the file read; `error` names the file and the problem.
bool LoadDriverFile(const char* path, DriverSettings& settings, std::string& file, std::string& error);
