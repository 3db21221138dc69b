#pragma once

#include "engine/FirmwareUpdate.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The root of the program: owns every long-lived object, builds them in order, asks before quitting. */
class QV2FirmwareUpdaterApplication : public juce::JUCEApplication
{
public:
    QV2FirmwareUpdaterApplication();
    ~QV2FirmwareUpdaterApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    void AddAllFirmware();

protected:
    juce::OwnedArray<FirmwareUpdate> mFirmwareUpdates;
};
