// Test program. "foreign_windows <lineage> <kind>:<title>..." opens one top-level window per
// argument on the display named by DISPLAY, each carrying the id of the process that opens them
// as _NET_WM_PID and the title as _NET_WM_NAME in UTF-8. Kinds: "normal", "unmapped",
// "override-redirect" and "tool" (a utility window type). The windows belong to a process
// forked at once: with lineage "unrelated" its parent exits, so it is no descendant of whoever
// started the program; with "descendant" its parent waits for it, so it is a grandchild.
// Once every window exists it prints its process id, then the window ids, one decimal line each
// in argument order. It then reads commands from standard input: "close <index>" destroys that
// window and answers "closed". At the end of standard input it destroys its windows and exits,
// so it never outlives the process that started it.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

enum class Kind { Normal, Unmapped, OverrideRedirect, Tool, Unknown };

Kind kind_named(std::string_view name) {
    if (name == "normal") return Kind::Normal;
    if (name == "unmapped") return Kind::Unmapped;
    if (name == "override-redirect") return Kind::OverrideRedirect;
    if (name == "tool") return Kind::Tool;
    return Kind::Unknown;
}

class WindowMaker {
  public:
    explicit WindowMaker(Display* display)
        : display_(display),
          pid_(static_cast<unsigned long>(getpid())),
          net_wm_pid_(XInternAtom(display, "_NET_WM_PID", False)),
          net_wm_name_(XInternAtom(display, "_NET_WM_NAME", False)),
          utf8_string_(XInternAtom(display, "UTF8_STRING", False)),
          window_type_(XInternAtom(display, "_NET_WM_WINDOW_TYPE", False)),
          utility_type_(XInternAtom(display, "_NET_WM_WINDOW_TYPE_UTILITY", False)) {}

    Window make(Kind kind, std::string_view title) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = kind == Kind::OverrideRedirect;
        const Window window =
            XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, 100, 100, 0, CopyFromParent,
                          InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
        XChangeProperty(display_, window, net_wm_pid_, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid_), 1);
        XChangeProperty(display_, window, net_wm_name_, utf8_string_, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()),
                        static_cast<int>(title.size()));
        if (kind == Kind::Tool) {
            XChangeProperty(display_, window, window_type_, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&utility_type_), 1);
        }
        if (kind != Kind::Unmapped) XMapWindow(display_, window);
        return window;
    }

  private:
    Display* display_;
    unsigned long pid_;
    Atom net_wm_pid_, net_wm_name_, utf8_string_, window_type_, utility_type_;
};

// Forks the window owner; only the owner returns.
bool become_window_owner(std::string_view lineage) {
    if (lineage != "unrelated" && lineage != "descendant") {
        std::fprintf(stderr, "foreign_windows: not a lineage: %.*s\n",
                     static_cast<int>(lineage.size()), lineage.data());
        return false;
    }
    const pid_t owner = fork();
    if (owner < 0) return false;
    if (owner == 0) return true;
    int status = 0;
    if (lineage == "descendant") waitpid(owner, &status, 0);
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2 || !become_window_owner(argv[1])) return 2;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "foreign_windows: cannot open the display\n");
        return 1;
    }
    WindowMaker maker(display);
    std::vector<Window> windows;
    for (int i = 2; i < argc; ++i) {
        const std::string_view spec = argv[i];
        const auto colon = spec.find(':');
        const Kind kind =
            colon == std::string_view::npos ? Kind::Unknown : kind_named(spec.substr(0, colon));
        if (kind == Kind::Unknown) {
            std::fprintf(stderr, "foreign_windows: not a window: %s\n", argv[i]);
            return 2;
        }
        windows.push_back(maker.make(kind, spec.substr(colon + 1)));
    }
    XSync(display, False);
    std::printf("%ld\n", static_cast<long>(getpid()));
    for (const Window window : windows) std::printf("%lu\n", window);
    std::fflush(stdout);

    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        std::size_t index = 0;
        if (std::sscanf(line, "close %zu", &index) == 1 && index < windows.size() &&
            windows[index] != 0) {
            XDestroyWindow(display, std::exchange(windows[index], 0));
            XSync(display, False);
            std::puts("closed");
        } else {
            std::puts("unknown command");
        }
        std::fflush(stdout);
    }
    // Gone before the end of standard output tells the starter so.
    for (const Window window : windows) {
        if (window != 0) XDestroyWindow(display, window);
    }
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
