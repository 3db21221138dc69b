#include "app/QV2FirmwareUpdaterApplication.h"

#include <BinaryData.h>

#include <iostream>

QV2FirmwareUpdaterApplication::QV2FirmwareUpdaterApplication (bool carriesDeviceFirmware)
    : QV2FirmwareUpdaterApplication (MidiPlatform::CreateDefault(), carriesDeviceFirmware)
{
}

QV2FirmwareUpdaterApplication::QV2FirmwareUpdaterApplication (std::unique_ptr<MidiPlatform> midiPlatform, bool carriesDeviceFirmware)
    : mCarriesDeviceFirmware (carriesDeviceFirmware),
      mMidiManager (std::move (midiPlatform))
{
}

// Members go in reverse order: the window, the controller, the component, the MIDI manager, the
// catalogue; the catalogue and the manager outlive the controller that refers to them. The window
// goes first, so that it is gone at once however long a stalled device's outputs take to close
// beneath the manager (the platform does not wait for that for long; the process may end later).
QV2FirmwareUpdaterApplication::~QV2FirmwareUpdaterApplication() = default;

const juce::String QV2FirmwareUpdaterApplication::getApplicationName() { return "Velkor QorvanII Firmware Updater"; }

const juce::String QV2FirmwareUpdaterApplication::getApplicationVersion() { return "1.0.1"; }

// A run without a display only says why it cannot start: it hands nothing to an instance running
// elsewhere, which would end it silently or keep it waiting.
bool QV2FirmwareUpdaterApplication::moreThanOneInstanceAllowed() { return ! HasDisplay(); }

void QV2FirmwareUpdaterApplication::initialise (const juce::String&)
{
    // Without a display there is no screen to centre the window on, and JUCE would crash there:
    // say why and end before a port is opened.
    if (! HasDisplay())
    {
        std::cerr << GetNoDisplayMessage() << std::endl;
        setApplicationReturnValue (1);
        quit();
        return;
    }

    juce::LookAndFeel::getDefaultLookAndFeel().setUsingNativeAlertWindows (true);
    AddAllFirmware();

    if (mKeepAwakeLock == nullptr)
        mKeepAwakeLock = KeepAwakeLock::CreateDefault (getApplicationName());

    // The controller looks for the device at once and polls every 100 ms from here on.
    mController = std::make_unique<Controller> (mMidiManager, mFirmwareUpdates, mCarriesDeviceFirmware, std::move (mKeepAwakeLock));
    mMainWindowComponent = std::make_unique<MainWindowComponent> (mController.get());

    // Reports the versions the updater carries to the component straight away.
    mController->AddListener (mMainWindowComponent.get());

    mMainWindow = std::make_unique<MainWindow> (mMainWindowComponent.get(), GetWindowTitle());
}

juce::String QV2FirmwareUpdaterApplication::GetWindowTitle()
{
    return mCarriesDeviceFirmware ? getApplicationName() : getApplicationName() + " (stand-in build, no device firmware)";
}

bool QV2FirmwareUpdaterApplication::HasDisplay()
{
#if JUCE_LINUX || JUCE_BSD
    // Without DISPLAY JUCE tries ":0", which is someone's screen, not this session's.
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        return false;
#endif

    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

juce::String QV2FirmwareUpdaterApplication::GetNoDisplayMessage()
{
    const auto display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
    const auto why = display.isEmpty() ? juce::String ("DISPLAY is not set")
                                       : "the X display " + display.quoted() + " cannot be reached";

    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileName()
           + ": needs a graphical session to show its window, and " + why;
}

void QV2FirmwareUpdaterApplication::shutdown() {}

void QV2FirmwareUpdaterApplication::anotherInstanceStarted (const juce::String&) {}

void QV2FirmwareUpdaterApplication::systemRequestedQuit()
{
    if (mController == nullptr || ! mController->IsUpdateInProgress())
    {
        quit();
        return;
    }

    // Synchronous: the answer alone decides, the update state is not looked at again.
    const bool confirmed = juce::AlertWindow::showOkCancelBox (juce::AlertWindow::WarningIcon,
                                                               "Update In Progress",
                                                               "Do you really want to quit ? Pressing OK will leave the device in an unusable state until a firmware update is sucessfully performed.",
                                                               "Yes",
                                                               "Cancel",
                                                               nullptr,
                                                               nullptr);

    if (confirmed)
        quit();
}

void QV2FirmwareUpdaterApplication::SetKeepAwakeLock (std::unique_ptr<KeepAwakeLock> keepAwakeLock)
{
    mKeepAwakeLock = std::move (keepAwakeLock);
}

void QV2FirmwareUpdaterApplication::AddAllFirmware()
{
    struct Row
    {
        const char* data;
        int size;
        const char* deviceName;
        const char* firmwareUpdateName;
    };

    const Row rows[] = {
        { BinaryData::QV2_appap_syx, BinaryData::QV2_appap_syxSize, "Qorvan mkII Audio", "Audio Application Firmware" },
        { BinaryData::QV2_appga_syx, BinaryData::QV2_appga_syxSize, "Qorvan mkII Graphics", "Graphics Application Firmware" },
        { BinaryData::QV2_assetsga_syx, BinaryData::QV2_assetsga_syxSize, "Qorvan mkII Graphics", "Graphics Assets" },
        { BinaryData::QV2_assetsap_syx, BinaryData::QV2_assetsap_syxSize, "Qorvan mkII Audio", "Audio Assets" },
        { BinaryData::QV2_apptr_syx, BinaryData::QV2_apptr_syxSize, "Qorvan mkII Control", "Control Firmware" },
    };

    const unsigned int chunkSize = 512;
    const int chunkDelayTime = 6;

    for (const auto& row : rows)
        mFirmwareUpdates.add (new FirmwareUpdate (reinterpret_cast<const unsigned char*> (row.data),
                                                  row.size,
                                                  chunkSize,
                                                  chunkDelayTime,
                                                  row.deviceName,
                                                  row.firmwareUpdateName));
}
