#include "tools/simulator/EmulatedDeviceApplication.h"

#include "midi/virtual/VirtualMidiPlatform.h"

const juce::String EmulatedDeviceApplication::smName ("Velkor QorvanII Firmware Updater (emulated device)");

EmulatedDeviceApplication::EmulatedDeviceApplication (bool carriesDeviceFirmware)
    : QV2FirmwareUpdaterApplication (std::make_unique<VirtualMidiPlatform>(), carriesDeviceFirmware)
{
    auto& platform = dynamic_cast<VirtualMidiPlatform&> (mMidiManager.GetPlatform());
    mConnection = std::make_unique<VirtualQorvanConnection> (platform, mDevice, false);
}

EmulatedDeviceApplication::~EmulatedDeviceApplication()
{
    stopTimer();

    // The window, the controller and the component first, as in the updater itself; then the
    // device's ports can go while nothing listens on them any more.
    mMainWindow.reset();
    mController.reset();
    mMainWindowComponent.reset();
    mConnection.reset();
}

const juce::String EmulatedDeviceApplication::getApplicationName() { return smName; }

void EmulatedDeviceApplication::initialise (const juce::String& commandLine)
{
    QV2FirmwareUpdaterApplication::initialise (commandLine);

    // No display: the base has asked to quit, and nothing is to be plugged in.
    if (mMainWindow == nullptr)
        return;

    auto args = juce::StringArray::fromTokens (commandLine, true);
    int plugDelayMs = smDefaultPlugDelayMs;
    const int option = args.indexOf ("--plug-after-ms");

    if (option >= 0 && args[option + 1].isNotEmpty())
        plugDelayMs = args[option + 1].getIntValue();

    mPlugDelayMs = plugDelayMs;

    if (mPlugDelayMs == 0)
        mConnection->Plug();

    startTimer (mPlugDelayMs > 0 ? juce::jmin (mPlugDelayMs, smTickMs) : smTickMs);
}

void EmulatedDeviceApplication::timerCallback()
{
    mElapsedMs += getTimerInterval();

    if (mPlugDelayMs > 0 && mElapsedMs >= mPlugDelayMs)
    {
        mPlugDelayMs = -1;
        mConnection->Plug();
    }

    startTimer (mPlugDelayMs > 0 ? juce::jmin (mPlugDelayMs - mElapsedMs, smTickMs) : smTickMs);
    dynamic_cast<VirtualMidiPlatform&> (mMidiManager.GetPlatform()).ClearSentMessages();
}
