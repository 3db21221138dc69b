#include "midi/JuceMidiPlatform.h"

#if JUCE_LINUX
    #include "midi/AlsaMidiPlatform.h"
#elif JUCE_MAC
    #include "midi/CoreMidiPlatform.h"
#endif

std::unique_ptr<MidiPlatform> MidiPlatform::CreateDefault()
{
#if JUCE_LINUX
    // JUCE's own ALSA output loses the pieces of a split SysEx; the sequencer is reached directly.
    return std::make_unique<AlsaMidiPlatform>();
#elif JUCE_MAC
    // JUCE's own CoreMIDI output closes every piece of a split SysEx; CoreMIDI is reached directly.
    return std::make_unique<CoreMidiPlatform>();
#else
    return std::make_unique<JuceMidiPlatform>();
#endif
}
