#pragma once

#include "midi/MidiPlatform.h"

#include <atomic>
#include <map>
#include <memory>

/**
    Keeps account of the room in a sound card's raw MIDI output buffer, which the card's sequencer
    port writes into, so that a message is sent only when all of it fits: the port takes every
    event and drops what does not fit when the device drains slowly.

    The room is read from the kernel's account of the substream (/proc/asound/cardC/midiD), which
    it gives for a substream that is open, as the card's port keeps it while we are connected to
    it. (Writing to the substream ourselves would be no better: the kernel copies a program's bytes
    into the buffer after it has let the driver read that part of it, which hands the device stale
    bytes now and then; what the card's port writes is copied under the buffer's lock.)

    The device has stalled, and the answer is Failed from then on, once it has taken no byte from
    any output of its card for MidiPlatform::smStallBoundMs while this one waited for room. The
    card counts, not the one output: with several cables on one slow bus the lower cables take it
    first, and a higher one may wait for as long as they have bytes to give.

    The kernel fills each USB transfer from the lowest cable that has bytes, so a lower cable that
    is kept fed holds a higher one back for the whole of its image. While a higher output of the
    card holds bytes, an output takes its next message only once its own buffer is empty and the
    higher ones have handed the device as many bytes since its last: the cables then take turns.
    What the higher ones take beyond their turn, while the next message is on its way, is counted
    against their next turn.
*/
class AlsaOutputRoom
{
public:
    /** juce::Time::getMillisecondCounterHiRes() when the card's device last took bytes from one of
        our outputs; shared by the outputs of one card. */
    using CardActivity = std::shared_ptr<std::atomic<double>>;

    AlsaOutputRoom (int card, int device, int subdevice, CardActivity activity);

    /** Whether the kernel gives an account of the substream now. */
    bool CanRead() const;

    /** Whether nothing is left to drain: the buffer is empty, or the substream has gone. */
    bool IsEmpty() const;

    /** Sent when a message of size bytes fits now, and is to be sent at once. */
    MidiPlatform::SendResult Reserve (int size);

    /** Sent once the buffer is empty, NotYet while it holds bytes, Failed once the device has
        stalled as for Reserve. */
    MidiPlatform::SendResult HasDrained();

    /** Whether a Failed came from the device having stalled (not from the substream gone). */
    bool HasStalled() const noexcept { return mStalled; }

    /** What the open outputs of the card numbered above this one hold, by the kernel's account:
        whether any of them holds bytes, and how many bytes they have handed the device in all. */
    struct HigherOutputs
    {
        bool holdBytes = false;
        juce::int64 txBytes = 0;
    };

    /** What Reserve makes of a buffer of bufferSize bytes with that much room, at nowMs. */
    MidiPlatform::SendResult Offer (size_t room, size_t bufferSize, size_t size, double nowMs, HigherOutputs higher);

    /** What the kernel's account gives of one output: its buffer's room and size, how many
        bytes it has handed the device, and the thread that opened it (a program's own, or the
        one that connected a sequencer port to it). */
    struct OutputAccount
    {
        size_t room = 0;
        size_t bufferSize = 0;
        juce::int64 txBytes = 0;
        int ownerPid = -1;
    };

    using OutputAccounts = std::map<int, OutputAccount>;

    /** The outputs, by subdevice, whose room the kernel's account (the text of
        /proc/asound/cardC/midiD) gives: those open now. */
    static OutputAccounts ParseAccount (const juce::String& account);

    /** The open outputs of a card's raw MIDI device, by the kernel's account now. */
    static OutputAccounts ReadAccount (int card, int device);

    /** What the outputs numbered above subdevice hold, by those accounts. */
    static HigherOutputs GetHigherOutputs (const OutputAccounts& outputs, int subdevice);

private:
    static OutputAccounts ReadAccount (const juce::File& account);
    bool Read (size_t& room, size_t& bufferSize) const;

    const juce::File mAccount;
    const int mSubdevice;
    CardActivity mActivity;

    // The room the buffer had after our last look or send: more than that later means the
    // device took bytes meanwhile.
    size_t mRoomSeen = 0;
    bool mHaveSeen = false;
    double mWaitingSinceMs = -1.0;
    juce::int64 mHigherTxAtSend = 0;
    juce::int64 mHigherAhead = 0;
    bool mFailed = false;
    bool mStalled = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlsaOutputRoom)
};
