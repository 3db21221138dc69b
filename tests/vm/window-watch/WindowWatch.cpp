/*
 * Measures from outside, on one thread and one X connection, how quickly a window's program
 * answers, and reports it as lines on standard output. Run repeats the same steps: empty the X
 * queue into HandleEvent, send a probe when one is due, wait in poll, look at the thread that owes
 * a reply, then carry out the commands read. mProbeSentMs links them: zero or more is the time an
 * unanswered probe counts from, negative means none is out. mWindow is set once and kept even
 * after the window is destroyed, which mGone records.
 */
#include "tests/vm/window-watch/WindowWatch.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sstream>
#include <unistd.h>

namespace
{
// How often the window is asked to paint while no reply is awaited, and what counts as a stall.
constexpr double smProbeIntervalMs = 10.0;
constexpr double smStallMs = 100.0;

// Xlib's default handler ends the program on an error. With this one the failed call returns zero
// or null instead, which the callers test. The value returned here is ignored.
int IgnoreError (Display*, XErrorEvent*) { return 0; }
} // namespace

WindowWatch::WindowWatch (std::string titlePrefix)
    : mTitlePrefix (std::move (titlePrefix))
{
}

WindowWatch::~WindowWatch()
{
    if (mDisplay != nullptr)
        XCloseDisplay (mDisplay);
}

double WindowWatch::NowMs()
{
    timespec now {};
    clock_gettime (CLOCK_MONOTONIC, &now);
    return (double) now.tv_sec * 1000.0 + (double) now.tv_nsec / 1.0e6;
}

// Flushed line by line: into a pipe stdout is buffered in blocks, and a reader waiting for an
// answer would not get it.
void WindowWatch::Print (const std::string& line)
{
    std::fputs ((line + "\n").c_str(), stdout);
    std::fflush (stdout);
}

static std::string Ms (double ms)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.1f", ms);
    return text;
}

// The first name that yields text wins, and a window without a title, or already destroyed, gives
// an empty string. The length of 1024 counts 32-bit units, so at most 4096 bytes are read.
std::string WindowWatch::TitleOf (Window window)
{
    // JUCE writes WM_NAME as UTF8_STRING, which XFetchName does not read.
    for (const auto* name : { "_NET_WM_NAME", "WM_NAME" })
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;

        if (XGetWindowProperty (mDisplay, window, XInternAtom (mDisplay, name, False), 0, 1024, False, AnyPropertyType, &type, &format, &count, &after, &data) == Success
            && data != nullptr)
        {
            // The count is in items of the property's format, so it is a byte count only for
            // format 8; other formats are taken as no title.
            std::string title ((const char*) data, format == 8 ? count : 0);
            XFree (data);

            if (! title.empty())
                return title;
        }
    }

    return {};
}

// Takes the first viewable child of the root whose title starts with the prefix; rfind from
// position 0 tests only the start. Callers ask only while mWindow is 0, so a later window with a
// matching title never replaces the first.
bool WindowWatch::FindWindow()
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;

    if (! XQueryTree (mDisplay, DefaultRootWindow (mDisplay), &root, &parent, &children, &count))
        return false;

    for (unsigned int i = 0; i < count && mWindow == 0; ++i)
    {
        XWindowAttributes attributes {};

        if (XGetWindowAttributes (mDisplay, children[i], &attributes) && attributes.map_state == IsViewable
            && TitleOf (children[i]).rfind (mTitlePrefix, 0) == 0)
            mWindow = children[i];
    }

    if (children != nullptr)
        XFree (children);

    return mWindow != 0;
}

// Needs mWindow set. Until this has run, mDamage is 0 and HandleEvent takes no event for a reply.
void WindowWatch::StartWatching()
{
    int errorBase = 0;

    if (! XDamageQueryExtension (mDisplay, &mDamageEventBase, &errorBase))
    {
        Print ("error no DAMAGE extension");
        std::exit (1);
    }

    // Raw rectangles report each drawing as it happens. The other levels gather damage and stay
    // quiet until it is subtracted, which nothing here does.
    mDamage = XDamageCreate (mDisplay, mWindow, XDamageReportRawRectangles);

    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;

    if (XGetWindowProperty (mDisplay, mWindow, XInternAtom (mDisplay, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success
        && data != nullptr)
    {
        // Xlib hands out 32-bit items as longs, eight bytes each on 64-bit systems, hence the
        // cast. Without a usable property mPid stays 0 and Run never looks at the thread.
        if (count == 1 && format == 32)
            mPid = (int) *reinterpret_cast<unsigned long*> (data);

        XFree (data);
    }

    Print ("window " + Ms (NowMs()) + " " + std::to_string (mWindow) + " " + Where() + " pid " + std::to_string (mPid));
    XFlush (mDisplay);
}

std::string WindowWatch::Where()
{
    XWindowAttributes attributes {};
    int x = 0, y = 0;
    Window child = 0;

    // Attributes give a position relative to the parent, which may be a window manager's frame, so
    // the window's own corner is translated to root coordinates.
    if (mWindow == 0 || mGone || ! XGetWindowAttributes (mDisplay, mWindow, &attributes)
        || ! XTranslateCoordinates (mDisplay, mWindow, DefaultRootWindow (mDisplay), 0, 0, &x, &y, &child))
        return "none";

    return std::to_string (x) + " " + std::to_string (y) + " " + std::to_string (attributes.width) + " " + std::to_string (attributes.height);
}

// Call only when no reply is awaited, since it overwrites mProbeSentMs. mLastProbeMs gets the same
// time but outlives the answer and paces the probes: sent at 1000 and answered at 1003, the next
// goes out at 1010 or later.
void WindowWatch::Probe()
{
    XEvent event {};
    event.xexpose.type = Expose;
    event.xexpose.display = mDisplay;
    event.xexpose.window = mWindow;
    event.xexpose.x = 0;
    event.xexpose.y = 0;
    event.xexpose.width = 1;
    event.xexpose.height = 1;
    event.xexpose.count = 0;
    XSendEvent (mDisplay, mWindow, False, ExposureMask, &event);
    XFlush (mDisplay);
    mProbeSentMs = mLastProbeMs = NowMs();
}

// Closes the awaited probe. Sent at 1000.0 and answered at 1130.5, it gives a length of 130.5 and
// the line "stall 1000.0 130.5 ..."; a length of exactly 100 is no stall. The start and mBusyIn
// are cleared last because the line uses both.
void WindowWatch::Answered (double atMs)
{
    const auto length = atMs - mProbeSentMs;
    mReplies.push_back (length);

    if (length > mLongestMs)
    {
        mLongestMs = length;
        mLongestAtMs = mProbeSentMs;
    }

    if (length > smStallMs)
    {
        ++mOver100;
        Print ("stall " + Ms (mProbeSentMs) + " " + Ms (length) + " " + (mBusyIn.empty() ? "running" : mBusyIn));
    }

    mProbeSentMs = -1.0;
    mBusyIn.clear();
}

// Gives an empty string when the file cannot be opened or read, as when the process has ended.
// Text beyond 255 characters is cut.
static std::string ReadLine (const std::string& path)
{
    char text[256] = {};

    if (auto* file = std::fopen (path.c_str(), "r"))
    {
        if (std::fgets (text, sizeof (text), file) == nullptr)
            text[0] = 0;

        std::fclose (file);
    }

    return text;
}

void WindowWatch::LookAtMessageThread()
{
    // The message thread is the program's first: its state, and where in the kernel it sleeps
    // (neither read makes the kernel wait for the thread).
    const auto task = "/proc/" + std::to_string (mPid) + "/task/" + std::to_string (mPid) + "/";
    const auto stat = ReadLine (task + "stat");
    // The name in parentheses may itself hold spaces or parentheses, so the search is for the last
    // one. In "1234 (a b) S 1" it is at index 9 and the state at 11.
    const auto afterName = stat.rfind (')');
    const char state = afterName != std::string::npos && afterName + 2 < stat.size() ? stat[afterName + 2] : '?';

    // mBusyIn is left alone here, so a stall names the last place the thread was seen asleep in,
    // and "running" only if there was none since the count began.
    if (state == 'R')
        return;

    const auto where = ReadLine (task + "wchan");

    // Asleep in poll is the message loop waiting for something to do: free to answer. A reply
    // still awaited then waits for the X server's drawing, not for the program, and counts from
    // here.
    if (state == 'S' && (where == "do_sys_poll" || where == "poll_schedule_timeout.constprop.0" || where == "do_epoll_wait" || where == "ep_poll"))
    {
        mProbeSentMs = NowMs();
        mBusyIn.clear();
        return;
    }

    mBusyIn = std::string (1, state) + ":" + where;
}

void WindowWatch::HandleEvent (XEvent& event)
{
    const auto now = NowMs();

    if (mDamage != 0 && event.type == mDamageEventBase + XDamageNotify)
    {
        const auto& damage = *reinterpret_cast<XDamageNotifyEvent*> (&event);

        // Drawing elsewhere in the window is no reply, nor is drawing at the corner while no probe
        // is out.
        if (damage.drawable == mWindow && damage.area.x <= 0 && damage.area.y <= 0 && damage.area.width > 0 && damage.area.height > 0
            && mProbeSentMs >= 0.0)
            Answered (now);

        return;
    }

    switch (event.type)
    {
        case MapNotify:
        {
            const auto window = event.xmap.window;
            XWindowAttributes attributes {};
            // If the window is already gone this fails and the attributes stay zero, so the line
            // is still printed, with zeros.
            XGetWindowAttributes (mDisplay, window, &attributes);
            // Selected before the title is read: a title set earlier is read below, and one set
            // later brings a PropertyNotify, so none is missed.
            XSelectInput (mDisplay, window, PropertyChangeMask);
            Print ("map " + Ms (now) + " " + std::to_string (window) + " " + std::to_string (attributes.x) + " " + std::to_string (attributes.y) + " "
                   + std::to_string (attributes.width) + " " + std::to_string (attributes.height) + " \"" + TitleOf (window) + "\"");

            if (mWindow == 0 && FindWindow())
                StartWatching();

            break;
        }
        case PropertyNotify:
            if (event.xproperty.atom == XA_WM_NAME || event.xproperty.atom == XInternAtom (mDisplay, "_NET_WM_NAME", False))
            {
                Print ("title " + Ms (now) + " " + std::to_string (event.xproperty.window) + " \"" + TitleOf (event.xproperty.window) + "\"");

                // A window may be mapped first and titled afterwards; this catches the one that
                // did not match when it was mapped.
                if (mWindow == 0 && FindWindow())
                    StartWatching();
            }
            break;
        case UnmapNotify:
            Print ("unmap " + Ms (now) + " " + std::to_string (event.xunmap.window));
            break;
        case DestroyNotify:
            Print ("destroy " + Ms (now) + " " + std::to_string (event.xdestroywindow.window));

            // Only destruction counts as gone, not unmapping. The awaited reply is dropped without
            // a stall line, and mGone stops further probes and pixel reads.
            if (event.xdestroywindow.window == mWindow && ! mGone)
            {
                mGone = true;
                mProbeSentMs = -1.0;
                Print ("gone " + Ms (now));
            }
            break;
        default:
            break;
    }
}

// On success the caller owns the image and must destroy it. Sizes of zero or less are refused
// before the casts to unsigned; a rectangle reaching outside the window makes XGetImage fail,
// which also gives false.
bool WindowWatch::GetRectangle (int x, int y, int w, int h, XImage*& image)
{
    image = nullptr;

    if (mWindow == 0 || mGone || w <= 0 || h <= 0)
        return false;

    image = XGetImage (mDisplay, mWindow, x, y, (unsigned int) w, (unsigned int) h, AllPlanes, ZPixmap);
    return image != nullptr;
}

// Takes the pixel as eight bits a channel with red highest: 0x336699 gives 51, 102, 153.
static void SplitPixel (unsigned long pixel, int& r, int& g, int& b)
{
    r = (int) ((pixel >> 16) & 0xff);
    g = (int) ((pixel >> 8) & 0xff);
    b = (int) (pixel & 0xff);
}

// With an empty event mask the server delivers the message to the client that created the window.
// It is a request: the program decides whether to close.
static void SendClose (Display* display, Window window, Atom protocols, Atom deleteWindow)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) deleteWindow;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &event);
    XFlush (display);
}

void WindowWatch::HandleCommand (const std::string& line)
{
    std::istringstream words (line);
    std::string tag, command;
    words >> tag >> command;

    if (command == "mark")
    {
        std::string name;
        words >> name;
        const auto now = NowMs();

        // A reply still awaited counts for as long as it has been awaited.
        if (mProbeSentMs >= 0.0 && now - mProbeSentMs > mLongestMs)
        {
            mLongestMs = now - mProbeSentMs;
            mLongestAtMs = mProbeSentMs;
        }

        // The median reply says what answering costs here at all (under software emulation, much).
        std::sort (mReplies.begin(), mReplies.end());
        // With an even number of replies this is the upper of the middle two: 3, 5, 9, 40 gives
        // index 2, so 9.
        const auto median = mReplies.empty() ? 0.0 : mReplies[mReplies.size() / 2];
        Print (tag + " mark " + name + " " + Ms (now) + " longest " + Ms (mLongestMs) + " at " + Ms (mLongestAtMs) + " over100 "
               + std::to_string (mOver100) + " replies " + std::to_string (mReplies.size()) + " median " + Ms (median));
        // mProbeSentMs is kept, so a reply still awaited also counts in full after the mark. Sent
        // at 1000 and marked at 1250, it shows as 250 now and, if answered at 1400, as 400 next
        // time.
        mLongestMs = mLongestAtMs = 0.0;
        mOver100 = 0;
        mReplies.clear();
        return;
    }

    if (command == "close")
    {
        SendClose (mDisplay, mWindow, mProtocols, mDeleteWindow);
        Print (tag + " close " + Ms (NowMs()));
        return;
    }

    if (command == "where")
    {
        Print (tag + " where " + Where());
        return;
    }

    // A line that ends early leaves these defaults, so a missing width or height means 1.
    int x = 0, y = 0, w = 1, h = 1;
    words >> x >> y;

    if (command != "pixel")
        words >> w >> h;

    XImage* image = nullptr;

    if ((command != "pixel" && command != "count" && command != "hash") || ! GetRectangle (x, y, w, h, image))
    {
        Print (tag + " error " + command);
        return;
    }

    int r = 0, g = 0, b = 0;

    if (command == "pixel")
    {
        SplitPixel (XGetPixel (image, 0, 0), r, g, b);
        Print (tag + " pixel " + std::to_string (r) + " " + std::to_string (g) + " " + std::to_string (b));
    }
    else if (command == "count")
    {
        int wr = 0, wg = 0, wb = 0, tolerance = 0, n = 0;
        words >> wr >> wg >> wb >> tolerance;

        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
            {
                SplitPixel (XGetPixel (image, i, j), r, g, b);
                // The tolerance is inclusive and applies to each channel: 200 with tolerance 5
                // accepts 195 to 205. A missing tolerance asks for the exact colour.
                n += std::abs (r - wr) <= tolerance && std::abs (g - wg) <= tolerance && std::abs (b - wb) <= tolerance;
            }

        Print (tag + " count " + std::to_string (n));
    }
    else
    {
        // FNV-1a over the pixels' colours.
        std::uint64_t hash = 14695981039346656037ull;

        // Goes row by row, one step per pixel. The mask drops the bits above the colour, so they
        // cannot change the hash of the same picture.
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                hash = (hash ^ (XGetPixel (image, i, j) & 0xffffff)) * 1099511628211ull;

        char text[24];
        std::snprintf (text, sizeof (text), "%016llx", (unsigned long long) hash);
        Print (tag + " hash " + text);
    }

    XDestroyImage (image);
}

bool WindowWatch::AskToClose (unsigned long window)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    SendClose (display, (Window) window, XInternAtom (display, "WM_PROTOCOLS", False), XInternAtom (display, "WM_DELETE_WINDOW", False));
    // Waits until the server has handled the message before the connection closes.
    XSync (display, False);
    XCloseDisplay (display);
    return true;
}

bool WindowWatch::Run()
{
    mDisplay = XOpenDisplay (nullptr);

    if (mDisplay == nullptr)
        return false;

    // Windows go away between a notice and a question about them.
    XSetErrorHandler (IgnoreError);
    // Selected before the first FindWindow, so a window mapped in between is either found in the
    // list or announced by an event.
    XSelectInput (mDisplay, DefaultRootWindow (mDisplay), SubstructureNotifyMask);

    // A desktop's window manager has made these atoms before any program starts; JUCE looks them
    // up without making them, and without them its window takes no close request.
    mProtocols = XInternAtom (mDisplay, "WM_PROTOCOLS", False);
    mDeleteWindow = XInternAtom (mDisplay, "WM_DELETE_WINDOW", False);
    XSync (mDisplay, False);
    Print ("ready " + Ms (NowMs()));

    if (FindWindow())
        StartWatching();

    bool inputOpen = true;

    while (inputOpen)
    {
        // Xlib may already hold events it read from the socket, which poll would not report, so
        // its queue must be empty before the wait.
        while (XPending (mDisplay) > 0)
        {
            XEvent event {};
            XNextEvent (mDisplay, &event);
            HandleEvent (event);
        }

        const auto now = NowMs();

        if (mWindow != 0 && ! mGone && mProbeSentMs < 0.0 && now - mLastProbeMs >= smProbeIntervalMs)
            Probe();

        pollfd fds[2] = { { ConnectionNumber (mDisplay), POLLIN, 0 }, { STDIN_FILENO, POLLIN, 0 } };
        // Waits only until the next probe is due: 3.4 ms after the last one, 6 ms. The floor of 1
        // keeps the loop from spinning. While a reply is awaited, the thread is looked at about
        // every 10 ms.
        const auto waitMs = mProbeSentMs < 0.0 ? std::max (1, (int) (smProbeIntervalMs - (NowMs() - mLastProbeMs))) : 10;
        poll (fds, 2, waitMs);

        if (mProbeSentMs >= 0.0 && mPid > 0)
            LookAtMessageThread();

        // A closed pipe can report POLLHUP without POLLIN; the read then returns 0 and ends the
        // loop.
        if ((fds[1].revents & (POLLIN | POLLHUP)) != 0)
        {
            char buffer[512];
            const auto n = read (STDIN_FILENO, buffer, sizeof (buffer));

            if (n <= 0)
            {
                inputOpen = false;
                continue;
            }

            mInput.append (buffer, (size_t) n);

            // One read may bring several lines or part of one. "1 where\n2 ma" runs the first
            // command and keeps "2 ma" until the rest arrives.
            for (auto end = mInput.find ('\n'); end != std::string::npos; end = mInput.find ('\n'))
            {
                const auto line = mInput.substr (0, end);
                mInput.erase (0, end + 1);
                HandleCommand (line);
            }
        }
    }

    return true;
}
