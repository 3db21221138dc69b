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
    /** On the platform's own MIDI service. carriesDeviceFirmware says whether the embedded images
        are firmware that the device runs (the maker's), or stand-ins that no real device knows: a
        build of stand-ins says so in its title and sends none of them. */
    explicit QV2FirmwareUpdaterApplication (bool carriesDeviceFirmware);

    /** On the given MIDI platform (the emulated edition passes the virtual one, whose device knows
        the stand-ins). */
    QV2FirmwareUpdaterApplication (std::unique_ptr<MidiPlatform> midiPlatform, bool carriesDeviceFirmware);

    ~QV2FirmwareUpdaterApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    void AddAllFirmware();

    /** Before initialise: the lock the controller holds during an update, in place of this
        system's own (the tests hand in one that records). */
    void SetKeepAwakeLock (std::unique_ptr<KeepAwakeLock> keepAwakeLock);

    /** The application's name, and for a build of stand-ins the words that say so. */
    juce::String GetWindowTitle();

    /** Whether there is a display to show the window on. */
    static bool HasDisplay();

    /** The one line said on stderr when there is no display to show the window on. */
    static juce::String GetNoDisplayMessage();

protected:
    const bool mCarriesDeviceFirmware;
    juce::OwnedArray<FirmwareUpdate> mFirmwareUpdates;
    MidiManager mMidiManager;
    std::unique_ptr<KeepAwakeLock> mKeepAwakeLock;
    std::unique_ptr<MainWindowComponent> mMainWindowComponent;
    std::unique_ptr<Controller> mController;
    std::unique_ptr<MainWindow> mMainWindow;
};
