#include "midi/JuceMidiPlatform.h"

std::unique_ptr<MidiPlatform> MidiPlatform::CreateDefault()
{
    return std::make_unique<JuceMidiPlatform>();
}
