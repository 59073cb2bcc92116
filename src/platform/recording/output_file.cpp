#include "platform/recording/output_file.h"

#include "platform/host/host.h"
#include "platform/services/printable.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

// The temporary files still open, for a program that ends at once (a signal): fixed buffers
// that a signal handler reads. A slot is free, claimed while its name is written, or open.
struct PendingTemporary {
    std::atomic<int> state{0};
    char name[4096] = {};
};

namespace {

enum SlotState : int { SlotFree, SlotClaimed, SlotOpen };
constexpr int PendingSlots = 8;  // a recording, a screenshot beside it, and room to spare
PendingTemporary Pending[PendingSlots];

PendingTemporary* ClaimSlot()
{
    for (PendingTemporary& slot : Pending) {
        int expected = SlotFree;
        if (slot.state.compare_exchange_strong(expected, SlotClaimed))
            return &slot;
    }
    return nullptr;
}


std::string Folder(const std::string& path)
{
    const size_t slash = path.find_last_of(HostFolderSeparators);
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

void RemoveUnfinishedFiles()
{
    for (PendingTemporary& slot : Pending)
        if (slot.state.load() == SlotOpen) {
            HostRemove(slot.name);
            slot.state.store(SlotFree);
        }
}

OutputFile::~OutputFile() { Abandon(); }

std::string OutputFile::Problem(const std::string& what) const
{
    // A path keeps its bytes past ASCII: a name in UTF-8 shows as it is.
    const std::string shown = path_ == "-" ? "standard output" : Printable(path_, std::string_view::npos, false);
    return "cannot write " + shown + ": " + what;
}

bool OutputFile::Open(const std::string& path, std::string& error)
{
    path_ = path;
    std::string why;
    const int descriptor = path == "-" ? -1 : HostDescriptorNamed(path);
    if (path == "-") {
        stream_ = stdout;
        return true;
    }
    if (descriptor >= 0) {
        stream_ = HostOpenDescriptor(descriptor, why);
        if (stream_ == nullptr)
            error = Problem(why);
        return stream_ != nullptr;
    }
    target_ = HostFollowLinks(path);
    const HostPlace place = HostLookAt(target_);
    switch (place.kind) {
    case HostPlaceKind::Directory:
        error = Problem(std::strerror(EISDIR));
        return false;
    case HostPlaceKind::Device:
    case HostPlaceKind::Pipe:
        // A device or a named pipe takes the pictures as they come; there is nothing to rename.
        stream_ = HostOpenToWrite(target_, why);
        if (stream_ == nullptr)
            error = Problem(why);
        return stream_ != nullptr;
    case HostPlaceKind::Other:
        error = Problem(place.why.empty() ? "it is not a regular file" : place.why);
        return false;
    case HostPlaceKind::Regular:
        if (!place.owned) {
            error = Problem("it belongs to another user");
            return false;
        }
        if (!place.writable) {
            error = Problem(place.why);
            return false;
        }
        break;
    case HostPlaceKind::Missing:
        break;
    }
    return StartTemporary(place.kind == HostPlaceKind::Regular ? place.permissions : -1, error);
}

bool OutputFile::OpenNew(const std::string& path, std::string& error)
{
    path_ = target_ = path;
    const size_t slash = path.find_last_of(HostFolderSeparators);
    const size_t dot = path.rfind('.');
    const size_t stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : path.size();
    new_name_slot_ = ClaimSlot();
    if (new_name_slot_ == nullptr) {
        error = Problem("too many files open at once");
        return false;
    }
    for (int number = 1;; ++number) {
        if (number > 1)
            path_ = target_ = path.substr(0, stem) + "-" + std::to_string(number) + path.substr(stem);
        if (target_.size() >= sizeof new_name_slot_->name) {
            error = Problem(std::strerror(ENAMETOOLONG));
            break;
        }
        bool taken = false;
        std::string why;
        HostHoldSignals(true);  // a signal sees the name whole or not at all
        const bool made = HostCreateNew(target_, taken, why);
        if (made) {
            std::memcpy(new_name_slot_->name, target_.c_str(), target_.size() + 1);
            new_name_slot_->state.store(SlotOpen);
        }
        HostHoldSignals(false);
        if (made)
            return StartTemporary(-1, error);
        if (!taken || number == 1000) {
            error = Problem(why);
            break;
        }
    }
    new_name_slot_->state.store(SlotFree);
    new_name_slot_ = nullptr;
    return false;
}

bool OutputFile::StartTemporary(int permissions, std::string& error)
{
    // A short name in the same folder: the rename stays on one file system, and a name as
    // long as the system allows is still one when it is the output's.
    temporary_slot_ = ClaimSlot();
    if (temporary_slot_ == nullptr) {
        error = Problem("too many files open at once");
        Abandon();
        return false;
    }
    std::string why;
    stream_ = HostCreateTemporary(Folder(target_), temporary_slot_->name, sizeof temporary_slot_->name, why);
    if (stream_ == nullptr) {
        temporary_slot_->state.store(SlotFree);
        temporary_slot_ = nullptr;
        error = Problem(why);
        Abandon();
        return false;
    }
    temporary_slot_->state.store(SlotOpen);
    static const bool registered = std::atexit(RemoveUnfinishedFiles) == 0;  // an end not through the services
    (void)registered;
    HostSetPermissions(stream_, permissions);  // the temporary is private; the output is not
    return true;
}

bool OutputFile::Write(const void* data, size_t size, std::string& error)
{
    if (std::fwrite(data, 1, size, stream_) == size)
        return true;
    error = Problem(std::strerror(errno));
    return false;
}

bool OutputFile::Commit(std::string& error)
{
    if (std::fflush(stream_) != 0) {
        error = Problem(std::strerror(errno));
        return false;
    }
    if (stream_ == stdout)
        return true;
    std::string why;
    const bool closed = HostClose(stream_, why);
    stream_ = nullptr;
    // OpenNew's own empty file is what the rename replaces.
    if (!closed || (temporary_slot_ != nullptr && !HostReplace(temporary_slot_->name, target_, why))) {
        error = Problem(why);
        Abandon();
        return false;
    }
    for (PendingTemporary** slot : {&temporary_slot_, &new_name_slot_})
        if (*slot != nullptr) {
            (*slot)->state.store(SlotFree);
            *slot = nullptr;
        }
    return true;
}

void OutputFile::Abandon()
{
    if (stream_ != nullptr && stream_ != stdout) {
        std::string ignored;
        HostClose(stream_, ignored);
    }
    stream_ = nullptr;
    for (PendingTemporary** slot : {&temporary_slot_, &new_name_slot_})
        if (*slot != nullptr) {
            HostRemove((*slot)->name);
            (*slot)->state.store(SlotFree);
            *slot = nullptr;
        }
}

bool IsStreamedPlace(const std::string& path)
{
    if (path == "-" || HostDescriptorNamed(path) >= 0)
        return true;
    const HostPlaceKind kind = HostLookAt(HostFollowLinks(path)).kind;
    return kind == HostPlaceKind::Device || kind == HostPlaceKind::Pipe;
}
