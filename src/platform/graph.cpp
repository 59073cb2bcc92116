/*
 * Provides the graphics calls of the demo on top of interchangeable display backends. InitGraph
 * picks and opens one backend, by force or from the driver file, and clears two pages in memory.
 * Drawing goes to the active page, and SetVisualPage hands a page to the backend to show. Most
 * drawing and page calls need an open display and end the program without one.
 */
#include "platform/graph.h"

#include "platform/backend.h"
#include "platform/driver_file.h"
#include "platform/headless.h"
#include "platform/port.h"
#ifdef __EMSCRIPTEN__
#include "platform/canvas.h"
#else
#include "platform/terminal.h"
#include "platform/window.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// `display = auto` tries them in this order.
const DisplayBackend* const Backends[] = {
#ifdef __EMSCRIPTEN__
    &CanvasBackend,
#else
    &WindowBackend,
    &TerminalBackend,
#endif
    &HeadlessBackend,
};

uint8_t Pages[2][PageSize];
int Visual = 0;
int Active = 0;
// Null means that no display is open. ActivePixels is set and cleared along with it, so PutPixel
// can test that pointer alone.
const DisplayBackend* OpenBackend = nullptr;
uint8_t* ActivePixels = nullptr;  // the active page while a display is open
const DisplayBackend* ForcedBackend = nullptr;

[[noreturn]] void GraphicsNotInitialized()
{
    std::fputs("BGI Error: Graphics not initialized (use InitGraph)\n", stdout);
    std::fflush(stdout);
    std::exit(1);
}

void RequireOpen()
{
    if (OpenBackend == nullptr)
        GraphicsNotInitialized();
}

// A display named in the settings is the only one tried, with no fallback to another. With auto,
// the first that opens wins, and the reasons of those that failed are joined into one message.
const DisplayBackend* OpenChosenBackend(const DriverSettings& settings, std::string& why)
{
    if (settings.display != "auto") {
        for (const DisplayBackend* backend : Backends)
            if (settings.display == backend->name)
                return backend->open(settings, why) ? backend : nullptr;
        why = "display '" + settings.display + "' is not built into this program";
        return nullptr;
    }
    std::string reasons;
    for (const DisplayBackend* backend : Backends) {
        if (!backend->tried_by_auto)
            continue;
        std::string backend_why;
        if (backend->open(settings, backend_why))
            return backend;
        reasons += (reasons.empty() ? "" : "; ") + std::string(backend->name) + ": " + backend_why;
    }
    why = "display = auto found no display" + (reasons.empty() ? "" : " (" + reasons + ")");
    return nullptr;
}

}  // namespace

// Only the lowest bit counts, so page 2 gives page 0 and no number reaches outside the array.
const uint8_t* PagePixels(int page) { return Pages[page & 1]; }
int VisualPage() { return Visual; }
int ActivePage() { return Active; }

const DisplayBackend* OpenDisplay() { return OpenBackend; }

void ForceDisplay(const DisplayBackend* backend) { ForcedBackend = backend; }

void CloseDisplayForExit()
{
    if (OpenBackend == nullptr)
        return;
    // The state is cleared before the backend closes, so a second call, even one made during the
    // close, finds nothing open and returns.
    const DisplayBackend* backend = OpenBackend;
    OpenBackend = nullptr;
    ActivePixels = nullptr;
    backend->close();
}

void InitGraph(int16_t& GraphDriver, int16_t& GraphMode, const char* PathToDriver)
{
    // A display still open from an earlier call is closed first, even if this call then fails.
    CloseDisplayForExit();
    std::string why;
    const DisplayBackend* backend = nullptr;
    if (GraphDriver != VGA || GraphMode != VGAMed) {
        why = "only the VGA driver's 640x350 mode is available";
    } else if (ForcedBackend != nullptr) {
        backend = ForcedBackend->open(DriverSettings{}, why) ? ForcedBackend : nullptr;
    } else {
        DriverSettings settings;
        std::string file;
        if (LoadDriverFile(PathToDriver, settings, file, why)) {
            backend = OpenChosenBackend(settings, why);
            if (backend == nullptr)
                why = file + ": " + why;
        }
    }
    // Failure only prints a line and returns, with the arguments unchanged; the next call that
    // requires an open display is the one that ends the program.
    if (backend == nullptr) {
        std::fprintf(stderr, "spincloud: %s\n", why.c_str());
        return;
    }
    std::memset(Pages, 0, sizeof Pages);
    Visual = Active = 0;
    OpenBackend = backend;
    ActivePixels = Pages[Active];
}

void SetVisualPage(int16_t page)
{
    RequireOpen();
    EndIfRequested();
    if (page != 0 && page != 1)
        return;
    Visual = page;
    OpenBackend->show(page);
}

void SetActivePage(int16_t page)
{
    RequireOpen();
    if (page == 0 || page == 1) {
        Active = page;
        ActivePixels = Pages[Active];
    }
}

void ClearDevice()
{
    RequireOpen();
    std::memset(Pages[Active], 0, PageSize);
}

void PutPixel(int16_t x, int16_t y, uint16_t colour)
{
    uint8_t* const page = ActivePixels;
    if (page == nullptr)
        GraphicsNotInitialized();
    // The casts turn negative coordinates into large ones, -1 into 65535, so one comparison for
    // each axis rejects both sides. Points off the page are dropped without an error.
    if (static_cast<uint16_t>(x) < PageWidth && static_cast<uint16_t>(y) < PageHeight)
        page[y * PageWidth + x] = static_cast<uint8_t>(colour);
}

void CloseGraph()
{
    RequireOpen();
    CloseDisplayForExit();
}

void PollDisplay()
{
    if (OpenBackend != nullptr)
        OpenBackend->poll();
}

uint16_t ReadPortWord(uint16_t port)
{
    if (port != InputStatus1)
        return 0xFFFF;  // nothing answers on any other port
    // With no display open the status reads 0, so a loop waiting for a bit to be set would not
    // end.
    return OpenBackend != nullptr ? OpenBackend->status() : 0;
}
