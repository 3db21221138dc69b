#include "midi/JuceMidiPlatform.h"

#if JUCE_LINUX
    #include "midi/AlsaMidiPlatform.h"
#endif

std::unique_ptr<MidiPlatform> MidiPlatform::CreateDefault()
{
#if JUCE_LINUX
    // JUCE's own ALSA output loses the pieces of a split SysEx; the sequencer is reached directly.
    return std::make_unique<AlsaMidiPlatform>();
#else
    return std::make_unique<JuceMidiPlatform>();
#endif
}
