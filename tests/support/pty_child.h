// A program run in a pseudo-terminal of its own, with its standard error kept apart: for the
// tests of a terminal that nobody reads or that closes under the program.
#pragma once

#include <string>

class PtyChild {
public:
    PtyChild(const std::string& program, const std::string& directory, int columns, int rows);
    ~PtyChild();

    int Pid() const { return pid_; }
    int Terminal() const { return terminal_; }  // the other end: what the program writes, where keys go
    void CloseTerminal();

    // Waits up to `seconds` for the program to end. False, and the program killed, if it did not.
    bool EndsWithin(double seconds);
    double SecondsToEnd() const { return seconds_to_end_; }
    int Status() const { return status_; }  // as waitpid gives it
    std::string Errors();                   // what it wrote on standard error

private:
    int pid_ = -1, terminal_ = -1, errors_ = -1;
    int status_ = 0;
    double seconds_to_end_ = 0;
    bool ended_ = false;
};
