// A second X client for the hotkey tests: grabs one key combination on the
// root window, says "grabbed" and holds it until its standard input closes.
//   tavro_test_key_grabber <keysym name> <modifier mask>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <keysym name> <modifier mask>\n", argv[0]);
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    const KeySym keysym = XStringToKeysym(argv[1]);
    const KeyCode keycode = XKeysymToKeycode(display, keysym);
    if (keysym == NoSymbol || keycode == 0) {
        std::fprintf(stderr, "no key %s\n", argv[1]);
        return 1;
    }
    const unsigned modifiers = unsigned(std::strtoul(argv[2], nullptr, 0));
    XGrabKey(display, keycode, modifiers, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    std::printf("grabbed\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    XCloseDisplay(display);
    return 0;
}
