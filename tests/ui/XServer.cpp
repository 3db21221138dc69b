#include "tests/ui/XServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace XServer
{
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

    // Distinct times, so that a release is never taken for part of an auto-repeat.
    static Time time = 1000;

    XKeyEvent event {};
    event.type = press ? KeyPress : KeyRelease;
    event.display = display;
    event.window = (Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    event.root = DefaultRootWindow (display);
    event.subwindow = None;
    event.time = time += 10;
    event.x = event.y = event.x_root = event.y_root = 1;
    event.state = shift ? ShiftMask : 0;
    event.keycode = XKeysymToKeycode (display, XStringToKeysym (juce::String::charToString ((juce::juce_wchar) letter).toRawUTF8()));
    event.same_screen = True;

    XSendEvent (display, event.window, True, press ? KeyPressMask : KeyReleaseMask, reinterpret_cast<XEvent*> (&event));
    XSync (display, False);
    XCloseDisplay (display);
}
} // namespace XServer
