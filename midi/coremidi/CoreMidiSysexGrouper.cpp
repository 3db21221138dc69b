#include "midi/coremidi/CoreMidiSysexGrouper.h"

bool CoreMidiSysexGrouper::TakePiece (const juce::uint8* data, size_t size, std::vector<juce::uint8>& send)
{
    const auto wasInSysex = mParser.IsInSysex();
    mSegments.clear();

    if (! mParser.Parse (data, size, mSegments))
        return false;

    // An F0 at the head begins anew: what was kept of the abandoned SysEx goes with it.
    if (size > 0 && data[0] == 0xf0)
        mKept.clear();

    send.assign (mKept.begin(), mKept.end());
    send.insert (send.end(), data, data + size);
    mKept.clear();

    // The parser has found the piece sound: inside a SysEx there are only its data bytes,
    // real-time bytes and its F7, and data bytes outside one belong to other messages.
    auto inSysex = wasInSysex;
    auto open = mHanded;
    size_t lastTwo[2] {};

    for (size_t i = 0; i < send.size(); ++i)
    {
        const auto byte = send[i];

        if (byte == 0xf0)
        {
            inSysex = true;
            open = 0;
        }
        else if (byte == 0xf7 || (byte >= 0x80 && byte < 0xf8))
        {
            inSysex = false;
            continue;
        }

        if (! inSysex || byte >= 0xf8)
            continue;

        ++open;
        lastTwo[0] = lastTwo[1];
        lastTwo[1] = i;
    }

    const auto over = inSysex ? open % smGroupSize : 0;

    if (over > 0)
    {
        const auto firstKept = lastTwo[2 - over];
        mKept.assign (send.begin() + (long) firstKept, send.end());
        send.resize (firstKept);
    }

    mHanded = inSysex ? open - over : 0;
    return true;
}

void CoreMidiSysexGrouper::Reset() noexcept
{
    mParser.Reset();
    mKept.clear();
    mHanded = 0;
}
