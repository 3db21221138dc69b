/*
 * Writes whole messages to an open raw MIDI output, and only when its buffer has room for all of
 * one. Write and HasDrained read the room from ALSA and let Offer decide; Offer also watches for a
 * device that has stopped draining. Once mFailed is set, Offer refuses everything and the
 * destructor discards what is still buffered.
 */
#include "midi/AlsaRawMidiWriter.h"

AlsaRawMidiWriter::AlsaRawMidiWriter (snd_rawmidi_t* output, CardActivity activity)
    : mOutput (output),
      mActivity (std::move (activity))
{
    snd_rawmidi_params_t* params = nullptr;
    snd_rawmidi_params_alloca (&params);

    if (mOutput != nullptr && snd_rawmidi_params_current (mOutput, params) == 0)
        mBufferSize = snd_rawmidi_params_get_buffer_size (params);

    // Starts from an empty buffer, so the first reading cannot be mistaken for draining.
    mRoomSeen = mBufferSize;
}

AlsaRawMidiWriter::~AlsaRawMidiWriter()
{
    if (mOutput == nullptr)
        return;

    // Closing waits for the buffer to drain; a stalled device would hold the caller for seconds
    // only for the kernel to discard the bytes then.
    if (mFailed)
        snd_rawmidi_drop (mOutput);

    snd_rawmidi_close (mOutput);
}

MidiPlatform::SendResult AlsaRawMidiWriter::Offer (size_t room, size_t size, double nowMs)
{
    using SendResult = MidiPlatform::SendResult;

    if (mFailed || size == 0 || size > mBufferSize)
        return SendResult::Failed;

    if (room > mRoomSeen)
        mActivity->store (nowMs);

    mRoomSeen = room;

    if (room >= size)
    {
        mWaitingSinceMs = -1.0;
        // Foresees the write that follows, so that only bytes the device takes make the next
        // reading larger.
        mRoomSeen = room - size;
        return SendResult::Sent;
    }

    if (mWaitingSinceMs < 0.0)
        mWaitingSinceMs = nowMs;

    if (nowMs - juce::jmax (mActivity->load(), mWaitingSinceMs) >= smStallTimeoutMs)
    {
        mFailed = true;
        return SendResult::Failed;
    }

    return SendResult::NotYet;
}

MidiPlatform::SendResult AlsaRawMidiWriter::Write (const juce::uint8* data, int size)
{
    using SendResult = MidiPlatform::SendResult;

    // Unusable arguments fail this call alone: mFailed stays unset and later writes can still go
    // out.
    if (mOutput == nullptr || data == nullptr || size <= 0)
        return SendResult::Failed;

    size_t room = 0;

    if (! ReadRoom (room))
        return SendResult::Failed;

    const auto decision = Offer (room, (size_t) size, juce::Time::getMillisecondCounterHiRes());

    if (decision != SendResult::Sent)
        return decision;

    const auto written = snd_rawmidi_write (mOutput, data, (size_t) size);

    if (written == -EAGAIN)
    {
        // Nothing was written, so the bytes Offer took off are given back. With 300 free and 256
        // offered, 44 would be remembered, and an unchanged 300 would then look like draining.
        mRoomSeen += (size_t) size;
        return SendResult::NotYet;
    }

    // A message cut short cannot be taken back or offered again whole, so the output is given up
    // for good.
    if (written != (ssize_t) size)
    {
        mFailed = true;
        return SendResult::Failed;
    }

    return SendResult::Sent;
}

MidiPlatform::SendResult AlsaRawMidiWriter::HasDrained()
{
    size_t room = 0;

    if (mOutput == nullptr || ! ReadRoom (room))
        return MidiPlatform::SendResult::Failed;

    // Asks for room the size of the whole buffer, which only an empty one has. The stall timeout
    // applies here too, so a device that stops with bytes pending ends in Failed.
    const auto result = Offer (room, mBufferSize, juce::Time::getMillisecondCounterHiRes());

    // Nothing is written: the room offered stays the buffer's.
    if (result == MidiPlatform::SendResult::Sent)
        mRoomSeen = room;

    return result;
}

bool AlsaRawMidiWriter::ReadRoom (size_t& room)
{
    snd_rawmidi_status_t* status = nullptr;
    snd_rawmidi_status_alloca (&status);

    // A card that has gone answers no status.
    if (snd_rawmidi_status (mOutput, status) != 0)
    {
        mFailed = true;
        return false;
    }

    room = snd_rawmidi_status_get_avail (status);
    return true;
}
