#include "RehearsalDevice.h"

#include "CoreMidiRehearsalDevice.h"
#include "EmulatedRehearsalDevice.h"
#include "WinMmRehearsalDevice.h"

#if JUCE_LINUX
    #include "AlsaRehearsalDevice.h"
#endif

std::unique_ptr<RehearsalDevice> RehearsalDevice::Create (const RehearsalOptions& options, juce::String& error)
{
    const auto& platformName = options.platform;

    if (platformName == "virtual")
        return std::make_unique<EmulatedRehearsalDevice>();

    if (platformName == "coremidi")
        return std::make_unique<CoreMidiRehearsalDevice> (options.coremidiCall == "packets");

    if (platformName == "winmm")
        return std::make_unique<WinMmRehearsalDevice> (options.winmmDriver);

#if JUCE_LINUX
    if (platformName == "alsa" || platformName == "juce")
        return std::make_unique<AlsaRehearsalDevice> ("alsa-emulator", "qv2-alsa-emulator", "QV2_ALSA_EMULATOR", platformName == "juce");

    if (platformName == "usb")
        return std::make_unique<AlsaRehearsalDevice> ("usb-emulator", "qv2-usb-emulator", "QV2_USB_EMULATOR");
#endif

    error = "no rehearsal on the platform " + platformName.quoted();
    return nullptr;
}
