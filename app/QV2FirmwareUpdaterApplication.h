#pragma once

#include "engine/Controller.h"
#include "engine/FirmwareUpdate.h"
#include "midi/MidiManager.h"
#include "ui/MainWindow.h"
#include "ui/MainWindowComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The root of the program: owns every long-lived object, builds them in order, asks before quitting. */
class QV2FirmwareUpdaterApplication : public juce::JUCEApplication
{
public:
    /** On the platform's own MIDI service. */
    QV2FirmwareUpdaterApplication();

    /** On the given MIDI platform (the emulated edition passes the virtual one). */
    explicit QV2FirmwareUpdaterApplication (std::unique_ptr<MidiPlatform> midiPlatform);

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
    MidiManager mMidiManager;
    std::unique_ptr<MainWindowComponent> mMainWindowComponent;
    std::unique_ptr<Controller> mController;
    std::unique_ptr<MainWindow> mMainWindow;
};
