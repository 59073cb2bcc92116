// Runs a program as a real process and collects what it did.
#pragma once

#include <string>
#include <vector>

struct ProcessRun {
    std::vector<std::string> args;            // program first
    std::string directory;                    // where it starts; empty: here
    std::vector<std::string> environment;     // "NAME=value" added, "NAME" removed
    long file_size_limit = -1;                // bytes a file may grow to, as on a full disk
    int signal_after_ms = -1;                 // SIGINT after this long
    int signal = 2;
    int timeout_ms = 60000;
    bool keep_output = true;                  // false: standard output and error go to /dev/null
    long close_output_after = -1;             // stop reading standard output after this many bytes
    bool ignore_sigpipe = false;              // as some parents leave it
    bool unread_output = false;               // standard output is a pipe that nobody reads
};

struct ProcessResult {
    int exit_code = -1;        // -1 when ended by a signal
    int killed_by = 0;         // the signal, if any
    bool timed_out = false;
    std::string out, err;
    long max_rss_kb = 0;       // the process's peak resident memory
};

// Runs to the end (or the timeout) and collects everything.
ProcessResult RunProcess(const ProcessRun& run);

// A process running alongside the test; Wait collects it as Run does.
class Child {
public:
    explicit Child(const ProcessRun& run);
    ~Child();
    int Pid() const { return pid_; }
    bool Running();
    ProcessResult Wait();

private:
    ProcessRun run_;
    int pid_ = -1;
    int out_ = -1, err_ = -1;
    int unread_ = -1;
    bool waited_ = false;
};

// A fresh empty directory, removed with everything in it when the object goes.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    const std::string& Path() const { return path_; }
    std::string Write(const std::string& name, const std::string& contents) const;
    std::vector<std::string> Files() const;

private:
    std::string path_;
};

std::string ReadFile(const std::string& path);

// A run of the demo `program` from `directory`, whose bgi/EGAVGA.BGI is written with the
// driver file's first line and then `settings`, one "key = value" a line.
ProcessRun DemoRun(const std::string& program, const TemporaryDirectory& directory, const std::string& settings);
