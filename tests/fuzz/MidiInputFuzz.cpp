// Arbitrary bytes from the device side, cut into messages as a MIDI receiver would, delivered by
// the MIDI manager into the controller. Nothing may crash or hang, and the controller may report a
// version for nothing but a valid identity reply from one of the three processors.

#include "engine/Controller.h"
#include "midi/MidiManager.h"
#include "midi/virtual/VirtualMidiPlatform.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
struct VersionRecorder : Controller::Listener
{
    void UtilityFirmwareUpdateVersionChange (Controller::FirmwareTypes, const juce::String&) override {}
    void UserFirmwareUpdateVersionChanged (Controller::FirmwareTypes type, const juce::String& version) override
    {
        ++reports;
        lastType = type;
        lastVersion = version;
    }
    void HardwareDetectionStatusChanged (bool) override {}
    void ProgressAmountChanged (const double&) override {}
    void SendingUpdateStatusChanged (bool) override {}
    void UpdateStatusChanged (Controller::Updates, Controller::FirmwareUpdateStatus) override {}

    int reports = 0;
    int lastType = -1;
    juce::String lastVersion;
};

struct Fixture
{
    Fixture()
    {
        juce::MessageManager::getInstance(); // this thread is the message thread
        controller = std::make_unique<Controller> (manager, catalogue);
        controller->AddListener (&recorder);
        manager.addListener (controller.get());
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::OwnedArray<FirmwareUpdate> catalogue;
    MidiManager manager { std::make_unique<VirtualMidiPlatform>() };
    std::unique_ptr<Controller> controller;
    VersionRecorder recorder;
};

// What the controller must take: a 35-byte identity reply in the device's own words.
int ExpectedProcessor (const juce::MidiMessage& message)
{
    if (! message.isSysEx() || message.getSysExDataSize() != 35)
        return -1;

    const auto* d = message.getSysExData();

    if (d[0] != 0x7e || d[2] != 0x06 || d[3] != 0x02 || d[4] != 0x00 || d[5] != 0x6a || d[6] != 0x51 || d[7] != 0x32)
        return -1;

    switch (d[14])
    {
        case 0x00:
            return Controller::Control;
        case 0x10:
            return Controller::Audio;
        case 0x20:
            return Controller::Graphics;
        default:
            return -2; // a reply, but from no processor we know
    }
}

void Check (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static Fixture fixture;
    auto& recorder = fixture.recorder;

    int offset = 0;
    const auto total = (int) juce::jmin (size, (std::size_t) 1 << 20);
    juce::uint8 lastStatus = 0;

    while (offset < total)
    {
        int used = 0;
        const juce::MidiMessage message (data + offset, total - offset, used, lastStatus, 0.0, false);

        // A data byte with no status to run on is dropped, as a receiver drops it.
        if (used <= 0)
        {
            ++offset;
            continue;
        }

        offset += used;

        // A SysEx cut short by a status byte never reaches the manager: the platforms deliver
        // complete messages only.
        if (message.getRawDataSize() == 0 || (message.isSysEx() && message.getRawData()[message.getRawDataSize() - 1] != 0xf7))
            continue;

        if (message.getRawDataSize() > 0 && message.getRawData()[0] >= 0x80 && message.getRawData()[0] < 0xf0)
            lastStatus = message.getRawData()[0];

        const auto before = recorder.reports;
        fixture.manager.handleIncomingMidiMessage (nullptr, message);
        const auto expected = ExpectedProcessor (message);

        if (expected >= 0)
        {
            const auto* d = message.getSysExData();
            Check (recorder.reports == before + 1, "a valid identity reply was not reported");
            Check (recorder.lastType == expected, "reported for the wrong processor");
            Check (recorder.lastVersion == juce::String (d[10]) + "." + juce::String (d[11]) + "." + juce::String (d[12]) + "." + juce::String (d[13]), "wrong version text");
        }
        else
        {
            Check (recorder.reports == before, "reported something that is no valid identity reply");
        }
    }

    return 0;
}
