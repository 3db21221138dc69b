#include "midi/alsa/AlsaOutputRoom.h"

#include <fcntl.h>
#include <unistd.h>

namespace
{
juce::File GetAccountFile (int card, int device)
{
    return juce::File ("/proc/asound/card" + juce::String (card) + "/midi" + juce::String (device));
}
} // namespace

AlsaOutputRoom::AlsaOutputRoom (int card, int device, int subdevice, CardActivity activity)
    : mAccount (GetAccountFile (card, device)),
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
    return ! Read (room, bufferSize) || room == bufferSize;
}

AlsaOutputRoom::OutputAccounts AlsaOutputRoom::ReadAccount (int card, int device)
{
    return ReadAccount (GetAccountFile (card, device));
}

AlsaOutputRoom::OutputAccounts AlsaOutputRoom::ReadAccount (const juce::File& account)
{
    // The kernel makes the text afresh at each read of a file that gives no size: read it whole.
    const auto fd = open (account.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);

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
    return ParseAccount (juce::String::fromUTF8 (text, (int) length));
}

bool AlsaOutputRoom::Read (size_t& room, size_t& bufferSize) const
{
    const auto outputs = ReadAccount (mAccount);
    const auto own = outputs.find (mSubdevice);

    if (own == outputs.end())
        return false;

    room = own->second.room;
    bufferSize = own->second.bufferSize;
    return true;
}

AlsaOutputRoom::OutputAccounts AlsaOutputRoom::ParseAccount (const juce::String& account)
{
    OutputAccounts outputs;
    int subdevice = -1;
    OutputAccount output;
    bool haveRoom = false, haveSize = false;

    const auto keep = [&]
    {
        if (subdevice >= 0 && haveRoom && haveSize && output.room <= output.bufferSize)
            outputs[subdevice] = output;
    };

    for (const auto& line : juce::StringArray::fromLines (account))
    {
        // A heading ("Output 2", "Input 0", the card's name) ends the section before it.
        if (! line.startsWithChar (' '))
        {
            keep();
            const auto heading = line.trim();
            const auto number = heading.fromFirstOccurrenceOf ("Output ", false, false);
            subdevice = heading.startsWith ("Output ") && number.containsOnly ("0123456789") && number.isNotEmpty() ? number.getIntValue() : -1;
            output = {};
            haveRoom = haveSize = false;
            continue;
        }

        const auto key = line.upToFirstOccurrenceOf (":", false, false).trim();
        const auto value = line.fromFirstOccurrenceOf (":", false, false).trim();

        if (subdevice < 0 || ! value.containsOnly ("0123456789") || value.isEmpty())
            continue;

        if (key == "Avail")
        {
            output.room = (size_t) value.getLargeIntValue();
            haveRoom = true;
        }
        else if (key == "Buffer size")
        {
            output.bufferSize = (size_t) value.getLargeIntValue();
            haveSize = true;
        }
        else if (key == "Tx bytes")
        {
            output.txBytes = value.getLargeIntValue();
        }
        else if (key == "Owner PID")
        {
            output.ownerPid = value.getIntValue();
        }
    }

    keep();
    return outputs;
}

AlsaOutputRoom::HigherOutputs AlsaOutputRoom::GetHigherOutputs (const OutputAccounts& outputs, int subdevice)
{
    HigherOutputs higher;

    for (auto it = outputs.upper_bound (subdevice); it != outputs.end(); ++it)
    {
        higher.holdBytes = higher.holdBytes || it->second.room < it->second.bufferSize;
        higher.txBytes += it->second.txBytes;
    }

    return higher;
}

MidiPlatform::SendResult AlsaOutputRoom::Offer (size_t room, size_t bufferSize, size_t size, double nowMs, HigherOutputs higher)
{
    using SendResult = MidiPlatform::SendResult;

    if (mFailed || size == 0 || size > bufferSize)
        return SendResult::Failed;

    if (mHaveSeen && room > mRoomSeen)
        mActivity->store (nowMs);

    mRoomSeen = room;
    mHaveSeen = true;

    // A count that went back is of an output opened again: it has had its turn.
    const auto higherTook = higher.txBytes >= mHigherTxAtSend ? higher.txBytes - mHigherTxAtSend : (juce::int64) size;
    const auto turn = (juce::int64) size - mHigherAhead;
    const auto givesWay = higher.holdBytes && (room < bufferSize || higherTook < turn);

    if (room >= size && ! givesWay)
    {
        mWaitingSinceMs = -1.0;
        mRoomSeen = room - size;
        // What they took beyond their turn while this piece was on its way counts against their
        // next, so that over the turns they get as many bytes as this cable.
        mHigherAhead = higher.holdBytes ? juce::jlimit ((juce::int64) 0, (juce::int64) size, higherTook - turn) : 0;
        mHigherTxAtSend = higher.txBytes;
        return SendResult::Sent;
    }

    if (mWaitingSinceMs < 0.0)
        mWaitingSinceMs = nowMs;

    if (nowMs - juce::jmax (mActivity->load(), mWaitingSinceMs) >= MidiPlatform::smStallBoundMs)
    {
        mFailed = true;
        mStalled = true;
        return SendResult::Failed;
    }

    return SendResult::NotYet;
}

MidiPlatform::SendResult AlsaOutputRoom::Reserve (int size)
{
    const auto outputs = ReadAccount (mAccount);
    const auto own = outputs.find (mSubdevice);

    // No account: the substream has closed, the card gone with it.
    if (size <= 0 || own == outputs.end())
    {
        mFailed = true;
        return MidiPlatform::SendResult::Failed;
    }

    return Offer (own->second.room, own->second.bufferSize, (size_t) size, juce::Time::getMillisecondCounterHiRes(), GetHigherOutputs (outputs, mSubdevice));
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

    if (result == MidiPlatform::SendResult::Sent)
        mRoomSeen = room;

    return result;
}
