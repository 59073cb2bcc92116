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
    struct PendingTemporary* slot_ = nullptr;  // the temporary's name; none when written directly
    std::FILE* stream_ = nullptr;
};

// Removes every temporary file still open; safe in a signal handler. For a program that ends
// before its files are complete.
void RemoveUnfinishedFiles();
