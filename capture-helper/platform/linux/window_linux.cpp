// Windows on Linux are X11 windows: the handle is the window id and the owning process comes
// from the window's _NET_WM_PID property. X11 knows no threads, so the "thread id" reported
// is the process id.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <memory>

#include "capture_platform.h"

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

thread_local bool requestFailed = false;

int NoteError(Display*, XErrorEvent*) {
    requestFailed = true;
    return 0;
}

// X11 ids are 29 bits wide; a larger handle names no window (and must not be truncated into
// one that exists).
Window WindowOf(HWND window) {
    const auto value = reinterpret_cast<std::uintptr_t>(window);
    return value > 0x1FFFFFFF ? 0 : static_cast<Window>(value);
}

// The window's attributes, or false when there is no display or no such window.
bool QueryWindow(Display* display, Window window) {
    if (!display || window == 0) return false;
    XErrorHandler previous = XSetErrorHandler(NoteError);
    requestFailed = false;
    XWindowAttributes attributes;
    const Status status = XGetWindowAttributes(display, window, &attributes);
    XSync(display, False);
    XSetErrorHandler(previous);
    return status != 0 && !requestFailed;
}

}  // namespace

BOOL IsWindow(HWND window) {
    const DisplayPtr display(XOpenDisplay(nullptr));
    return QueryWindow(display.get(), WindowOf(window)) ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND window, DWORD* processId) {
    if (processId) *processId = 0;
    const DisplayPtr display(XOpenDisplay(nullptr));
    if (!QueryWindow(display.get(), WindowOf(window))) return 0;

    const Atom pidAtom = XInternAtom(display.get(), "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    XErrorHandler previous = XSetErrorHandler(NoteError);
    const int status = XGetWindowProperty(display.get(), WindowOf(window), pidAtom, 0, 1, False,
                                          XA_CARDINAL, &type, &format, &items, &remaining, &data);
    XSync(display.get(), False);
    XSetErrorHandler(previous);

    DWORD pid = 0;
    if (status == Success && type == XA_CARDINAL && format == 32 && items == 1) {
        // Format-32 properties arrive as longs.
        pid = static_cast<DWORD>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data) XFree(data);
    if (pid == 0) return 0;
    if (processId) *processId = pid;
    return pid;
}
