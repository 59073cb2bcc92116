// The Wayland output's refresh as the compositor gives it, against a compositor of the test's own
// (libwayland-server) that announces outputs at known places with known modes.
#include "platform/window/wayland.h"
#include "support/process.h"

#include <gtest/gtest.h>
#include <wayland-server.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

struct FakeOutput {
    int32_t x, y;
    int32_t refresh_mhz;  // of its current mode
};

void BindOutput(wl_client* client, void* data, uint32_t version, uint32_t id)
{
    const auto& output = *static_cast<const FakeOutput*>(data);
    wl_resource* resource = wl_resource_create(client, &wl_output_interface, static_cast<int>(version), id);
    wl_output_send_geometry(resource, output.x, output.y, 500, 300, WL_OUTPUT_SUBPIXEL_UNKNOWN, "test", "test",
                            WL_OUTPUT_TRANSFORM_NORMAL);
    wl_output_send_mode(resource, WL_OUTPUT_MODE_PREFERRED, 1280, 720, 50000);  // a mode not in use
    wl_output_send_mode(resource, WL_OUTPUT_MODE_CURRENT, 1920, 1080, output.refresh_mhz);
    if (version >= 2)
        wl_output_send_done(resource);
}

// A compositor with only outputs, on a socket in a runtime folder of its own, served on a thread.
class FakeCompositor {
public:
    explicit FakeCompositor(std::vector<FakeOutput> outputs) : outputs_(std::move(outputs))
    {
        setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1);
        setenv("WAYLAND_DISPLAY", "fake", 1);
        display_ = wl_display_create();
        wl_display_add_socket(display_, "fake");
        for (const FakeOutput& output : outputs_)
            wl_global_create(display_, &wl_output_interface, 2, const_cast<FakeOutput*>(&output), BindOutput);
        serving_ = std::thread([this] {
            wl_event_loop* loop = wl_display_get_event_loop(display_);
            while (!stop_) {
                wl_event_loop_dispatch(loop, 20);
                wl_display_flush_clients(display_);
            }
        });
    }
    ~FakeCompositor()
    {
        stop_ = true;
        serving_.join();
        wl_display_destroy_clients(display_);
        wl_display_destroy(display_);
    }

private:
    TemporaryDirectory runtime_;
    std::vector<FakeOutput> outputs_;
    wl_display* display_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread serving_;
};

struct RefreshCase {
    int x, y;  // where the window's display is
    double hz;
};

TEST(WaylandOutputRefresh, IsTheCurrentModesMilliHertzExactly)
{
    FakeCompositor compositor({{0, 0, 60000}, {1920, 0, 59940}, {3840, 0, 143912}});
    const RefreshCase cases[] = {
        {1920, 0, 59940 / 1000.0},   // 59.94, which SDL gives as 59 or 60
        {3840, 0, 143912 / 1000.0},  // 143.912
        {0, 0, 60},
        {100, 100, 60},  // no output there: the first one's
    };
    for (const RefreshCase& c : cases)
        EXPECT_DOUBLE_EQ(WaylandOutputRefreshHz(c.x, c.y), c.hz) << c.x << ", " << c.y;
}

TEST(WaylandOutputRefresh, IsZeroWithoutOutputsOrCompositor)
{
    {
        FakeCompositor compositor({});
        EXPECT_EQ(WaylandOutputRefreshHz(0, 0), 0);
    }
    setenv("WAYLAND_DISPLAY", "no-compositor-here", 1);
    EXPECT_EQ(WaylandOutputRefreshHz(0, 0), 0);
}

}  // namespace
