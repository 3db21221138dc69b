#pragma once

#include <juce_core/juce_core.h>

/**
    An X server of its own for a test that needs the input focus, which the other tests' windows
    on the shared display would take away at any moment. While it exists, DISPLAY names it, so a
    death-test child started meanwhile runs on it alone.
*/
class PrivateDisplay
{
public:
    PrivateDisplay();
    ~PrivateDisplay();

    bool IsRunning() const { return mName.isNotEmpty(); }

private:
    juce::ChildProcess mServer;
    juce::String mName;
    juce::String mPreviousDisplay;

    JUCE_DECLARE_NON_COPYABLE (PrivateDisplay)
};
