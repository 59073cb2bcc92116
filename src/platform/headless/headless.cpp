// Headless display.
// Implemented: nothing shown; the recording hooks of headless.h. Keys come only from the
// recording's Escape and from the break watch.
// Missing: the Controls (nothing is typed to it); a refresh rate of a host display.
#include "platform/headless/headless.h"

#include "platform/services/display.h"
#include "platform/services/key_queue.h"

namespace headless_backend {
namespace {

struct HeadlessState {
    long frames_flipped = 0;
};

HeadlessRecording Recording;
HeadlessState State;

bool Open(const DriverSettings&, double& host_refresh_hz, std::string&)
{
    // Resets the frame count only; the recording is kept, since it is set before the display
    // opens.
    State = {};
    host_refresh_hz = 0;
    return true;
}

void Show(const uint8_t* pixels)
{
    ++State.frames_flipped;
    // The first flip comes before there is a finished picture to deliver. With three flips, the
    // second and third deliver one each and Close delivers the last, three in all.
    if (State.frames_flipped >= 2 && Recording.on_picture)
        Recording.on_picture(pixels);
    // The count is at least 1 here, so an escape_at_frame of 0 never matches.
    if (State.frames_flipped == Recording.escape_at_frame)
        QueueKey(27);
}

void Poll() {}

void Close()
{
    if (State.frames_flipped >= 1 && Recording.on_picture)
        Recording.on_picture(PagePixels(ActivePage()));
}

}  // namespace

void Use(HeadlessRecording recording)
{
    // Replaces the previous recording whole, its callback included.
    Recording = std::move(recording);
}

}  // namespace headless_backend

const DisplayBackend HeadlessBackend = {headless_backend::Open, headless_backend::Show, headless_backend::Poll,
                                        headless_backend::Close};

void UseHeadlessDisplay(HeadlessRecording recording)
{
    headless_backend::Use(std::move(recording));
    DriverSettings unpaced;
    unpaced.display = "headless";
    unpaced.timing = TimingMode::Free;
    ForceDisplay(&HeadlessBackend, unpaced);
}
