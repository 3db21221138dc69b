#include "engine/Controller.h"

const unsigned char Controller::smDeviceInquiryMessage[6] = { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 };

const unsigned char Controller::smManufacturerIdByte2 = 0x6a;
const unsigned char Controller::smManufacturerIdByte3 = 0x51;
const unsigned char Controller::smFamilyByte = 0x32;

Controller::Controller (MidiManager& midiManager,
                        juce::OwnedArray<FirmwareUpdate>& firmwareUpdates,
                        bool carriesDeviceFirmware,
                        std::unique_ptr<KeepAwakeLock> keepAwakeLock)
    : mFirmwareUpdates (firmwareUpdates),
      mMidiManager (midiManager),
      mCarriesDeviceFirmware (carriesDeviceFirmware),
      mKeepAwakeLock (keepAwakeLock != nullptr ? std::move (keepAwakeLock) : KeepAwakeLock::CreateInert())
{
    if (AreAllDevicesOnline())
        RetrieveAllFirmwareVersions();

    ResetUpdateStatus();
    startTimer (100);
}

Controller::~Controller()
{
    stopTimer();

    // Destroyed during an update (the program quit while it ran): the computer may sleep again.
    mKeepAwakeLock->Release();

    // Returns once no delivery can reach us any more, also one waiting for the message thread.
    mMidiManager.RemoveListener (this);
}

//==============================================================================
void Controller::AddListener (Controller::Listener* listener)
{
    if (listener == nullptr)
        return;

    mListeners.add (listener);

    mListeners.call ([] (Listener& l)
                     { l.UtilityFirmwareUpdateVersionChange (Control, "0.0.4.1"); });
    mListeners.call ([] (Listener& l)
                     { l.UtilityFirmwareUpdateVersionChange (Audio, "0.3.2.7"); });
    mListeners.call ([] (Listener& l)
                     { l.UtilityFirmwareUpdateVersionChange (Graphics, "0.3.2.7"); });
}

bool Controller::AreAllDevicesOnline()
{
    bool online = true;

    // Every entry is asked, also after a missing one.
    for (auto* update : mFirmwareUpdates)
        if (! mMidiManager.HasMidiInputDevice (update->GetDeviceName()))
            online = false;

    mListeners.call ([online] (Listener& l)
                     { l.HardwareDetectionStatusChanged (online); });
    return online;
}

void Controller::RetrieveAllFirmwareVersions()
{
    for (auto* update : mFirmwareUpdates)
        mMidiManager.AddMidiOutputDevice (update->GetDeviceName());

    FindFirmwareVersions (Control);
    FindFirmwareVersions (Audio);
    FindFirmwareVersions (Graphics);

    mMidiManager.addListener (this);

    for (auto* update : mFirmwareUpdates)
        mMidiManager.AddMidiInputDevice (update->GetDeviceName());

    // Asked again: on the first pass the inputs did not exist for the first round's answers.
    FindFirmwareVersions (Control);
    FindFirmwareVersions (Audio);
    FindFirmwareVersions (Graphics);
}

void Controller::FindFirmwareVersions (Controller::FirmwareTypes type)
{
    const juce::MidiMessage request (smDeviceInquiryMessage, (int) sizeof (smDeviceInquiryMessage), 0);

    switch (type)
    {
        case Control:
            mMidiManager.SendMidiMessage ("Qorvan mkII Control", request);
            break;
        case Audio:
            mMidiManager.SendMidiMessage ("Qorvan mkII Audio", request);
            break;
        case Graphics:
            mMidiManager.SendMidiMessage ("Qorvan mkII Graphics", request);
            break;
        default:
            break;
    }
}

bool Controller::IsQV2DeviceInquiryReponse (juce::Array<unsigned char> data)
{
    return data.size() == 35
           && data[0] == 0x7e
           && data[2] == 0x06
           && data[3] == 0x02
           && data[4] == 0x00
           && data[5] == smManufacturerIdByte2
           && data[6] == smManufacturerIdByte3
           && data[7] == smFamilyByte;
}

juce::String Controller::GetFirmwareVersionAsString (juce::Array<unsigned char> data)
{
    if (! IsQV2DeviceInquiryReponse (data))
        return {};

    return juce::String ((int) data[10]) + "." + juce::String ((int) data[11]) + "."
           + juce::String ((int) data[12]) + "." + juce::String ((int) data[13]);
}

void Controller::IncomingMidiMessage (MidiPlatform::Input*, const juce::MidiMessage& message)
{
    if (! message.isSysEx() || message.getSysExDataSize() != 35)
        return;

    juce::Array<unsigned char> data (message.getSysExData(), message.getSysExDataSize());

    if (! IsQV2DeviceInquiryReponse (data))
        return;

    const juce::MessageManagerLock mml (juce::Thread::getCurrentThread());

    if (! mml.lockWasGained())
        return;

    const auto version = GetFirmwareVersionAsString (data);
    mFirmwareVersionSearching = false;

    // The processor is known by its code alone, whichever port the reply came on.
    switch (data[14])
    {
        case 0x00:
            mListeners.call ([&version] (Listener& l)
                             { l.UserFirmwareUpdateVersionChanged (Control, version); });
            break;
        case 0x10:
            mListeners.call ([&version] (Listener& l)
                             { l.UserFirmwareUpdateVersionChanged (Audio, version); });
            break;
        case 0x20:
            mListeners.call ([&version] (Listener& l)
                             { l.UserFirmwareUpdateVersionChanged (Graphics, version); });
            break;
        default:
            break;
    }
}

void Controller::SetFirmwareVersionSearching (bool searching)
{
    mFirmwareVersionSearching = searching;
}

void Controller::timerCallback()
{
    if (mUpdateInProgress)
        return;

    if (AreAllDevicesOnline())
    {
        if (mFirmwareVersionSearching)
            RetrieveAllFirmwareVersions();
    }
    else
    {
        for (auto* update : mFirmwareUpdates)
        {
            mMidiManager.RemoveMidiInputDevice (update->GetDeviceName());
            mMidiManager.RemoveMidiOutputDevice (update->GetDeviceName());
        }
    }
}

//==============================================================================
void Controller::ResetUpdateStatus()
{
    const bool hadSenders = ! mFirmwareSenders.isEmpty();
    mFirmwareSenders.clear();
    mKeepAwakeLock->Release();

    // The outputs the senders opened may be dead: a device unplugged during the update and
    // plugged back in is a new device behind the same names. The poll opens them afresh.
    if (hadSenders)
    {
        for (auto* update : mFirmwareUpdates)
        {
            mMidiManager.RemoveMidiInputDevice (update->GetDeviceName());
            mMidiManager.RemoveMidiOutputDevice (update->GetDeviceName());
        }
    }

    mUpdateInProgress = false;
    mFirmwareVersionSearching = true;

    mListeners.call ([] (Listener& l)
                     { l.SendingUpdateStatusChanged (false); });
    mListeners.call ([] (Listener& l)
                     { l.ProgressAmountChanged (0.0); });
}

void Controller::PerformRegularUpdate()
{
    SendFirmwareUpdates (false);
}

void Controller::PerofrmBrisenModeUpdate()
{
    SendFirmwareUpdates (true);
}

void Controller::SendFirmwareUpdates (bool brisenMode)
{
    // The device erases its firmware before it takes an image: stand-ins would leave it with none.
    if (! mCarriesDeviceFirmware)
        return;

    // A second set of senders would put two streams on each port: one update at a time, until the
    // reset.
    if (mUpdateInProgress || ! mFirmwareSenders.isEmpty())
        return;

    mFirmwareVersionSearching = false;
    mTotalNumberOfChunks = 0;

    for (auto* update : mFirmwareUpdates)
    {
        if (brisenMode && update->GetFirmwareUpdateName().contains ("Assets"))
            continue;

        mMidiManager.RemoveMidiInputDevice (update->GetDeviceName());
        mMidiManager.RemoveMidiOutputDevice (update->GetDeviceName());

        update->SetFirmwareIsSendingStatus (false);
        update->SetUpdateSentStatus (false);

        AddFirmwareSenderToList (update);
        mTotalNumberOfChunks += (int) update->GetNumberOfChunks();
    }

    mNumberOfChunksSent = 0;
    mUpdateInProgress = true;

    mListeners.call ([] (Listener& l)
                     { l.UpdateStatusChanged (AudioFirmware, Waiting); });
    mListeners.call ([] (Listener& l)
                     { l.UpdateStatusChanged (GraphicsFirmware, Waiting); });
    mListeners.call ([] (Listener& l)
                     { l.UpdateStatusChanged (ControlFirmware, Waiting); });

    // Every image's port is tested, also those this mode leaves out.
    bool allPresent = true;

    for (auto* update : mFirmwareUpdates)
    {
        if (! mMidiManager.HasMidiOutputDevice (update->GetDeviceName()))
        {
            AbortAllUpdates ("Device not found");
            allPresent = false;
        }
    }

    if (allPresent)
    {
        // From the first piece on the device has no valid firmware until the update ends: from
        // here the computer must not sleep nor the pieces' timers slow down.
        mKeepAwakeLock->Acquire();

        for (auto* sender : mFirmwareSenders)
        {
            const auto name = sender->GetFirmwareUpdateName();

            if (brisenMode
                || name == "Audio Application Firmware"
                || name == "Graphics Application Firmware"
                || name == "Control Firmware")
                sender->Send();
        }
    }

    mListeners.call ([] (Listener& l)
                     { l.SendingUpdateStatusChanged (true); });
}

void Controller::AddFirmwareSenderToList (const FirmwareUpdate* update)
{
    mFirmwareSenders.add (new FirmwareSysexSender (update, mMidiManager, this));
}

void Controller::AbortAllUpdates (const juce::String&)
{
    for (auto* sender : mFirmwareSenders)
        sender->Abort();

    // Before the reports: the user interface may hold its box up from inside one.
    mKeepAwakeLock->Release();

    mListeners.call ([] (Listener& l)
                     { l.UpdateStatusChanged (AudioFirmware, Aborted); });
    mListeners.call ([] (Listener& l)
                     { l.UpdateStatusChanged (GraphicsFirmware, Aborted); });
    mListeners.call ([] (Listener& l)
                     { l.UpdateStatusChanged (ControlFirmware, Aborted); });
}

bool Controller::IsUpdateInProgress() const
{
    return mUpdateInProgress;
}

juce::StringArray Controller::GetOtherProgramsWritingToDevice() const
{
    juce::StringArray programs;

    for (auto* update : mFirmwareUpdates)
        for (const auto& program : mMidiManager.GetOtherWriters (update->GetDeviceName()))
            programs.addIfNotAlreadyThere (program);

    return programs;
}

void Controller::UpdateProductStatusDisplayText (const juce::String& name, Controller::FirmwareUpdateStatus status)
{
    Updates item;

    if (name == "Audio Application Firmware")
        item = AudioFirmware;
    else if (name == "Audio Assets")
        item = AudioAssets;
    else if (name == "Graphics Application Firmware")
        item = GraphicsFirmware;
    else if (name == "Graphics Assets")
        item = GraphicsAssets;
    else if (name.contains ("Control Firmware"))
        item = ControlFirmware;
    else
        return;

    mListeners.call ([item, status] (Listener& l)
                     { l.UpdateStatusChanged (item, status); });
}

void Controller::UpdateStatus (FirmwareSysexSender* sender, const juce::String& status)
{
    const juce::ScopedLock sl (mLock);

    if (status == "Started")
    {
        UpdateProductStatusDisplayText (sender->GetFirmwareUpdateName(), Started);
    }
    else if (status == "Complete")
    {
        UpdateProductStatusDisplayText (sender->GetFirmwareUpdateName(), Completed);

        bool anyBeingSent = false;

        for (auto* s : mFirmwareSenders)
            if (s->IsUpdateBeingSent())
                anyBeingSent = true;

        if (mNumberOfChunksSent == mTotalNumberOfChunks && ! anyBeingSent)
        {
            for (auto* update : mFirmwareUpdates)
            {
                mMidiManager.RemoveMidiInputDevice (update->GetDeviceName());
                mMidiManager.RemoveMidiOutputDevice (update->GetDeviceName());
            }

            // Before the report, which brings up the completion box.
            mKeepAwakeLock->Release();

            mListeners.call ([] (Listener& l)
                             { l.ProgressAmountChanged (1.0); });
        }
        else if (sender->GetFirmwareUpdateName() != "Control Firmware")
        {
            for (auto* waiting : mFirmwareSenders)
            {
                if (waiting->IsUpdateBeingSent() || waiting->HasUpdateBeenSent())
                    continue;

                // Two streams on one port would interleave into corrupt firmware: a port still
                // busy with another image's chunks is started by that image's own "Complete".
                if (IsPortBusy (waiting->GetDeviceName()))
                    continue;

                waiting->Send();
                break;
            }
        }
    }
    else if (status == "Chunk")
    {
        ++mNumberOfChunksSent;
        const double progress = (double) mNumberOfChunksSent / (double) mTotalNumberOfChunks;

        if (mNumberOfChunksSent % 20 == 0)
            mListeners.call ([progress] (Listener& l)
                             { l.ProgressAmountChanged (progress); });
    }
    else if (status == "Error")
    {
        AbortAllUpdates ("MIDI Error");
    }
}

bool Controller::IsPortBusy (const juce::String& deviceName) const
{
    for (auto* s : mFirmwareSenders)
        if (s->GetDeviceName() == deviceName && s->IsUpdateBeingSent() && s->HasChunksLeft())
            return true;

    return false;
}
