// Writes the root window of the X display as a binary PPM on standard output; given a title,
// only the mapped top-level window whose title begins with it.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>

namespace {

// Whether the window's WM_NAME, in whatever encoding, begins with the bytes of `prefix`.
bool title_begins_with(Display* display, Window window, const char* prefix) {
    XTextProperty name{};
    if (!XGetWMName(display, window, &name) || !name.value) return false;
    const std::size_t length = std::strlen(prefix);
    const bool match = name.nitems >= length && std::memcmp(name.value, prefix, length) == 0;
    XFree(name.value);
    return match;
}

// The topmost mapped child of the root whose title begins with `prefix`, or the root.
Window window_titled(Display* display, const char* prefix) {
    Window root = DefaultRootWindow(display);
    Window found = root, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return root;
    for (unsigned i = 0; i < count; ++i) {  // bottom to top
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable && title_begins_with(display, children[i], prefix)) {
            found = children[i];
        }
    }
    if (children) XFree(children);
    return found;
}

}  // namespace

int main(int argc, char* argv[]) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "x11_screenshot: cannot open the display\n");
        return 1;
    }
    Window window = argc > 1 ? window_titled(display, argv[1]) : DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) {
        std::fprintf(stderr, "x11_screenshot: XGetImage failed\n");
        return 1;
    }
    std::printf("P6\n%d %d\n255\n", attributes.width, attributes.height);
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            unsigned long pixel = XGetPixel(image, x, y);
            unsigned char rgb[3] = {static_cast<unsigned char>((pixel & image->red_mask) >> 16),
                                    static_cast<unsigned char>((pixel & image->green_mask) >> 8),
                                    static_cast<unsigned char>(pixel & image->blue_mask)};
            std::fwrite(rgb, 1, 3, stdout);
        }
    }
    XDestroyImage(image);
    XCloseDisplay(display);
    return 0;
}
