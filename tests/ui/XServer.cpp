#include "tests/ui/XServer.h"

#if JUCE_LINUX
    #include <X11/Xlib.h>
    #include <X11/Xutil.h>
#endif

namespace XServer
{
#if JUCE_LINUX
bool HaveDisplay()
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    XCloseDisplay (display);
    return true;
}

static int IgnoreError (Display*, XErrorEvent*) { return 0; }

void QuietErrors() { XSetErrorHandler (IgnoreError); }

void PutOnDesktop (juce::Component& component)
{
    QuietErrors();
    component.addToDesktop (0);
    component.setVisible (true);
}

void SendKey (juce::Component& onDesktop, char letter, bool press, bool shift)
{
    auto* peer = onDesktop.getPeer();
    jassert (peer != nullptr);

    auto* display = XOpenDisplay (nullptr);
    jassert (display != nullptr);

    XKeyEvent event {};
    event.type = press ? KeyPress : KeyRelease;
    event.display = display;
    event.window = (Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    event.root = DefaultRootWindow (display);
    event.subwindow = None;
    // The server's time now: JUCE asks for the input focus with the time of the last event it
    // saw, and the server ignores a request older than the last change of focus.
    event.time = CurrentTime;
    event.x = event.y = event.x_root = event.y_root = 1;
    event.state = shift ? ShiftMask : 0;
    event.keycode = XKeysymToKeycode (display, XStringToKeysym (juce::String::charToString ((juce::juce_wchar) letter).toRawUTF8()));
    event.same_screen = True;

    XSendEvent (display, event.window, True, press ? KeyPressMask : KeyReleaseMask, reinterpret_cast<XEvent*> (&event));
    XSync (display, False);
    XCloseDisplay (display);
}
bool IsMapped (juce::Component& onDesktop)
{
    auto* peer = onDesktop.getPeer();

    if (peer == nullptr)
        return false;

    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    XWindowAttributes attributes {};
    const bool mapped = XGetWindowAttributes (display, (Window) (juce::pointer_sized_uint) peer->getNativeHandle(), &attributes) != 0
                        && attributes.map_state == IsViewable;
    XCloseDisplay (display);
    return mapped;
}

void SendClick (juce::Component& onDesktop, juce::Point<int> position)
{
    auto* peer = onDesktop.getPeer();
    jassert (peer != nullptr);

    auto* display = XOpenDisplay (nullptr);
    jassert (display != nullptr);

    for (bool press : { true, false })
    {
        XButtonEvent event {};
        event.type = press ? ButtonPress : ButtonRelease;
        event.display = display;
        event.window = (Window) (juce::pointer_sized_uint) peer->getNativeHandle();
        event.root = DefaultRootWindow (display);
        event.subwindow = None;
        // The server's time now: JUCE asks for the input focus with the time of the last event it
        // saw, and the server ignores a request older than the last change of focus.
        event.time = CurrentTime;
        event.x = position.x;
        event.y = position.y;
        event.x_root = onDesktop.getScreenX() + position.x;
        event.y_root = onDesktop.getScreenY() + position.y;
        event.state = press ? 0 : Button1Mask;
        event.button = Button1;
        event.same_screen = True;

        XSendEvent (display, event.window, True, press ? ButtonPressMask : ButtonReleaseMask, reinterpret_cast<XEvent*> (&event));
        XSync (display, False);
    }

    XCloseDisplay (display);
}
#else
// No X server (macOS): there is nothing to send events to, and the tests that need it skip.
bool HaveDisplay() { return false; }

void QuietErrors() {}

void PutOnDesktop (juce::Component& component)
{
    component.addToDesktop (0);
    component.setVisible (true);
}

void SendKey (juce::Component&, char, bool, bool) { jassertfalse; }

bool IsMapped (juce::Component&) { return false; }

void SendClick (juce::Component&, juce::Point<int>) { jassertfalse; }
#endif
} // namespace XServer
