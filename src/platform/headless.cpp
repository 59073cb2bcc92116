// Headless display.
// Implemented: two pages in memory, the recording hooks of headless.h, a status register that
// never reports retrace (frames run as fast as they can). Keys come only from the recording's
// Escape and from the break watch.
#include "platform/headless.h"

namespace {

HeadlessRecording Recording;
long FramesFlipped = 0;

bool Open(const DriverSettings&, std::string&)
{
    FramesFlipped = 0;
    return true;
}

void Show(int page)
{
    ++FramesFlipped;
    if (FramesFlipped >= 2 && Recording.on_picture)
        Recording.on_picture(PagePixels(page));
    if (FramesFlipped == Recording.escape_at_frame)
        QueueKey(27);
}

void Poll() {}

uint16_t Status() { return 0; }

void Close()
{
    if (FramesFlipped >= 1 && Recording.on_picture)
        Recording.on_picture(PagePixels(ActivePage()));
}

}  // namespace

const DisplayBackend HeadlessBackend = {"headless", false, Open, Show, Poll, Status, Close};

void UseHeadlessDisplay(HeadlessRecording recording)
{
    Recording = std::move(recording);
    ForceDisplay(&HeadlessBackend);
}
