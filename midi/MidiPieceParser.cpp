#include "midi/MidiPieceParser.h"

#include <juce_audio_basics/juce_audio_basics.h>

int MidiPieceParser::GetMessageSize (juce::uint8 status) noexcept
{
    // Data bytes, SysEx's own bytes and the undefined status bytes start no message of their own.
    if (status < 0x80 || status == 0xf0 || status == 0xf7 || status == 0xf4 || status == 0xf5 || status == 0xf9 || status == 0xfd)
        return 0;

    return juce::MidiMessage::getMessageLengthFromFirstByte (status);
}

bool MidiPieceParser::Parse (const juce::uint8* data, size_t size, std::vector<Segment>& segments)
{
    const auto firstNew = segments.size();
    auto inSysex = mInSysex;
    size_t i = 0;

    const auto refuse = [&]
    {
        segments.resize (firstNew);
        return false;
    };

    // An F0 at the head of a piece begins anew: the SysEx that was open was abandoned.
    if (size > 0 && data[0] == 0xf0)
        inSysex = false;

    while (i < size)
    {
        if (inSysex || data[i] == 0xf0)
        {
            const auto opens = ! inSysex;
            const auto start = i;
            i += opens ? 1 : 0;
            inSysex = true;

            while (i < size && data[i] < 0x80)
                ++i;

            auto closes = false;

            if (i < size && data[i] == 0xf7)
            {
                ++i;
                closes = true;
                inSysex = false;
            }
            else if (i < size && data[i] < 0xf8)
            {
                // Any status byte but F7 or a real-time one inside a SysEx: the bytes of two
                // messages mixed, or a SysEx cut short, neither of which passes unchanged.
                return refuse();
            }

            if (i > start)
                segments.push_back ({ Segment::Kind::Sysex, start, i - start, opens, closes });

            if (inSysex && i < size)
            {
                // A real-time byte inside the SysEx: a message of its own, in its place.
                if (GetMessageSize (data[i]) != 1)
                    return refuse();

                segments.push_back ({ Segment::Kind::Message, i, 1, false, false });
                ++i;
            }

            continue;
        }

        const auto messageSize = (size_t) GetMessageSize (data[i]);

        if (messageSize == 0 || i + messageSize > size)
            return refuse();

        for (size_t j = 1; j < messageSize; ++j)
            if (data[i + j] >= 0x80)
                return refuse();

        segments.push_back ({ Segment::Kind::Message, i, messageSize, false, false });
        i += messageSize;
    }

    mInSysex = inSysex;
    return true;
}
