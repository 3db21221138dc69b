#include "tests/ui/PrivateDisplay.h"

#include <cstdlib>

// Windows has no X server to start: there the tests that need one skip.
#if ! JUCE_WINDOWS
PrivateDisplay::PrivateDisplay()
{
    mPreviousDisplay = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});

    // A death-test child runs the test again from its start: it is on the display already.
    if (mPreviousDisplay.isNotEmpty() && juce::SystemStats::getEnvironmentVariable ("QV2_PRIVATE_DISPLAY", {}) == mPreviousDisplay)
    {
        mPreviousDisplay = {};
        mName = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
        return;
    }

    // The server picks a free display and writes its number, then a newline, once it is ready.
    if (! mServer.start (juce::StringArray { "Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp" },
                         juce::ChildProcess::wantStdOut))
        return;

    juce::String number;
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    while (! number.endsWithChar ('\n') && juce::Time::getMillisecondCounter() < deadline)
    {
        char buffer[16] = {};

        if (mServer.readProcessOutput (buffer, sizeof (buffer) - 1) <= 0)
            break;

        number += buffer;
    }

    if (! number.trim().containsOnly ("0123456789") || number.trim().isEmpty())
        return;

    mName = ":" + number.trim();
    setenv ("DISPLAY", mName.toRawUTF8(), 1);
    setenv ("QV2_PRIVATE_DISPLAY", mName.toRawUTF8(), 1);
}

PrivateDisplay::~PrivateDisplay()
{
    if (mPreviousDisplay.isNotEmpty())
    {
        setenv ("DISPLAY", mPreviousDisplay.toRawUTF8(), 1);
        unsetenv ("QV2_PRIVATE_DISPLAY");
    }

    if (mServer.isRunning())
        mServer.kill();
}
#else
PrivateDisplay::PrivateDisplay() = default;
PrivateDisplay::~PrivateDisplay() = default;
#endif
