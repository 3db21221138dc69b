#include "engine/FirmwareSysexSender.h"

FirmwareSysexSender::Listener::~Listener() {}

FirmwareSysexSender::FirmwareSysexSender (const FirmwareUpdate* update, MidiManager& midiManager, Listener* listener)
    : mFirmwareUpdate (update),
      mMidiManager (midiManager)
{
    if (listener != nullptr)
        mListeners.add (listener);
}

FirmwareSysexSender::~FirmwareSysexSender()
{
    stopTimer();
    mListeners.clear();
}

void FirmwareSysexSender::Send()
{
    jassert (mFirmwareUpdate != nullptr);

    if (mFirmwareUpdate == nullptr)
        return;

    // The device's answers on this port are of no use during the transfer.
    mMidiManager.RemoveMidiInputDevice (mFirmwareUpdate->GetDeviceName());
    mMidiManager.AddMidiOutputDevice (mFirmwareUpdate->GetDeviceName());

    mChunkIndex = 0;
    mFirmwareUpdate->SetFirmwareIsSendingStatus (true);
    mListeners.call ([this] (Listener& l)
                     { l.UpdateStatus (this, "Started"); });
    startTimer (mFirmwareUpdate->GetChunkDelayTime());
}

void FirmwareSysexSender::Abort()
{
    stopTimer();

    if (mFirmwareUpdate != nullptr)
        mFirmwareUpdate->SetFirmwareIsSendingStatus (false);
}

juce::String FirmwareSysexSender::GetFirmwareUpdateName() const
{
    return mFirmwareUpdate != nullptr ? mFirmwareUpdate->GetFirmwareUpdateName() : juce::String();
}

bool FirmwareSysexSender::HasUpdateBeenSent() const
{
    return mFirmwareUpdate != nullptr && mFirmwareUpdate->HasUpdateBeenSent();
}

bool FirmwareSysexSender::IsUpdateBeingSent() const
{
    return mFirmwareUpdate != nullptr && mFirmwareUpdate->GetFirmwareIsSendingStatus();
}

juce::String FirmwareSysexSender::GetDeviceName() const
{
    return mFirmwareUpdate != nullptr ? mFirmwareUpdate->GetDeviceName() : juce::String();
}

bool FirmwareSysexSender::HasChunksLeft() const
{
    return mFirmwareUpdate != nullptr && mChunkIndex < mFirmwareUpdate->GetNumberOfChunks();
}

void FirmwareSysexSender::timerCallback()
{
    if (mFirmwareUpdate == nullptr)
    {
        stopTimer();
        return;
    }

    // Presence comes first: a port gone after the last chunk is still a failed transfer.
    if (! mMidiManager.HasMidiOutputDevice (mFirmwareUpdate->GetDeviceName()))
    {
        stopTimer();
        mListeners.call ([this] (Listener& l)
                         { l.UpdateStatus (this, "Error"); });
        return;
    }

    if (mChunkIndex >= mFirmwareUpdate->GetNumberOfChunks())
    {
        stopTimer();
        mFirmwareUpdate->SetFirmwareIsSendingStatus (false);
        mFirmwareUpdate->SetUpdateSentStatus (true);
        mListeners.call ([this] (Listener& l)
                         { l.UpdateStatus (this, "Complete"); });
        return;
    }

    const auto chunk = mFirmwareUpdate->GetChunk (mChunkIndex);
    juce::MidiMessage message;

    if (chunk.size() > 3)
    {
        message = juce::MidiMessage (chunk.getRawDataPointer(), chunk.size(), 0);
    }
    else
    {
        // A short piece is read as a continuation of the SysEx the image began.
        int numBytesUsed = 0;
        message = juce::MidiMessage (chunk.getRawDataPointer(), chunk.size(), numBytesUsed, 0xf0, 0, false);
    }

    // A piece that no open output took is lost: the transfer cannot go on as if it had arrived.
    if (! mMidiManager.SendMidiMessage (mFirmwareUpdate->GetDeviceName(), message))
    {
        stopTimer();
        mListeners.call ([this] (Listener& l)
                         { l.UpdateStatus (this, "Error"); });
        return;
    }

    ++mChunkIndex;
    mListeners.call ([this] (Listener& l)
                     { l.UpdateStatus (this, "Chunk"); });
}
