#include "RehearsalDevice.h"

#include "CoreMidiRehearsalDevice.h"
#include "EmulatedRehearsalDevice.h"
#include "WinMmRehearsalDevice.h"

#if JUCE_LINUX
    #include "AlsaRehearsalDevice.h"
#endif

#if JUCE_WINDOWS
    #include "WineRehearsalDevice.h"
#endif

void RehearsalDevice::ReadEmulatorReport (const juce::File& directory, std::map<juce::String, PortRecord>& records, double& limitSeconds)
{
    static const char* const portNames[] = { "Qorvan mkII Control", "Qorvan mkII Audio", "Qorvan mkII Graphics" };
    const auto report = juce::JSON::parse (directory.getChildFile ("report.json"));
    limitSeconds = (double) report.getProperty ("limit_s", 0.0);

    for (int i = 0; i < 3; ++i)
    {
        PortRecord record;
        const auto port = report[portNames[i]];

        juce::MemoryBlock bytes;
        directory.getChildFile (juce::String (i) + ".bin").loadFileAsData (bytes);
        record.bytes.assign ((const juce::uint8*) bytes.getData(), (const juce::uint8*) bytes.getData() + bytes.getSize());
        record.imagesVerified = (int) port["images_verified"];

        if (auto* pieces = port["pieces"].getArray())
            for (const auto& piece : *pieces)
                record.pieces.push_back ({ (int) piece[0], (double) piece[1] });

        if (auto* problems = port["problems"].getArray())
            for (const auto& problem : *problems)
                record.problems.add (problem.toString());

        if (! port.isObject())
            record.problems.add ("the emulator's report does not name this port");

        records[portNames[i]] = std::move (record);
    }
}

std::unique_ptr<RehearsalDevice> RehearsalDevice::Create (const RehearsalOptions& options, juce::String& error)
{
    const auto& platformName = options.platform;

    if (platformName == "virtual")
        return std::make_unique<EmulatedRehearsalDevice>();

    if (platformName == "coremidi")
        return std::make_unique<CoreMidiRehearsalDevice> (options.coremidiCall == "packets");

    if (platformName == "winmm")
        return std::make_unique<WinMmRehearsalDevice> (options.winmmDriver);

#if JUCE_WINDOWS
    if (platformName == "wine")
        return std::make_unique<WineRehearsalDevice> (options.winmmDriver);
#endif

#if JUCE_LINUX
    if (platformName == "alsa" || platformName == "juce")
        return std::make_unique<AlsaRehearsalDevice> ("emulator/alsa", "qv2-alsa-emulator", "QV2_ALSA_EMULATOR", platformName == "juce");

    if (platformName == "usb")
        return std::make_unique<AlsaRehearsalDevice> ("emulator/usb", "qv2-usb-emulator", "QV2_USB_EMULATOR");
#endif

    error = "no rehearsal on the platform " + platformName.quoted();
    return nullptr;
}
