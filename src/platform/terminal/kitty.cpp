// The kitty graphics protocol: each picture is image 1 in placement 1, sent again whole when
// the page changed, which replaces the one shown. A text row stays free below it for the status
// line; kitty draws images over text, so while the help is written over its cells the picture
// is taken off. Through shared memory where the terminal
// answered that it reads it (a few dozen bytes a picture), otherwise in the escape codes
// themselves, zlib-compressed and in base64.
#include "platform/terminal/kitty.h"

#include "platform/terminal/pixels.h"
#include "platform/terminal/terminal_encoder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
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

// Writes `bytes` to a new shared memory object of this name, only the program's own.
bool WriteShared(const char* name, const unsigned char* bytes, size_t size)
{
    const int object = shm_open(name, O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (object < 0)
        return false;
    bool ok = ftruncate(object, static_cast<off_t>(size)) == 0;
    for (size_t done = 0; ok && done < size;) {
        const ssize_t written = pwrite(object, bytes + done, size - done, static_cast<off_t>(done));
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

// Puts `bytes` in a new object in this slot, its name there; false where none can be made.
bool WriteSlot(int slot, const unsigned char* bytes, size_t size)
{
    char* name = Names.slots[slot];
    if (name[0] != '\0')
        shm_unlink(name);  // removed, never changed: a terminal that has it mapped keeps it whole
    // A name another process holds (a pid used again) is passed over.
    for (int tries = 0; tries < 16; ++tries) {
        std::snprintf(name, sizeof Names.slots[slot], "/spincloud-%ld-%llu", Names.pid, Names.made++);
        if (WriteShared(name, bytes, size))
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
    if (!WriteShared(Names.question, pixel, sizeof pixel))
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
    std::vector<unsigned char> rgb;  // the picture as kitty's 24-bit pixels
    std::vector<unsigned char> compressed;
    std::string payload;
    bool shared = false;
    int next_slot = 0;
    bool needs_clear = true;
    bool hidden = false;  // text over the picture (the help): kitty draws images over text
};

KittyState State;

void Begin(const TerminalGeometry& terminal, const DriverSettings& settings)
{
    MakeNames();
    // A text row free below the picture for the status line.
    const int cell_height =
        terminal.height >= terminal.rows && terminal.rows > 0 ? terminal.height / terminal.rows : UsualCellHeight;
    const bool crt = settings.scaling == ScalingMode::Crt;
    State.layout = FitPixelPicture(terminal, settings.aspect, settings.scaling, crt ? MostCrtPictureWidth : MostPictureWidth,
                                   crt ? MostCrtPictureHeight : MostPictureHeight, cell_height);
    BeginPixelPicture(State.picture, State.layout.width, State.layout.height, settings.scaling);
    State.rgb.assign(static_cast<size_t>(State.layout.width) * State.layout.height * 3, 0);
    State.shared = terminal.kitty_shared;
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

// The control data of a transmission of the picture, with its placement.
std::string Control()
{
    const PixelLayout& layout = State.layout;
    std::string control = "a=T,i=1,p=1,q=2,C=1,f=24,s=";
    AppendNumber(control, layout.width);
    control += ",v=";
    AppendNumber(control, layout.height);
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

bool AppendShared(std::string& out)
{
    const int slot = State.next_slot;
    if (!WriteSlot(slot, State.rgb.data(), State.rgb.size()))
        return false;
    State.next_slot = (slot + 1) % SharedSlots;
    out += "\x1b_G" + Control() + ",t=s,S=";
    AppendNumber(out, static_cast<long>(State.rgb.size()));
    out += ';';
    AppendBase64(reinterpret_cast<const unsigned char*>(Names.slots[slot]), std::strlen(Names.slots[slot]), out);
    out += "\x1b\\";
    return true;
}

void AppendDirect(std::string& out)
{
    State.payload.clear();
#ifdef SPINCLOUD_KITTY_ZLIB
    uLongf size = compressBound(static_cast<uLong>(State.rgb.size()));
    State.compressed.resize(size);
    if (compress2(State.compressed.data(), &size, State.rgb.data(), static_cast<uLong>(State.rgb.size()),
                  Z_BEST_SPEED) != Z_OK)
        return;
    AppendBase64(State.compressed.data(), size, State.payload);
    const std::string control = Control() + ",t=d,o=z";
#else
    AppendBase64(State.rgb.data(), State.rgb.size(), State.payload);
    const std::string control = Control() + ",t=d";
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
    if (!PaintPixelPicture(State.picture, page) && !State.needs_clear)
        return;
    const PixelPicture& picture = State.picture;
    for (int j = picture.changed_top; j <= picture.changed_bottom; ++j) {
        const uint32_t* line = picture.pixels.data() + static_cast<size_t>(j) * picture.width;
        unsigned char* bytes = State.rgb.data() + static_cast<size_t>(j) * picture.width * 3;
        for (int i = 0; i < picture.width; ++i) {
            bytes[3 * i] = static_cast<unsigned char>(line[i] >> 16);
            bytes[3 * i + 1] = static_cast<unsigned char>(line[i] >> 8);
            bytes[3 * i + 2] = static_cast<unsigned char>(line[i]);
        }
    }
    if (State.needs_clear) {
        out += "\x1b[0m\x1b[2J";
        State.needs_clear = false;
    }
    out += "\x1b[";
    AppendNumber(out, State.layout.row + 1);
    out += ';';
    AppendNumber(out, State.layout.column + 1);
    out += 'H';
    if (State.shared && !AppendShared(out))
        State.shared = false;  // no shared memory here after all: in the escape codes from now on
    if (!State.shared)
        AppendDirect(out);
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
