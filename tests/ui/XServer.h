#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The X server under the tests (the suite runs under Xvfb). macOS has none: there HaveDisplay says
    false and the tests that send events skip. */
namespace XServer
{
/** Whether there is an X display to talk to. */
bool HaveDisplay();

/** Outside a JUCE application nothing quiets the X errors that a server without a window manager
    answers some requests with (JUCE asks for window-manager properties that do not exist there),
    and Xlib's default handler ends the process. This installs a handler that ignores them, as the
    framework's own does in an application. Call it before any window (an alert box too) is made. */
void QuietErrors();

/** Puts the component on the desktop as a window of its own. */
void PutOnDesktop (juce::Component& component);

/** Sends a key press or release, as the X server would, to the window of a component on the
    desktop. The framework learns from these events which keys are held down. */
void SendKey (juce::Component& onDesktop, char letter, bool press, bool shift = false);
/** Whether the X server has mapped the window of a component on the desktop. */
bool IsMapped (juce::Component& onDesktop);

/** Sends a press and a release of the left mouse button at a point of the component's window. */
void SendClick (juce::Component& onDesktop, juce::Point<int> position);
} // namespace XServer
