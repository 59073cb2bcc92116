#include "platform/window/wayland.h"

#include <wayland-client.h>

#include <cstring>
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
    if ((flags & WL_OUTPUT_MODE_CURRENT) != 0)
        static_cast<Output*>(data)->refresh_mhz = refresh_mhz;
}

void OnDone(void*, wl_output*) {}
void OnScale(void*, wl_output*, int32_t) {}
void OnText(void*, wl_output*, const char*) {}

const wl_output_listener OutputListener = {OnGeometry, OnMode, OnDone, OnScale, OnText, OnText};

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    if (std::strcmp(interface, wl_output_interface.name) != 0)
        return;
    auto& outputs = *static_cast<std::vector<Output>*>(data);
    outputs.emplace_back();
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
