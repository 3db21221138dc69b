#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

/**
    Watches a program's window from outside it, as a desktop would: whether the program's message
    thread answers, which top-level windows come and go, and what the window shows.

    Answering is measured with the window's own event handling and painting: every few milliseconds
    the window is told (with a synthetic Expose) that one pixel at its top-left corner needs
    painting, and the time until the server sees the program draw there (DAMAGE) is one reply.
    A program whose message thread is held answers nothing until it is free again, however it is
    held; a modal dialog's own loop answers. The X server draws for everyone, and slowly under
    software emulation: while a reply is awaited the message thread itself (the program's first
    thread, its pid from _NET_WM_PID) is looked at in /proc, and when it sleeps in its message
    loop's poll, free to answer, the wait counts from there. A stall names the state and kernel
    function the thread was last seen waiting in ("running" when it was busy).

    Start it before the program: it makes the window manager's atoms that JUCE needs to take a
    close request.

    Every line it prints starts with what it is and the time in milliseconds of CLOCK_MONOTONIC
    (the clock of the emulated device's records):
        ready MS                         connected, the atoms a close request needs made
        window MS ID X Y W H pid PID     the program's window, mapped (printed once)
        map MS ID X Y W H "TITLE"        a top-level window mapped
        unmap MS ID / destroy MS ID      a top-level window gone
        stall MS LENGTH WHERE            a reply that took longer than 100 ms, from its request
        gone MS                          the program's window destroyed
    Commands, one a line on standard input, each answered on a line that starts with its tag:
        TAG mark NAME          the replies since the last mark: "TAG mark NAME MS longest L at T
                               over100 N replies R median M"
        TAG pixel X Y          "TAG pixel R G B" of the window's pixel
        TAG count X Y W H R G B TOLERANCE
                               "TAG count N": pixels of the rectangle within TOLERANCE of R G B
        TAG hash X Y W H       "TAG hash HEX" of the rectangle's pixels
        TAG where              "TAG where X Y W H": the window on the screen now
        TAG close              asks the window to close (WM_DELETE_WINDOW, as a title bar's close
                               button does); "TAG close MS"
*/
class WindowWatch
{
public:
    explicit WindowWatch (std::string titlePrefix);
    ~WindowWatch();

    /** Asks a window to close from a connection of its own; false without a display. */
    static bool AskToClose (unsigned long window);

    /** Runs until standard input ends; false when the display cannot be opened. */
    bool Run();

private:
    static double NowMs();
    void Print (const std::string& line);

    bool FindWindow();
    void StartWatching();
    std::string TitleOf (Window window);
    std::string Where();
    void HandleEvent (XEvent& event);
    void HandleCommand (const std::string& line);
    void Probe();
    void Answered (double atMs);
    void LookAtMessageThread();

    bool GetRectangle (int x, int y, int w, int h, XImage*& image);

    const std::string mTitlePrefix;
    Display* mDisplay = nullptr;
    Window mWindow = 0;
    bool mGone = false;
    int mDamageEventBase = 0;
    unsigned long mDamage = 0;

    // The reply awaited, and what the replies since the last mark showed.
    Atom mProtocols = 0;
    Atom mDeleteWindow = 0;
    int mPid = 0;
    double mProbeSentMs = -1.0;
    std::string mBusyIn;
    double mLastProbeMs = 0.0;
    double mLongestMs = 0.0;
    double mLongestAtMs = 0.0;
    int mOver100 = 0;
    std::vector<double> mReplies;

    std::string mInput;
};
