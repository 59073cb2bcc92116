/*
 * Talks to the Wayland compositor in two separate ways. One opens a short-lived connection,
 * collects the outputs with their positions and rates in two round trips, and returns a single
 * rate. The other keeps up to three shared-memory buffers on the caller's connection: a frame is
 * copied into a buffer the compositor does not hold, attached to the surface and committed, and
 * the buffer is free again once its release event is dispatched. Since buffers take turns, each
 * records what it has missed since it was last filled. Opening comes first, then any number of
 * frames, then closing.
 */
#include "platform/window/wayland.h"

#include "platform/presentation/letterbox.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

struct Output {
    wl_output* output = nullptr;
    int32_t x = 0, y = 0;
    int32_t refresh_mhz = 0;  // of the current mode
};

void OnGeometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char*, const char*,
                int32_t)
{
    static_cast<Output*>(data)->x = x;
    static_cast<Output*>(data)->y = y;
}

void OnMode(void* data, wl_output*, uint32_t flags, int32_t, int32_t, int32_t refresh_mhz)
{
    // An output may announce several modes; only the one in use counts.
    if ((flags & WL_OUTPUT_MODE_CURRENT) != 0)
        static_cast<Output*>(data)->refresh_mhz = refresh_mhz;
}

void OnDone(void*, wl_output*) {}
void OnScale(void*, wl_output*, int32_t) {}
void OnText(void*, wl_output*, const char*) {}

// Outputs are bound at version 2 at most, while the name and description events came with version
// 4, so OnText only fills the table's last two places.
const wl_output_listener OutputListener = {OnGeometry, OnMode, OnDone, OnScale, OnText, OnText};

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    if (std::strcmp(interface, wl_output_interface.name) != 0)
        return;
    auto& outputs = *static_cast<std::vector<Output>*>(data);
    outputs.emplace_back();
    // Binding a higher version than the compositor offers is a protocol error, hence the lower of
    // its version and 2.
    outputs.back().output = static_cast<wl_output*>(
        wl_registry_bind(registry, name, &wl_output_interface, version < 2 ? version : 2));
}

void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener RegistryListener = {OnGlobal, OnGlobalRemove};

}  // namespace

double WaylandOutputRefreshHz(int x, int y)
{
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr)
        return 0;
    std::vector<Output> outputs;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &RegistryListener, &outputs);
    wl_display_roundtrip(display);  // the globals, and so the outputs
    for (Output& output : outputs)  // the vector is complete: the listeners may hold its elements
        wl_output_add_listener(output.output, &OutputListener, &output);
    wl_display_roundtrip(display);  // each output's geometry and modes
    double at = 0, first = 0;
    for (const Output& output : outputs) {
        const double hz = output.refresh_mhz / 1000.0;
        // A rate of 0 means none was told, so the search goes on: rates of 0, 60000 and 75000 mHz
        // make first 60. It is also the answer where the output at (x, y) gave no rate.
        if (first == 0)
            first = hz;
        if (output.x == x && output.y == y && at == 0)
            at = hz;
    }
    for (Output& output : outputs)
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(output.output));
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return at > 0 ? at : first;
}

bool WaylandDisplayFailed(wl_display* display) { return display != nullptr && wl_display_get_error(display) != 0; }

// Owns its buffers, queue, registry and wl_shm; display and surface are borrowed and outlive it.
// Width and height are those the buffers were made for, 0 before the first frame.
struct WaylandShm {
    // One buffer: its own pool over a memory file, and the rows changed since it was last shown.
    struct Buffer {
        wl_buffer* buffer = nullptr;
        uint32_t* pixels = nullptr;
        size_t size = 0;
        bool busy = false;  // the compositor holds it
        // One rectangle around everything not yet copied into this buffer; right <= left means
        // nothing is missing.
        WaylandRect dirty{};
        // Empty means unknown, and the buffer is then brought up to date from its dirty rectangle.
        std::vector<uint8_t> page;  // the page it shows, where known
    };
    wl_display* display = nullptr;
    wl_surface* surface = nullptr;
    wl_event_queue* queue = nullptr;
    wl_registry* registry = nullptr;
    wl_shm* shm = nullptr;
    int width = 0, height = 0;
    std::vector<Buffer*> buffers;
};

namespace {

// At most this many buffers: one shown, one the compositor has not let go of yet, one drawn.
constexpr size_t MostShmBuffers = 3;

void OnShmGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    auto* shm = static_cast<WaylandShm*>(data);
    if (std::strcmp(interface, wl_shm_interface.name) == 0 && shm->shm == nullptr)
        shm->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
}

const wl_registry_listener ShmRegistryListener = {OnShmGlobal, OnGlobalRemove};

void OnRelease(void* data, wl_buffer*) { static_cast<WaylandShm::Buffer*>(data)->busy = false; }

const wl_buffer_listener BufferListener = {OnRelease};

// The wl_buffer goes first: its listener holds this Buffer, and no release may reach it after the
// delete.
void DestroyBuffer(WaylandShm::Buffer* buffer)
{
    if (buffer->buffer != nullptr)
        wl_buffer_destroy(buffer->buffer);
    if (buffer->pixels != nullptr)
        munmap(buffer->pixels, buffer->size);
    delete buffer;
}

WaylandShm::Buffer* MakeBuffer(WaylandShm& shm)
{
    auto* buffer = new WaylandShm::Buffer;
    // Four bytes a pixel, rows without padding: 800 by 600 takes 1920000 bytes.
    buffer->size = static_cast<size_t>(shm.width) * shm.height * 4;
    const int file = memfd_create("spincloud-window", MFD_CLOEXEC);
    if (file < 0 || ftruncate(file, static_cast<off_t>(buffer->size)) != 0) {
        if (file >= 0)
            close(file);
        delete buffer;
        return nullptr;
    }
    void* mapped = mmap(nullptr, buffer->size, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    if (mapped == MAP_FAILED) {
        close(file);
        delete buffer;
        return nullptr;
    }
    buffer->pixels = static_cast<uint32_t*>(mapped);
    wl_shm_pool* pool = wl_shm_create_pool(shm.shm, file, static_cast<int32_t>(buffer->size));
    buffer->buffer = wl_shm_pool_create_buffer(pool, 0, shm.width, shm.height, shm.width * 4, WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory alive on the compositor's side, and the mapping here
    // outlasts the descriptor, so neither pool nor file is needed any longer.
    wl_shm_pool_destroy(pool);
    close(file);
    wl_buffer_add_listener(buffer->buffer, &BufferListener, buffer);
    buffer->dirty = {0, 0, shm.width, shm.height};  // all of it, the first time
    return buffer;
}

// A buffer the compositor does not hold; nullptr where none can be had.
WaylandShm::Buffer* FreeBuffer(WaylandShm& shm)
{
    // Takes in releases that have already arrived, then prefers an idle buffer to making a new
    // one. With three buffers all busy it waits one round trip for releases and looks once more; a
    // buffer that cannot be made ends the search at once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        wl_display_dispatch_queue_pending(shm.display, shm.queue);
        for (WaylandShm::Buffer* buffer : shm.buffers)
            if (!buffer->busy)
                return buffer;
        if (shm.buffers.size() < MostShmBuffers) {
            WaylandShm::Buffer* buffer = MakeBuffer(shm);
            if (buffer != nullptr)
                shm.buffers.push_back(buffer);
            return buffer;
        }
        wl_display_roundtrip_queue(shm.display, shm.queue);  // the compositor's releases
    }
    return nullptr;
}

}  // namespace

WaylandShm* OpenWaylandShm(void* display, void* surface)
{
    auto* shm = new WaylandShm;
    shm->display = static_cast<wl_display*>(display);
    shm->surface = static_cast<wl_surface*>(surface);
    shm->queue = wl_display_create_queue(shm->display);
    shm->registry = wl_display_get_registry(shm->display);
    // Objects inherit the queue of the one they are made from, so wl_shm, the pools and the
    // buffers' releases follow the registry onto this queue.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(shm->registry), shm->queue);
    wl_registry_add_listener(shm->registry, &ShmRegistryListener, shm);
    // OnShmGlobal runs within this round trip; before it, shm->shm is still null.
    wl_display_roundtrip_queue(shm->display, shm->queue);
    if (shm->shm == nullptr) {
        CloseWaylandShm(shm);
        return nullptr;
    }
    return shm;
}

bool ShowWaylandShm(WaylandShm* shm, const uint32_t* pixels, int pitch, int width, int height,
                    const WaylandRect* changed, int count, const Letterbox& box, const uint8_t* page)
{
    // A buffer's size is fixed, so a resize drops them all; the new ones start wholly dirty.
    if (width != shm->width || height != shm->height) {
        for (WaylandShm::Buffer* buffer : shm->buffers)
            DestroyBuffer(buffer);
        shm->buffers.clear();
        shm->width = width;
        shm->height = height;
    }
    // Every buffer notes the changes before one is picked, since those not shown now fall a frame
    // further behind.
    for (WaylandShm::Buffer* buffer : shm->buffers)
        for (int i = 0; i < count; ++i) {
            WaylandRect& dirty = buffer->dirty;
            // An empty rectangle is replaced, not merged, or its zeros would stretch the union to
            // the top left corner. Otherwise {10, 20, 30, 40} and {50, 5, 60, 25} make {10, 5, 60,
            // 40}.
            if (dirty.right <= dirty.left) {
                dirty = changed[i];
                continue;
            }
            dirty = {std::min(dirty.left, changed[i].left), std::min(dirty.top, changed[i].top),
                     std::max(dirty.right, changed[i].right), std::max(dirty.bottom, changed[i].bottom)};
        }
    // Something besides the page changed, so comparing pages would no longer find every stale
    // pixel.
    if (page == nullptr)
        for (WaylandShm::Buffer* buffer : shm->buffers)
            buffer->page.clear();
    WaylandShm::Buffer* buffer = FreeBuffer(*shm);
    if (buffer == nullptr)
        return false;
    // What changed since this buffer was shown last, its unused byte opaque too (weston's
    // screenshots, for one, take it for alpha): the window pixels of the page pixels that differ
    // from the page it showed (a few percent of them a frame), else every row that changed since.
    const bool by_page = !buffer->page.empty() &&
                         CopyChangedPagePixels(box, page, buffer->page.data(), pixels, pitch, buffer->pixels, width, 0xFF000000);
    // After a copy by page the rectangle is empty and the loop below does nothing.
    const WaylandRect dirty = by_page ? WaylandRect{} : buffer->dirty;
    for (int row = dirty.top; row < dirty.bottom && dirty.left < dirty.right; ++row) {
        const uint32_t* from = pixels + static_cast<size_t>(row) * pitch;
        uint32_t* to = buffer->pixels + static_cast<size_t>(row) * width;
        int i = dirty.left;
        // Columns 3 up to 8 go as pairs at 3 and 5, then 7 alone. memcpy is used because a pair
        // may start off an 8-byte boundary.
        for (; i + 2 <= dirty.right; i += 2) {  // two pixels a word
            uint64_t two;
            std::memcpy(&two, from + i, sizeof two);
            two |= 0xFF000000FF000000;
            std::memcpy(to + i, &two, sizeof two);
        }
        if (i < dirty.right)
            to[i] = from[i] | 0xFF000000;
    }
    // Remembering the page here lets this buffer be updated by page on a later turn; crt and
    // reduced pictures are not remembered.
    if (page != nullptr && !by_page && !box.crt && !box.reduced)
        buffer->page.assign(page, page + PageSize);
    buffer->dirty = {};
    buffer->busy = true;
    wl_surface_attach(shm->surface, buffer->buffer, 0, 0);
    // Damage in buffer coordinates exists from version 4 of wl_surface.
    const bool by_buffer = wl_proxy_get_version(reinterpret_cast<wl_proxy*>(shm->surface)) >= 4;
    // The damage is what differs from the last frame shown, not this buffer's own dirty rectangle,
    // which may span several frames.
    for (int i = 0; i < count; ++i) {
        const WaylandRect& rect = changed[i];
        if (by_buffer)
            wl_surface_damage_buffer(shm->surface, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
        else
            wl_surface_damage(shm->surface, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    }
    // Attach and damage are pending state that takes effect together at the commit.
    wl_surface_commit(shm->surface);
    wl_display_flush(shm->display);
    return true;
}

// Also cleans up after a failed opening, hence the null checks. The queue goes last, after the
// objects whose events it carries.
void CloseWaylandShm(WaylandShm* shm)
{
    for (WaylandShm::Buffer* buffer : shm->buffers)
        DestroyBuffer(buffer);
    if (shm->shm != nullptr)
        wl_shm_destroy(shm->shm);
    if (shm->registry != nullptr)
        wl_registry_destroy(shm->registry);
    if (shm->queue != nullptr)
        wl_event_queue_destroy(shm->queue);
    delete shm;
}
