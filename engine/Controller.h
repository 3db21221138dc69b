#pragma once

#include "awake/KeepAwakeLock.h"
#include "engine/FirmwareSysexSender.h"
#include "engine/FirmwareUpdate.h"
#include "midi/MidiManager.h"

#include <juce_events/juce_events.h>

/** Finds the device, reads its firmware versions, and runs a whole firmware update. */
class Controller : public FirmwareSysexSender::Listener,
                   public juce::Timer,
                   public MidiManager::Listener
{
public:
    enum FirmwareTypes
    {
        Control = 0,
        Audio = 1,
        Graphics = 2
    };

    enum Updates
    {
        ControlFirmware = 0,
        AudioFirmware = 1,
        AudioAssets = 2,
        GraphicsFirmware = 3,
        GraphicsAssets = 4
    };

    enum FirmwareUpdateStatus
    {
        Waiting = 0,
        Started = 1,
        Completed = 2,
        Sending = 3,
        Aborted = 4
    };

    class Listener
    {
    public:
        virtual void UtilityFirmwareUpdateVersionChange (Controller::FirmwareTypes type, const juce::String& version) = 0;
        virtual void UserFirmwareUpdateVersionChanged (Controller::FirmwareTypes type, const juce::String& version) = 0;
        virtual void HardwareDetectionStatusChanged (bool detected) = 0;
        virtual void ProgressAmountChanged (const double& progress) = 0;
        virtual void SendingUpdateStatusChanged (bool sending) = 0;
        virtual void UpdateStatusChanged (Controller::Updates item, Controller::FirmwareUpdateStatus status) = 0;
        virtual ~Listener() {}
    };

    /** The universal Identity Request, F0 7E 7F 06 01 F7. */
    static const unsigned char smDeviceInquiryMessage[6];

    /** What the device answers with in its identity reply, after the 0x00 of its manufacturer ID;
        the firmware images carry the same bytes in their header. */
    static const unsigned char smManufacturerIdByte2;
    static const unsigned char smManufacturerIdByte3;
    static const unsigned char smFamilyByte;

    /** carriesDeviceFirmware false: the catalogue holds stand-ins that no device runs, and no
        update sends any of them. keepAwakeLock: held from an update's first piece until its end;
        none keeps nothing awake. */
    Controller (MidiManager& midiManager,
                juce::OwnedArray<FirmwareUpdate>& firmwareUpdates,
                bool carriesDeviceFirmware = true,
                std::unique_ptr<KeepAwakeLock> keepAwakeLock = {});
    ~Controller() override;

    bool CarriesDeviceFirmware() const noexcept { return mCarriesDeviceFirmware; }

    // Detection
    void AddListener (Controller::Listener* listener);
    bool AreAllDevicesOnline();
    void RetrieveAllFirmwareVersions();
    void FindFirmwareVersions (Controller::FirmwareTypes type);
    bool IsQV2DeviceInquiryReponse (juce::Array<unsigned char> data);
    juce::String GetFirmwareVersionAsString (juce::Array<unsigned char> data);
    void SetFirmwareVersionSearching (bool searching);

    // Update
    void ResetUpdateStatus();
    void PerformRegularUpdate();
    void PerofrmBrisenModeUpdate();
    void SendFirmwareUpdates (bool brisenMode);
    void AddFirmwareSenderToList (const FirmwareUpdate* update);
    void AbortAllUpdates (const juce::String& reason);
    bool IsUpdateInProgress() const;

    /** The other programs writing to the device's ports, each named once: while there are any, an
        update cannot go out on those ports. */
    juce::StringArray GetOtherProgramsWritingToDevice() const;

    void UpdateProductStatusDisplayText (const juce::String& name, Controller::FirmwareUpdateStatus status);

    void UpdateStatus (FirmwareSysexSender* sender, const juce::String& status) override;
    void IncomingMidiMessage (MidiPlatform::Input* source, const juce::MidiMessage& message) override;
    void timerCallback() override;

private:
    /** Whether a sender is still putting chunks on that port. */
    bool IsPortBusy (const juce::String& deviceName) const;

    juce::OwnedArray<FirmwareUpdate>& mFirmwareUpdates;
    MidiManager& mMidiManager;
    const bool mCarriesDeviceFirmware;
    const std::unique_ptr<KeepAwakeLock> mKeepAwakeLock;
    juce::OwnedArray<FirmwareSysexSender> mFirmwareSenders;
    juce::ListenerList<Controller::Listener> mListeners;
    int mTotalNumberOfChunks = 0;
    int mNumberOfChunksSent = 0;
    bool mUpdateInProgress = false;
    bool mFirmwareVersionSearching = true;
    juce::CriticalSection mLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Controller)
};
