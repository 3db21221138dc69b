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
    mLastPieceMs = 0.0;
    mPresenceCheckedMs = 0.0;
    mWaitingSinceMs = 0.0;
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

    const auto now = juce::Time::getMillisecondCounterHiRes();
    const auto delayMs = (double) mFirmwareUpdate->GetChunkDelayTime();
    const auto retrying = getTimerInterval() != mFirmwareUpdate->GetChunkDelayTime();

    // Presence comes first: a port gone after the last chunk is still a failed transfer. While a
    // piece waits for room it is asked once a chunk delay, not at every retry.
    if (! retrying || now - mPresenceCheckedMs >= delayMs)
    {
        mPresenceCheckedMs = now;

        if (! mMidiManager.HasMidiOutputDevice (mFirmwareUpdate->GetDeviceName()))
        {
            stopTimer();
            mListeners.call ([this] (Listener& l)
                             { l.UpdateStatus (this, "Error"); });
            return;
        }
    }

    if (mChunkIndex >= mFirmwareUpdate->GetNumberOfChunks())
    {
        // Every piece went out, but some may still wait in the platform's buffer for a slow
        // device: the image is sent when they have left, and not if the device stalls first.
        const auto drained = mMidiManager.HasMidiOutputDrained (mFirmwareUpdate->GetDeviceName());

        if (drained == MidiPlatform::SendResult::NotYet)
            return;

        if (drained != MidiPlatform::SendResult::Sent && mFirmwareUpdate->GetNumberOfChunks() > 0)
        {
            stopTimer();
            mListeners.call ([this] (Listener& l)
                             { l.UpdateStatus (this, "Error"); });
            return;
        }

        stopTimer();
        mFirmwareUpdate->SetFirmwareIsSendingStatus (false);
        mFirmwareUpdate->SetUpdateSentStatus (true);
        mListeners.call ([this] (Listener& l)
                         { l.UpdateStatus (this, "Complete"); });
        return;
    }

    // A tick that comes late is followed at once by the next one; that one waits, so that a stall
    // is never made up for by two pieces in one interval. A retry waits the same way.
    if (mLastPieceMs > 0.0 && now - mLastPieceMs < 0.5 * delayMs)
        return;

    const auto chunk = mFirmwareUpdate->GetChunk (mChunkIndex);
    // Every piece goes out as the bytes it holds, a short last one too: read as a message of its
    // own, a piece that begins with a data byte would gain an F0 in the middle of the SysEx. (JUCE's
    // debug builds note that a short piece is no complete message; it is not meant to be one.)
    const juce::MidiMessage message (chunk.getRawDataPointer(), chunk.size(), 0);

    const auto result = mMidiManager.SendMidiMessage (mFirmwareUpdate->GetDeviceName(), message);

    // The device has no room for the whole piece yet: none of it went out. The same piece is
    // offered again every smRetryIntervalMs until there is room, not a whole chunk delay later,
    // so that the image goes as fast as the device takes it. A device that takes nothing for
    // longer than smRetryForMs has stopped or nearly: then once a chunk delay is soon enough.
    if (result == MidiPlatform::SendResult::NotYet)
    {
        if (mWaitingSinceMs <= 0.0)
            mWaitingSinceMs = now;

        TickEvery (now - mWaitingSinceMs < smRetryForMs ? smRetryIntervalMs : mFirmwareUpdate->GetChunkDelayTime());
        return;
    }

    // A piece that no open output took is lost: the transfer cannot go on as if it had arrived.
    if (result != MidiPlatform::SendResult::Sent)
    {
        stopTimer();
        mListeners.call ([this] (Listener& l)
                         { l.UpdateStatus (this, "Error"); });
        return;
    }

    // The next piece one chunk delay after this one, as when the device keeps up.
    TickEvery (mFirmwareUpdate->GetChunkDelayTime());
    mWaitingSinceMs = 0.0;
    mLastPieceMs = now;
    ++mChunkIndex;
    mListeners.call ([this] (Listener& l)
                     { l.UpdateStatus (this, "Chunk"); });
}

void FirmwareSysexSender::TickEvery (int intervalMs)
{
    if (getTimerInterval() != intervalMs)
        startTimer (intervalMs);
}
