#include "RehearsalDevice.h"

#include "EmulatedRehearsalDevice.h"

#if JUCE_LINUX
    #include "AlsaRehearsalDevice.h"
#endif

std::unique_ptr<RehearsalDevice> RehearsalDevice::Create (const juce::String& platformName, juce::String& error)
{
    if (platformName == "virtual")
        return std::make_unique<EmulatedRehearsalDevice>();

#if JUCE_LINUX
    if (platformName == "alsa" || platformName == "juce")
        return std::make_unique<AlsaRehearsalDevice> (platformName == "juce");
#endif

    error = "no rehearsal on the platform " + platformName.quoted();
    return nullptr;
}
