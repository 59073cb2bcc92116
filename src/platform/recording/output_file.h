// An output file that appears whole or not at all: written to a temporary file beside it and
// renamed into place when complete. "-" is standard output, written as it comes. A link is
// followed to what it names; a device or a named pipe is written directly, as it comes.
#pragma once

#include <cstdio>
#include <string>

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Checks the place (an existing directory, a folder that is missing or not writable) and
    // opens it. On failure returns false with the reason in `error`.
    bool Open(const std::string& path, std::string& error);
    bool Write(const void* data, size_t size, std::string& error);
    // Flushes and renames the file into place.
    bool Commit(std::string& error);
    // Removes the temporary file; also done at exit while one is open.
    void Abandon();

    std::FILE* Stream() const { return stream_; }
    const std::string& Path() const { return path_; }

private:
    std::string Problem(const std::string& what) const;

    std::string path_;
    std::string target_;     // what path_ names once its links are followed
    std::string temporary_;  // empty when written directly
    std::FILE* stream_ = nullptr;
};

// For a program whose writes may wait on a reader (a pipe nobody reads): every signal that
// would end it ends it at once, whatever call it is in, with the unfinished file removed and
// "`program`: ended by signal N (Name)" on standard error, exit code 128 + N. SIGINT is the
// break: "^C" on standard output, or on standard error when the data goes to standard output
// (`data_on_standard_output`), and exit code 255. SIGPIPE ends it as it ends any program in a
// pipeline. SIGXFSZ is ignored: a file that reaches the size limit fails its write, as on a
// full disk. A signal the program was started with ignored stays ignored.
void EndAtOnceOnSignals(const char* program, bool data_on_standard_output);
