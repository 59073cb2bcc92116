/*
 * Drives a tmux server by running the tmux client once per request, each time naming the socket in
 * this object's own directory, so a tmux session of the user's is left alone. The constructor
 * starts the server, and the destructor stops it before the directory with the socket is removed.
 */
#include "support/tmux.h"

#include <chrono>
#include <sstream>
#include <thread>

// directory_ is declared before socket_, so the path is known when socket_ is built. The
// configuration from /dev/null keeps the user's own settings out.
Tmux::Tmux(const std::string& command, int columns, int rows, std::vector<std::string> environment)
    : socket_(directory_.Path() + "/tmux.socket")
{
    ProcessRun run;
    run.args = {"tmux", "-S", socket_, "-f", "/dev/null", "new-session", "-d", "-x", std::to_string(columns),
                "-y", std::to_string(rows), "sh", "-c", command};
    run.environment = std::move(environment);
    run.timeout_ms = 10000;
    run.keep_output = false;  // the server it starts would hold our pipes open
    RunProcess(run);
    Command({"set-option", "-g", "remain-on-exit", "on"});
}

Tmux::~Tmux() { Command({"kill-server"}); }


std::string Tmux::Command(std::vector<std::string> args) const
{
    ProcessRun run;
    run.args = {"tmux", "-S", socket_};
    run.args.insert(run.args.end(), args.begin(), args.end());
    run.timeout_ms = 10000;
    return RunProcess(run).out;
}

std::vector<std::string> Tmux::Capture() const
{
    std::istringstream text(Command({"capture-pane", "-p"}));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

std::string Tmux::Display(const std::string& format) const
{
    std::string shown = Command({"display-message", "-p", format});
    while (!shown.empty() && shown.back() == '\n')
        shown.pop_back();
    return shown;
}

void Tmux::SendKeys(const std::vector<std::string>& keys) const
{
    std::vector<std::string> args = {"send-keys"};
    args.insert(args.end(), keys.begin(), keys.end());
    Command(args);
}

void Tmux::Resize(int columns, int rows) const
{
    Command({"resize-window", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

// Only the sleeps count towards the timeout, so the real wait is longer by the time the captures
// take. A timeout of 0 still makes one capture, and text split over two lines is not found.
bool Tmux::WaitFor(const std::string& text, int timeout_ms) const
{
    for (int waited = 0; waited <= timeout_ms; waited += 20) {
        for (const std::string& line : Capture())
            if (line.find(text) != std::string::npos)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::vector<char32_t> Columns(const std::string& utf8)
{
    std::vector<char32_t> columns;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char lead = utf8[i];
        // The lead byte gives the length and the top bits: E2 A0 81 has length 3, keeps 2 from E2,
        // and becomes 0xA0 and then 0x2801. The input is taken to be valid UTF-8.
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length && i + k < utf8.size(); ++k)
            c = c << 6 | (utf8[i + k] & 0x3F);
        columns.push_back(c);
        i += length;
    }
    return columns;
}

bool IsBraille(char32_t c) { return c >= 0x2800 && c <= 0x28FF; }

// The blank pattern U+2800 counts as a cell too.
long CountBrailleCells(const std::vector<std::string>& lines)
{
    long cells = 0;
    for (const std::string& line : lines)
        for (char32_t c : Columns(line))
            cells += IsBraille(c);
    return cells;
}
