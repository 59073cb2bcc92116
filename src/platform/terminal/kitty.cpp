// The kitty graphics protocol: the picture is image 1 in placement 1. Kitty itself (0.20 and
// later) is sent it whole once and then, when the page changed, only the rectangle of pixels
// that changed, written over the image's frame in place; other terminals get it whole again,
// which replaces the one shown. Through shared memory where the terminal answered that it
// reads it (a few dozen bytes of codes a picture), otherwise in the escape codes themselves,
// zlib-compressed and in base64. A text row stays free below the picture for the status line;
// kitty draws images over text, so while the help is written over its cells the picture is
// taken off.
#include "platform/terminal/kitty.h"

#include "platform/services/page.h"
#include "platform/terminal/pixels.h"
#include "platform/terminal/terminal_encoder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>
#ifdef SPINCLOUD_KITTY_ZLIB
#include <zlib.h>
#endif

void AppendBase64(const unsigned char* bytes, size_t size, std::string& out)
{
    static const char Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    out.reserve(out.size() + (size + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < size; i += 3) {
        const unsigned v = unsigned(bytes[i]) << 16 | unsigned(bytes[i + 1]) << 8 | bytes[i + 2];
        out += Digits[v >> 18];
        out += Digits[v >> 12 & 63];
        out += Digits[v >> 6 & 63];
        out += Digits[v & 63];
    }
    if (i < size) {
        const unsigned v = unsigned(bytes[i]) << 16 | (i + 1 < size ? unsigned(bytes[i + 1]) << 8 : 0);
        out += Digits[v >> 18];
        out += Digits[v >> 12 & 63];
        out += i + 1 < size ? Digits[v >> 6 & 63] : '=';
        out += '=';
    }
}

namespace {

// Every picture goes in an object of its own, made at its size and never changed after: the
// terminal maps an object at the size its picture's code gives, and one resized under it, a
// picture it had not read yet, faults in the terminal. The terminal removes an object once it
// has read it; the program removes what a terminal left (or never came to) SharedSlots
// pictures later, and the rest at the end.
constexpr int SharedSlots = 8;

// Shared memory object names, kept where a signal handler can remove them.
struct SharedNames {
    long pid = 0;
    char question[48] = "";
    char slots[SharedSlots][48] = {};  // the names of the newest objects; "" where none
    unsigned long long made = 0;       // objects made, each its own number
};

SharedNames Names;

void MakeNames()
{
    if (Names.question[0] != '\0')
        return;
    Names.pid = static_cast<long>(getpid());
    std::snprintf(Names.question, sizeof Names.question, "/spincloud-%ld-question", Names.pid);
}

// Rows of bytes `stride` apart in memory, to be written one after the other.
struct Rows {
    const unsigned char* first;
    size_t length;
    int count;
    size_t stride;
    size_t Size() const { return length * static_cast<size_t>(count); }
};

// Writes `rows` to a new shared memory object of this name, only the program's own, in one
// call where the system takes it.
bool WriteShared(const char* name, const Rows& rows)
{
    const int object = shm_open(name, O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (object < 0)
        return false;
    const size_t size = rows.Size();
    bool ok = ftruncate(object, static_cast<off_t>(size)) == 0;
    constexpr int MostAtOnce = 1024;  // IOV_MAX on Linux
    iovec parts[MostAtOnce];
    size_t done = 0;
    while (ok && done < size) {
        // From the row that `done` is in, as many rows as one call takes.
        const int row = static_cast<int>(done / rows.length);
        const size_t into = done % rows.length;
        const int count = std::min(rows.count - row, MostAtOnce);
        for (int i = 0; i < count; ++i) {
            const unsigned char* start = rows.first + static_cast<size_t>(row + i) * rows.stride;
            parts[i].iov_base = const_cast<unsigned char*>(start + (i == 0 ? into : 0));
            parts[i].iov_len = rows.length - (i == 0 ? into : 0);
        }
        const ssize_t written = pwritev(object, parts, count, static_cast<off_t>(done));
        if (written < 0 && errno == EINTR)
            continue;
        ok = written > 0;
        done += ok ? static_cast<size_t>(written) : 0;
    }
    close(object);
    if (!ok)
        shm_unlink(name);
    return ok;
}

// Puts `rows` in a new object in this slot, its name there; false where none can be made.
// `unread` tells whether the object the slot held was still there: the terminal never came to
// it, or has not yet.
bool WriteSlot(int slot, const Rows& rows, bool& unread)
{
    char* name = Names.slots[slot];
    // Removed, never changed: a terminal that has it mapped keeps it whole.
    unread = name[0] != '\0' && shm_unlink(name) == 0;
    // A name another process holds (a pid used again) is passed over.
    for (int tries = 0; tries < 16; ++tries) {
        std::snprintf(name, sizeof Names.slots[slot], "/spincloud-%ld-%llu", Names.pid, Names.made++);
        if (WriteShared(name, rows))
            return true;
        if (errno != EEXIST)
            break;
    }
    name[0] = '\0';
    return false;
}

void AppendNumber(std::string& out, long value) { out += std::to_string(value); }

}  // namespace

std::string KittySharedQuestion()
{
    MakeNames();
    const unsigned char pixel[3] = {0, 0, 0};
    shm_unlink(Names.question);  // one asked before and never read
    if (!WriteShared(Names.question, Rows{pixel, sizeof pixel, 1, sizeof pixel}))
        return {};
    std::string question = "\x1b_Gi=32,s=1,v=1,a=q,t=s,f=24;";
    AppendBase64(reinterpret_cast<const unsigned char*>(Names.question), std::strlen(Names.question), question);
    return question + "\x1b\\";
}

void EndKittySharedQuestion()
{
    if (Names.question[0] != '\0')
        shm_unlink(Names.question);
}

namespace kitty_encoder {
namespace {

constexpr size_t ChunkSize = 4096;  // the most base64 one escape code may carry
// A string terminator for a transmission cut off, then the image and its data deleted.
constexpr char Leave[] = "\x1b\\\x1b_Ga=d,d=I,i=1,q=2\x1b\\";

struct KittyState {
    PixelLayout layout;
    PixelPicture picture;
    std::vector<unsigned char> part;  // the rectangle sent, row after row
    std::vector<unsigned char> compressed;
    std::string payload;
    bool shared = false;
    bool edits = false;  // the terminal edits the image in place: only what changed is sent
    // kitty_scaling = terminal: the picture is the page, shown in these cells.
    bool terminal_scales = false;
    int columns = 0, rows = 0;
    bool whole = true;   // the next picture goes whole (the first, or one after an edit was lost)
    int next_slot = 0;
    bool needs_clear = true;
    bool hidden = false;  // text over the picture (the help): kitty draws images over text
};

KittyState State;

void Begin(const TerminalGeometry& terminal, const DriverSettings& settings)
{
    MakeNames();
    State.terminal_scales = settings.kitty_scaling == KittyScaling::Terminal;
    // A text row free below the picture for the status line.
    const int cell_height =
        terminal.height >= terminal.rows && terminal.rows > 0 ? terminal.height / terminal.rows : UsualCellHeight;
    if (State.terminal_scales) {
        // As large as the terminal has room for: it scales the page itself.
        PixelLayout& layout = State.layout;
        layout = FitPixelPicture(terminal, settings.aspect, ScalingMode::Nearest, 1 << 24, 1 << 24, cell_height);
        State.columns = std::max((layout.width + layout.cell_width / 2) / layout.cell_width, 1);
        State.rows = std::max((layout.height + layout.cell_height / 2) / layout.cell_height, 1);
        BeginPixelPicture(State.picture, PageWidth, PageHeight, ScalingMode::Nearest, PixelCopy::Rgb);
    } else {
        const bool crt = settings.scaling == ScalingMode::Crt;
        State.layout = FitPixelPicture(terminal, settings.aspect, settings.scaling,
                                       crt ? MostCrtPictureWidth : MostPictureWidth,
                                       crt ? MostCrtPictureHeight : MostPictureHeight, cell_height);
        BeginPixelPicture(State.picture, State.layout.width, State.layout.height, settings.scaling, PixelCopy::Rgb);
    }
    State.shared = terminal.kitty_shared;
    State.edits = terminal.kitty_frames;
    State.whole = true;
    State.needs_clear = true;
    // Where the session writes text over the picture's cells, the picture gives way while it shows.
    const PixelLayout& layout = State.layout;
    const int columns = layout.shown_columns > 0 ? layout.shown_columns
                                                 : (layout.offset_x + layout.width + layout.cell_width - 1) / layout.cell_width;
    const int rows = layout.shown_rows > 0 ? layout.shown_rows
                                           : (layout.offset_y + layout.height + layout.cell_height - 1) / layout.cell_height;
    State.hidden = false;
    for (int row = layout.row; row < std::min(layout.row + rows, terminal.rows) && !terminal.covered.empty(); ++row)
        for (int column = layout.column; column < std::min(layout.column + columns, terminal.columns); ++column)
            State.hidden = State.hidden || terminal.covered[static_cast<size_t>(row) * terminal.columns + column];
}

// The control data of a transmission of the whole picture, with its placement.
std::string Control()
{
    const PixelLayout& layout = State.layout;
    std::string control = "a=T,i=1,p=1,q=2,C=1,f=24,s=";
    AppendNumber(control, State.picture.width);
    control += ",v=";
    AppendNumber(control, State.picture.height);
    if (State.terminal_scales) {
        control += ",c=";
        AppendNumber(control, State.columns);
        control += ",r=";
        AppendNumber(control, State.rows);
    }
    if (layout.shown_columns > 0) {
        control += ",c=";
        AppendNumber(control, layout.shown_columns);
        control += ",r=";
        AppendNumber(control, layout.shown_rows);
    } else {
        control += ",X=";
        AppendNumber(control, layout.offset_x);
        control += ",Y=";
        AppendNumber(control, layout.offset_y);
    }
    return control;
}

// The control data of a rectangle written over the image's one frame (X=1: replacing, not
// blending).
std::string EditControl(int left, int top, int width, int height)
{
    std::string control = "a=f,i=1,r=1,X=1,q=2,f=24,x=";
    AppendNumber(control, left);
    control += ",y=";
    AppendNumber(control, top);
    control += ",s=";
    AppendNumber(control, width);
    control += ",v=";
    AppendNumber(control, height);
    return control;
}

bool AppendShared(const std::string& control, const Rows& rows, std::string& out)
{
    const int slot = State.next_slot;
    bool unread = false;
    if (!WriteSlot(slot, rows, unread))
        return false;
    // The terminal may never read a rectangle whose object was removed unread: the next picture
    // goes whole.
    if (unread && State.edits)
        State.whole = true;
    State.next_slot = (slot + 1) % SharedSlots;
    out += "\x1b_G" + control + ",t=s,S=";
    AppendNumber(out, static_cast<long>(rows.Size()));
    out += ';';
    AppendBase64(reinterpret_cast<const unsigned char*>(Names.slots[slot]), std::strlen(Names.slots[slot]), out);
    out += "\x1b\\";
    return true;
}

void AppendDirect(const std::string& control_data, const unsigned char* bytes, size_t bytes_size, std::string& out)
{
    State.payload.clear();
#ifdef SPINCLOUD_KITTY_ZLIB
    uLongf size = compressBound(static_cast<uLong>(bytes_size));
    State.compressed.resize(size);
    if (compress2(State.compressed.data(), &size, bytes, static_cast<uLong>(bytes_size), Z_BEST_SPEED) != Z_OK)
        return;
    AppendBase64(State.compressed.data(), size, State.payload);
    const std::string control = control_data + ",t=d,o=z";
#else
    AppendBase64(bytes, bytes_size, State.payload);
    const std::string control = control_data + ",t=d";
#endif
    for (size_t at = 0; at < State.payload.size() || at == 0; at += ChunkSize) {
        const bool more = at + ChunkSize < State.payload.size();
        out += "\x1b_G";
        if (at == 0)
            out += control + ',';
        out += more ? "m=1;" : "m=0;";
        out.append(State.payload, at, ChunkSize);
        out += "\x1b\\";
    }
}

void Encode(const uint8_t* page, std::string& out)
{
    if (State.hidden) {
        if (State.needs_clear)
            out += "\x1b_Ga=d,d=I,i=1,q=2\x1b\\\x1b[0m\x1b[2J";
        State.needs_clear = false;
        return;
    }
    if (!PaintPixelPicture(State.picture, page) && !State.needs_clear && !State.whole)
        return;
    const PixelPicture& picture = State.picture;
    if (State.needs_clear) {
        out += "\x1b[0m\x1b[2J";
        State.needs_clear = false;
    }
    out += "\x1b[";
    AppendNumber(out, State.layout.row + 1);
    out += ';';
    AppendNumber(out, State.layout.column + 1);
    out += 'H';
    std::string control;
    const size_t row_bytes = static_cast<size_t>(picture.width) * 3;
    Rows rows{picture.rgb.data(), row_bytes, picture.height, row_bytes};
    if (State.whole || !State.edits) {
        control = Control();
        State.whole = false;
    } else {
        const int left = picture.changed_left, top = picture.changed_top;
        const int width = picture.changed_right - left + 1, height = picture.changed_bottom - top + 1;
        control = EditControl(left, top, width, height);
        rows = Rows{picture.rgb.data() + static_cast<size_t>(top) * row_bytes + static_cast<size_t>(left) * 3,
                    static_cast<size_t>(width) * 3, height, row_bytes};
    }
    if (State.shared && !AppendShared(control, rows, out))
        State.shared = false;  // no shared memory here after all: in the escape codes from now on
    if (!State.shared) {
        State.part.resize(rows.Size());
        for (int j = 0; j < rows.count; ++j)
            std::memcpy(State.part.data() + j * rows.length, rows.first + j * rows.stride, rows.length);
        AppendDirect(control, State.part.data(), State.part.size(), out);
    }
}

void End()
{
    for (char* name : Names.slots) {
        if (name[0] != '\0') {
            shm_unlink(name);
            name[0] = '\0';
        }
    }
}

}  // namespace
}  // namespace kitty_encoder

const TerminalEncoder KittyEncoder = {kitty_encoder::Begin, kitty_encoder::Encode, kitty_encoder::Leave,
                                      kitty_encoder::End};
