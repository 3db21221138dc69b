#pragma once

#include "app/QV2FirmwareUpdaterApplication.h"
#include "tools/emulator/EmulatedQorvan.h"
#include "tools/emulator/virtual/VirtualQorvanConnection.h"

/**
    The updater as it ships, over the virtual MIDI platform with an emulated QorvanII that is
    plugged in a moment after start: a whole update, regular or Brisen, can be watched on a machine
    without the device. The device reports older versions until its images have been verified, the
    carried ones after.
*/
class EmulatedDeviceApplication : public QV2FirmwareUpdaterApplication,
                                  private juce::Timer
{
public:
    static const juce::String smName;

    /** How long after start the device is plugged in, unless the command line says otherwise. */
    static constexpr int smDefaultPlugDelayMs = 1500;

    /** carriesDeviceFirmware false: behaves as an updater built without the maker's images does
        with a real device (says so, sends nothing), although this device knows the stand-ins. */
    explicit EmulatedDeviceApplication (bool carriesDeviceFirmware = true);
    ~EmulatedDeviceApplication() override;

    const juce::String getApplicationName() override;

    /** The command line may hold "--plug-after-ms N" (N below 0: never plug the device in); the
        program's entry reads "--stand-in-build" itself. */
    void initialise (const juce::String& commandLine) override;

    EmulatedQorvan& GetDevice() noexcept { return mDevice; }
    VirtualQorvanConnection& GetConnection() noexcept { return *mConnection; }
    MainWindowComponent* GetMainWindowComponent() const noexcept { return mMainWindowComponent.get(); }
    MainWindow* GetMainWindow() const noexcept { return mMainWindow.get(); }
    Controller* GetController() const noexcept { return mController.get(); }

private:
    void timerCallback() override;

    // Plugs the device in when its time has come, and keeps the platform's record of what was
    // sent from growing: nothing here reads it, and a regular update sends 18 MB.
    static constexpr int smTickMs = 250;
    int mPlugDelayMs = -1;
    int mElapsedMs = 0;

    EmulatedQorvan mDevice;

    // Goes before the platform, which the base's MIDI manager owns, and before the device.
    std::unique_ptr<VirtualQorvanConnection> mConnection;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmulatedDeviceApplication)
};
