#include "RehearsalDevice.h"

#include "EmulatedRehearsalDevice.h"

std::unique_ptr<RehearsalDevice> RehearsalDevice::Create (const juce::String& platformName, juce::String& error)
{
    if (platformName == "virtual")
        return std::make_unique<EmulatedRehearsalDevice>();

    // A real MIDI service goes here: its platform, with the emulated device in a process of its
    // own that writes what each port took and verified where GetRecord can read it.
    error = "no rehearsal on the platform " + platformName.quoted() + " yet; use virtual";
    return nullptr;
}
