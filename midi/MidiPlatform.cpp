#include "midi/juce/JuceMidiPlatform.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX
    #include "midi/alsa/AlsaMidiPlatform.h"
#elif JUCE_MAC
    #include "midi/coremidi/CoreMidiPlatform.h"
#elif JUCE_WINDOWS
    #include "midi/winmm/WinMmPlatform.h"
#endif

std::unique_ptr<MidiPlatform> MidiPlatform::CreateDefault()
{
#if JUCE_LINUX
    // JUCE's own ALSA output loses the pieces of a split SysEx; the sequencer is reached directly.
    return std::make_unique<AlsaMidiPlatform>();
#elif JUCE_MAC
    // JUCE's own CoreMIDI output closes every piece of a split SysEx; CoreMIDI is reached directly.
    return std::make_unique<CoreMidiPlatform>();
#elif JUCE_WINDOWS
    // JUCE's own WinMM output sends short pieces with midiOutShortMsg and waits on long ones
    // without a bound; WinMM is reached directly.
    return std::make_unique<WinMmPlatform>();
#else
    return std::make_unique<JuceMidiPlatform>();
#endif
}

juce::String MidiPlatform::GetApplicationName()
{
    if (auto* application = juce::JUCEApplicationBase::getInstance())
        return application->getApplicationName();

    return "QV2 Firmware Updater";
}
