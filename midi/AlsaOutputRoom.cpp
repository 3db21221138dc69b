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
    return ! Read (room, bufferSize) || room == bufferSize;
}

bool AlsaOutputRoom::Read (size_t& room, size_t& bufferSize) const
{
    // The kernel makes the text afresh at each read of a file that gives no size: read it whole.
    const auto fd = open (mAccount.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return false;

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
    return ParseAccount (juce::String::fromUTF8 (text, (int) length), mSubdevice, room, bufferSize);
}

bool AlsaOutputRoom::ParseAccount (const juce::String& account, int subdevice, size_t& room, size_t& bufferSize)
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
    }

    return haveRoom && haveSize && room <= bufferSize;
}

MidiPlatform::SendResult AlsaOutputRoom::Offer (size_t room, size_t bufferSize, size_t size, double nowMs)
{
    using SendResult = MidiPlatform::SendResult;

    if (mFailed || size == 0 || size > bufferSize)
        return SendResult::Failed;

    if (mHaveSeen && room > mRoomSeen)
        mActivity->store (nowMs);

    mRoomSeen = room;
    mHaveSeen = true;

    if (room >= size)
    {
        mWaitingSinceMs = -1.0;
        mRoomSeen = room - size;
        return SendResult::Sent;
    }

    if (mWaitingSinceMs < 0.0)
        mWaitingSinceMs = nowMs;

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

    // No account: the substream has closed, the card gone with it.
    if (size <= 0 || ! Read (room, bufferSize))
    {
        mFailed = true;
        return MidiPlatform::SendResult::Failed;
    }

    return Offer (room, bufferSize, (size_t) size, juce::Time::getMillisecondCounterHiRes());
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
    const auto result = Offer (room, bufferSize, bufferSize, juce::Time::getMillisecondCounterHiRes());

    if (result == MidiPlatform::SendResult::Sent)
        mRoomSeen = room;

    return result;
}
