#pragma once

#include "midi/MidiPlatform.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <memory>

/**
    Writes whole messages to one raw MIDI output substream of a sound card, never blocking and never
    in part: a message goes into the kernel's buffer only when all of it fits, otherwise nothing of
    it is written and the answer is NotYet, to be asked again later.

    The device has stalled, and the answer is Failed from then on, once it has taken no byte from
    any output of its card for smStallTimeoutMs while this writer waited for room. The card counts,
    not the one output: with several cables on one slow bus the lower cables take it first, and a
    higher one may wait for as long as they have bytes to give.
*/
class AlsaRawMidiWriter
{
public:
    /** juce::Time::getMillisecondCounterHiRes() when the card's device last took bytes from one of
        our outputs; shared by the writers of one card. */
    using CardActivity = std::shared_ptr<std::atomic<double>>;

    /** Takes the substream, opened for output, non-blocking and appending (so that a write is
        whole or refused), and closes it. */
    AlsaRawMidiWriter (snd_rawmidi_t* output, CardActivity activity);
    ~AlsaRawMidiWriter();

    MidiPlatform::SendResult Write (const juce::uint8* data, int size);

    /** Sent once the kernel's buffer is empty, NotYet while it holds bytes, Failed once the device
        has stalled as for Write. */
    MidiPlatform::SendResult HasDrained();

    /** What Write does with a message of size bytes when the buffer has room for that many now;
        Sent means that it is to be written. Keeps track of the draining. HasDrained offers the
        whole buffer's size, which only an empty buffer has room for. */
    MidiPlatform::SendResult Offer (size_t room, size_t size, double nowMs);

    /** Long enough for the longest pause a device takes to erase or write its flash, and for the
        lower cables of a slow bus to give way; short enough that a device that has stopped for
        good is reported while the user is still watching. */
    static constexpr double smStallTimeoutMs = 20000.0;

private:
    bool ReadRoom (size_t& room);

    snd_rawmidi_t* mOutput;
    CardActivity mActivity;
    size_t mBufferSize = 4096;

    // The room the buffer had after our last look or write: more than that later means the
    // device took bytes meanwhile.
    size_t mRoomSeen = 4096;
    double mWaitingSinceMs = -1.0;
    bool mFailed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlsaRawMidiWriter)
};
