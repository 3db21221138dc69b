/*
 * Decides whether a piece may go to a raw MIDI output by reading the kernel's text account of the
 * port, and writes no MIDI itself. Reserve and HasDrained each read and parse that account and put
 * the figures to Offer. Offer keeps what must last between calls: the room last seen, the wait in
 * progress, how much the higher-numbered outputs took, and a failure that is final. Once Reserve
 * has answered Sent, the piece already counts as being in the buffer.
 */
#include "midi/AlsaOutputRoom.h"

#include <fcntl.h>
#include <unistd.h>

AlsaOutputRoom::AlsaOutputRoom (int card, int device, int subdevice, CardActivity activity)
    : mAccount ("/proc/asound/card" + juce::String (card) + "/midi" + juce::String (device)),
      mSubdevice (subdevice),
      mActivity (std::move (activity))
{
}

bool AlsaOutputRoom::CanRead() const
{
    size_t room = 0, bufferSize = 0;
    return Read (room, bufferSize);
}

bool AlsaOutputRoom::IsEmpty() const
{
    size_t room = 0, bufferSize = 0;
    // An account that cannot be read counts as empty too: it shows no bytes left to wait for.
    return ! Read (room, bufferSize) || room == bufferSize;
}

juce::String AlsaOutputRoom::ReadAccount() const
{
    // The kernel makes the text afresh at each read of a file that gives no size: read it whole.
    const auto fd = open (mAccount.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return {};

    char text[16384];
    size_t length = 0;

    while (length < sizeof (text))
    {
        const auto got = read (fd, text + length, sizeof (text) - length);

        if (got <= 0)
            break;

        length += (size_t) got;
    }

    close (fd);
    return juce::String::fromUTF8 (text, (int) length);
}

bool AlsaOutputRoom::Read (size_t& room, size_t& bufferSize) const
{
    return ParseAccount (ReadAccount(), mSubdevice, room, bufferSize);
}

// Headings such as "Output 0" start at the margin and their fields are indented below them, so an
// unindented line ends the section. Returns true only if both room and size were found and agree;
// on false, either may already have been overwritten.
bool AlsaOutputRoom::ParseAccount (const juce::String& account, int subdevice, size_t& room, size_t& bufferSize, juce::int64* txBytes)
{
    const auto lines = juce::StringArray::fromLines (account);
    const auto heading = "Output " + juce::String (subdevice);
    bool inOutput = false, haveRoom = false, haveSize = false;

    for (const auto& line : lines)
    {
        if (! line.startsWithChar (' '))
        {
            if (inOutput)
                break;

            inOutput = line.trim() == heading;
            continue;
        }

        if (! inOutput)
            continue;

        const auto key = line.upToFirstOccurrenceOf (":", false, false).trim();
        const auto value = line.fromFirstOccurrenceOf (":", false, false).trim();

        if (! value.containsOnly ("0123456789") || value.isEmpty())
            continue;

        if (key == "Avail")
        {
            room = (size_t) value.getLargeIntValue();
            haveRoom = true;
        }
        else if (key == "Buffer size")
        {
            bufferSize = (size_t) value.getLargeIntValue();
            haveSize = true;
        }
        else if (key == "Tx bytes" && txBytes != nullptr)
        {
            *txBytes = value.getLargeIntValue();
        }
    }

    return haveRoom && haveSize && room <= bufferSize;
}

AlsaOutputRoom::HigherOutputs AlsaOutputRoom::ParseHigherOutputs (const juce::String& account, int subdevice)
{
    HigherOutputs higher;

    // A USB MIDI endpoint has at most 16 cables.
    for (int other = subdevice + 1; other < 16; ++other)
    {
        size_t room = 0, bufferSize = 0;
        juce::int64 txBytes = 0;

        // Outputs the account does not list, or lists without buffer figures, add nothing.
        if (ParseAccount (account, other, room, bufferSize, &txBytes))
        {
            higher.holdBytes = higher.holdBytes || room < bufferSize;
            higher.txBytes += txBytes;
        }
    }

    return higher;
}

MidiPlatform::SendResult AlsaOutputRoom::Offer (size_t room, size_t bufferSize, size_t size, double nowMs, HigherOutputs higher)
{
    using SendResult = MidiPlatform::SendResult;

    // A piece larger than the whole buffer could never fit, so it fails at once instead of waiting
    // for the stall timeout.
    if (mFailed || size == 0 || size > bufferSize)
        return SendResult::Failed;

    // More room than last time means the device has drained bytes. The first reading has nothing
    // to be compared with.
    if (mHaveSeen && room > mRoomSeen)
        mActivity->store (nowMs);

    mRoomSeen = room;
    mHaveSeen = true;

    // A count that went back is of an output opened again: it has had its turn.
    const auto higherTook = higher.txBytes >= mHigherTxAtSend ? higher.txBytes - mHigherTxAtSend : (juce::int64) size;
    const auto turn = (juce::int64) size - mHigherAhead;
    // While higher outputs hold bytes, this one sends only from an empty buffer and after they
    // have had their turn. With pieces of 256 bytes, if they took 300 since the last one, 44 is
    // carried over and their next turn is 212.
    const auto givesWay = higher.holdBytes && (room < bufferSize || higherTook < turn);

    if (room >= size && ! givesWay)
    {
        mWaitingSinceMs = -1.0;
        // Counts the piece as written. With 4096 free and 256 sent, 3840 is remembered, so a later
        // reading of 3900 shows draining although it is below 4096.
        mRoomSeen = room - size;
        // What they took beyond their turn while this piece was on its way counts against their
        // next, so that over the turns they get as many bytes as this cable.
        mHigherAhead = higher.holdBytes ? juce::jlimit ((juce::int64) 0, (juce::int64) size, higherTook - turn) : 0;
        mHigherTxAtSend = higher.txBytes;
        return SendResult::Sent;
    }

    if (mWaitingSinceMs < 0.0)
        mWaitingSinceMs = nowMs;

    // Counted from the later of the last draining and the start of this wait, so a piece offered
    // after a long idle time still gets the full timeout.
    if (nowMs - juce::jmax (mActivity->load(), mWaitingSinceMs) >= smStallTimeoutMs)
    {
        mFailed = true;
        mStalled = true;
        return SendResult::Failed;
    }

    return SendResult::NotYet;
}

MidiPlatform::SendResult AlsaOutputRoom::Reserve (int size)
{
    size_t room = 0, bufferSize = 0;
    const auto account = ReadAccount();

    // No account: the substream has closed, the card gone with it.
    if (size <= 0 || ! ParseAccount (account, mSubdevice, room, bufferSize))
    {
        mFailed = true;
        return MidiPlatform::SendResult::Failed;
    }

    // Both parses use the same text, so this output's room and the others' counts come from one
    // reading.
    return Offer (room, bufferSize, (size_t) size, juce::Time::getMillisecondCounterHiRes(), ParseHigherOutputs (account, mSubdevice));
}

MidiPlatform::SendResult AlsaOutputRoom::HasDrained()
{
    size_t room = 0, bufferSize = 0;

    if (! Read (room, bufferSize))
    {
        mFailed = true;
        return MidiPlatform::SendResult::Failed;
    }

    // Only an empty buffer has room for its whole size; nothing is sent on it.
    const auto result = Offer (room, bufferSize, bufferSize, juce::Time::getMillisecondCounterHiRes(), HigherOutputs());

    // Offer has just counted the whole buffer as filled, leaving 0. Without this the next reading
    // would pass for draining.
    if (result == MidiPlatform::SendResult::Sent)
        mRoomSeen = room;

    return result;
}
