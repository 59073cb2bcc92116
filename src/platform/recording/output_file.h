// An output file that appears whole or not at all: written to a temporary file beside it and
// renamed into place when complete.
//
// A name the user gave (Open): "-" is standard output, written as it comes, and so is an open
// descriptor named by a link (/dev/stdout, /dev/fd/N). Other links are followed to what they
// name; a device or a named pipe there is written directly, as it comes. What it replaces
// must be a regular file of the user's own, and keeps its permissions.
//
// A file the program makes on its own (OpenNew): always a new file, never through a link nor
// over anything (a file, a link, a named pipe someone else put there); when the name is
// taken, the next free one: NAME-2.png, NAME-3.png, ...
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
    bool OpenNew(const std::string& path, std::string& error);
    bool Write(const void* data, size_t size, std::string& error);
    // Flushes and renames the file into place.
    bool Commit(std::string& error);
    // Removes the temporary file; also done at exit while one is open.
    void Abandon();

    std::FILE* Stream() const { return stream_; }
    // The name written: for OpenNew, the free one it took.
    const std::string& Path() const { return path_; }
    // Written as it comes (standard output, a device, a pipe): nothing to seek in.
    bool Streamed() const { return stream_ != nullptr && temporary_slot_ == nullptr; }

private:
    std::string Problem(const std::string& what) const;

    std::string path_;
    std::string target_;     // what path_ names once its links are followed
    bool StartTemporary(int permissions, std::string& error);

    struct PendingTemporary* temporary_slot_ = nullptr;  // its name; none when written directly
    struct PendingTemporary* new_name_slot_ = nullptr;   // OpenNew's empty file holding the name
    std::FILE* stream_ = nullptr;
};

// True when `path` (a name the user gave) is written as it comes.
bool IsStreamedPlace(const std::string& path);

// Removes every temporary file still open; safe in a signal handler. For a program that ends
// before its files are complete.
void RemoveUnfinishedFiles();
