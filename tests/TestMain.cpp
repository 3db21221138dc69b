#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // One JUCE session for every test: message manager, timers and (under Xvfb) the desktop.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
