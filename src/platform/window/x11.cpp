/*
 * Asks an X server directly, through Xlib and XRandR, about refresh rates, the window manager and
 * the window to draw in, and sets a window's title and event mask. Most functions work on the
 * caller's connection; the screensaver lookup opens and closes its own and hands back only a
 * window id. Window properties are read through one helper that turns every mismatch into None.
 * Where a window may already be gone, an error handler that ignores errors is installed for a
 * short stretch and the previous one put back. That handler is shared by the whole process, so the
 * syncs around the swap decide which handler sees which error.
 */
#include "platform/window/x11.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include <cstdio>
#include <cstring>

namespace {

// The window named by `property` of `window`, or None.
::Window WindowProperty(::Display* display, ::Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ::Window named = None;
    // Xlib hands back format 32 data as an array of longs, the size of a Window, so the cast reads
    // one whole id. Any other type, format or count leaves the result None.
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_WINDOW && format == 32 && count == 1)
        named = *reinterpret_cast<::Window*>(data);
    if (data != nullptr)
        XFree(data);
    return named;
}

// Xlib's default handler ends the process on a protocol error; with this one the failing call just
// returns its failure status.
extern "C" int IgnoreXError(::Display*, XErrorEvent*) { return 0; }

}  // namespace

double ModeLineRefreshHz(unsigned long dot_clock, unsigned htotal, unsigned vtotal, bool interlaced,
                         bool double_scanned)
{
    if (dot_clock == 0 || htotal == 0 || vtotal == 0)
        return 0;
    // The product is taken in double, so large totals cannot wrap. For example, 25175000 / (800 x
    // 525) gives 59.94.
    double rate = static_cast<double>(dot_clock) / (static_cast<double>(htotal) * vtotal);
    if (interlaced)
        rate *= 2;
    if (double_scanned)
        rate /= 2;
    return rate;
}

double X11MonitorRefreshHz(_XDisplay* display, unsigned long window)
{
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    // CRTCs and their mode lines came with RandR 1.2, so an older server cannot answer.
    if (!XRRQueryExtension(display, &event_base, &error_base) || !XRRQueryVersion(display, &major, &minor) ||
        (major == 1 && minor < 2))
        return 0;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return 0;
    int middle_x = 0, middle_y = 0;
    ::Window child = None;
    // CRTC positions are in root coordinates, so the window's middle must be translated before it
    // is compared with them.
    XTranslateCoordinates(display, window, attributes.root, attributes.width / 2, attributes.height / 2, &middle_x,
                          &middle_y, &child);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, attributes.root);
    if (resources == nullptr)
        return 0;
    // The monitor under the window's middle; failing that, the first one lit.
    double under = 0, first = 0;
    for (int c = 0; c < resources->ncrtc && under == 0; ++c) {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, resources->crtcs[c]);
        if (crtc == nullptr)
            continue;
        // A CRTC holds only the id of its mode; the timings are in the shared mode list. One that
        // is switched off has mode None and is passed over.
        for (int m = 0; m < resources->nmode && crtc->mode != None; ++m) {
            if (resources->modes[m].id != crtc->mode)
                continue;
            const XRRModeInfo& mode = resources->modes[m];
            const double rate =
                ModeLineRefreshHz(mode.dotClock, mode.hTotal, mode.vTotal, (mode.modeFlags & RR_Interlace) != 0,
                                  (mode.modeFlags & RR_DoubleScan) != 0);
            if (first == 0)
                first = rate;
            // The right and bottom edges are exclusive: a monitor 1920 wide at x 0 covers 0 to
            // 1919, and 1920 belongs to its neighbour.
            if (middle_x >= crtc->x && middle_x < crtc->x + static_cast<int>(crtc->width) && middle_y >= crtc->y &&
                middle_y < crtc->y + static_cast<int>(crtc->height))
                under = rate;
        }
        XRRFreeCrtcInfo(crtc);
    }
    XRRFreeScreenResources(resources);
    return under > 0 ? under : first;
}

bool X11HasWindowManager(_XDisplay* display)
{
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const ::Window manager = WindowProperty(display, DefaultRootWindow(display), check);
    if (manager == None)
        return false;
    // A window manager that has gone may leave the property naming a window that is gone too.
    XSync(display, False);
    const auto previous = XSetErrorHandler(IgnoreXError);
    const bool alive = WindowProperty(display, manager, check) == manager;
    // Errors arrive asynchronously; this collects any still pending before the caller's handler
    // returns.
    XSync(display, False);
    XSetErrorHandler(previous);
    return alive;
}

void X11SetUtf8Title(Display* display, unsigned long window, const char* title)
{
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    // With format 8 the length counts bytes, not characters, and leaves out the terminating zero.
    XChangeProperty(display, window, name, utf8, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(title),
                    static_cast<int>(std::strlen(title)));
    XFlush(display);
}

unsigned long X11FindScreensaverWindow(unsigned long window, std::string& why)
{
    ::Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        const char* name = XDisplayName(nullptr);
        why = std::string("cannot connect to the X display '") + (name != nullptr ? name : "") + "'";
        return 0;
    }
    const auto previous = XSetErrorHandler(IgnoreXError);
    ::Window found = None;
    if (window != 0) {
        XWindowAttributes attributes;
        char shown[32];
        std::snprintf(shown, sizeof shown, "0x%lX", window);
        if (!XGetWindowAttributes(display, window, &attributes))
            why = std::string("there is no window ") + shown + " on this display";
        else if (attributes.c_class == InputOnly)
            why = std::string("the window ") + shown + " takes input only: nothing can be drawn in it";
        else
            found = window;
    } else {
        const ::Window root = DefaultRootWindow(display);
        const Atom virtual_root = XInternAtom(display, "__SWM_VROOT", False);
        ::Window root_again = None, parent = None, *children = nullptr;
        unsigned count = 0;
        // The first child with a valid property wins and ends the search.
        if (XQueryTree(display, root, &root_again, &parent, &children, &count))
            for (unsigned i = 0; i < count && found == None; ++i)
                found = WindowProperty(display, children[i], virtual_root);
        if (children != nullptr)
            XFree(children);
        if (found == None)
            found = root;
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return found;
}

void X11FollowResizes(_XDisplay* display, unsigned long window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return;
    // Only this client's own mask changes; the owner's and the window manager's stay as they are.
    XSelectInput(display, window, attributes.your_event_mask | StructureNotifyMask | ExposureMask);
    XFlush(display);
}
