// A private tmux server with one pane, for the terminal tests.
#pragma once

#include "support/process.h"

#include <string>
#include <vector>

class Tmux {
public:
    // Starts `command` (run by sh) in a pane of columns x rows; the pane stays after it ends.
    Tmux(const std::string& command, int columns, int rows, std::vector<std::string> environment = {});
    ~Tmux();

    std::vector<std::string> Capture() const;  // the pane's lines as shown, UTF-8
    std::string Display(const std::string& format) const;
    void SendKeys(const std::vector<std::string>& keys) const;
    void Resize(int columns, int rows) const;

    // Captures until a line contains `text`, up to `timeout_ms`.
    bool WaitFor(const std::string& text, int timeout_ms) const;

private:
    std::string Command(std::vector<std::string> args) const;
    TemporaryDirectory directory_;
    std::string socket_;
};

// Unicode characters of one line, one per terminal column.
std::vector<char32_t> Columns(const std::string& utf8);
bool IsBraille(char32_t c);

// The braille cells on a captured screen.
long CountBrailleCells(const std::vector<std::string>& lines);
