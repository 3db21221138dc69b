// Starts a program and answers how long it took until it mapped a top-level window.
//
//   qv2-bench-window TIMEOUT_MS PROGRAM [ARGUMENT...]
//
// Prints "PID MS" (MS: milliseconds from the start of the program until the X server mapped a
// top-level window that carries the program's process id) and leaves the program running for the
// caller to measure further and end; the program writes to stderr only. Without such a window in time it ends the program and exits 1.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/select.h>
#include <unistd.h>

namespace
{
long WindowPid (Display* display, Window window, Atom pidAtom)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    long pid = -1;

    if (XGetWindowProperty (display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success
        && data != nullptr)
    {
        if (type == XA_CARDINAL && format == 32 && count == 1)
            pid = (long) *reinterpret_cast<unsigned long*> (data);

        XFree (data);
    }

    return pid;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: qv2-bench-window TIMEOUT_MS PROGRAM [ARGUMENT...]\n");
        return 2;
    }

    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        std::fprintf (stderr, "qv2-bench-window: no X display\n");
        return 2;
    }

    // Listen before the program starts, so that no map goes unseen.
    const auto root = DefaultRootWindow (display);
    const auto pidAtom = XInternAtom (display, "_NET_WM_PID", False);
    XSelectInput (display, root, SubstructureNotifyMask);
    XSync (display, False);

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds (std::atol (argv[1]));
    const pid_t child = fork();

    if (child == 0)
    {
        // Its output goes to stderr: stdout is for the answer, and whoever reads it waits for it to close.
        dup2 (STDERR_FILENO, STDOUT_FILENO);
        execvp (argv[2], argv + 2);
        std::perror ("qv2-bench-window");
        _exit (127);
    }

    while (Clock::now() < deadline)
    {
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);

            if (event.type == MapNotify && WindowPid (display, event.xmap.window, pidAtom) == child)
            {
                const auto ms = std::chrono::duration<double, std::milli> (Clock::now() - start).count();
                std::printf ("%d %.1f\n", (int) child, ms);
                XCloseDisplay (display);
                return 0;
            }
        }

        // Wait for the next event on the connection, a tenth of a second at most.
        const int fd = ConnectionNumber (display);
        fd_set fds;
        FD_ZERO (&fds);
        FD_SET (fd, &fds);
        timeval timeout { 0, 100000 };
        select (fd + 1, &fds, nullptr, nullptr, &timeout);
    }

    std::fprintf (stderr, "qv2-bench-window: no window mapped in time\n");
    kill (child, SIGTERM);
    XCloseDisplay (display);
    return 1;
}
