#pragma once

#include "app/QV2FirmwareUpdaterApplication.h"

/** The updater's own catalogue and MIDI manager, on a platform of the rehearsal's choosing, with
    no window: the application is built but never initialised. */
class RehearsalApplication : public QV2FirmwareUpdaterApplication
{
public:
    explicit RehearsalApplication (std::unique_ptr<MidiPlatform> platform)
        : QV2FirmwareUpdaterApplication (std::move (platform), true) // the emulated device knows the stand-ins
    {
        AddAllFirmware();
    }

    juce::OwnedArray<FirmwareUpdate>& GetFirmwareUpdates() noexcept { return mFirmwareUpdates; }
    MidiManager& GetMidiManager() noexcept { return mMidiManager; }
};
