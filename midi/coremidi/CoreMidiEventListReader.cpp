/*
 * Walks the words packet by packet and appends the MIDI bytes found to the caller's vector. Read
 * steps from packet to packet and counts the bad ones, while ReadPacket checks one packet and
 * appends only once all of it has passed, so a rejected packet leaves the vector untouched. Both
 * work on mInSysex, so calls must follow the order of the stream.
 */
#include "midi/coremidi/CoreMidiEventListReader.h"

#include "midi/MidiPieceParser.h"
#include "midi/coremidi/CoreMidiSysexPacker.h"

bool CoreMidiEventListReader::Read (const juce::uint32* words, size_t numWords, std::vector<juce::uint8>& bytes)
{
    auto wellFormed = true;
    size_t i = 0;

    while (i < numWords)
    {
        const auto count = (size_t) CoreMidiSysexPacker::GetPacketWordCount (words[i]);

        // The length is checked first, so ReadPacket never reads past the end: with 3 words, a
        // two-word packet at index 2 gives 4 > 3 and is malformed.
        if (i + count > numWords || ! ReadPacket (words + i, (int) count, bytes))
        {
            ++mNumberOfMalformedPackets;
            mInSysex = false;
            wellFormed = false;
        }

        i += count;
    }

    return wellFormed;
}

bool CoreMidiEventListReader::ReadPacket (const juce::uint32* words, int numWords, std::vector<juce::uint8>& bytes)
{
    const auto word = words[0];
    const auto type = word >> 28;
    juce::uint8 out[8];
    size_t size = 0;

    if (type == 0x0)
        return true; // utility: no MIDI

    if (type == 0x1 || type == 0x2)
    {
        const auto status = (juce::uint8) (word >> 16);
        const auto messageSize = MidiPieceParser::GetMessageSize (status);

        // Type 1 must go with a status from F0 up and type 2 with one below, so F8 in a type 2
        // packet is refused.
        if (messageSize == 0 || (type == 0x1) != (status >= 0xf0))
            return false;

        const juce::uint8 message[3] = { status, (juce::uint8) (word >> 8), (juce::uint8) word };

        for (int i = 1; i < messageSize; ++i)
            if (message[i] >= 0x80)
                return false;

        // By the MIDI rules any status but a real-time one ends a SysEx in a byte stream.
        if (status < 0xf8)
            mInSysex = false;

        bytes.insert (bytes.end(), message, message + messageSize);
        return true;
    }

    if (type != 0x3 || numWords != 2)
        return false;

    const auto status = (int) ((word >> 20) & 0xf);
    const auto count = (int) ((word >> 16) & 0xf);

    if (count > CoreMidiSysexPacker::smMaxSysexBytesPerPacket || status > CoreMidiSysexPacker::End)
        return false;

    if ((status == CoreMidiSysexPacker::Continue || status == CoreMidiSysexPacker::End) && ! mInSysex)
        return false;

    // 0x30037E7F 0x09000000 is a complete SysEx of 3 bytes and gives F0 7E 7F 09 F7. With six data
    // bytes, F0 and F7 fill out's eight exactly.
    const juce::uint8 six[] = { (juce::uint8) (word >> 8), (juce::uint8) word, (juce::uint8) (words[1] >> 24), (juce::uint8) (words[1] >> 16), (juce::uint8) (words[1] >> 8), (juce::uint8) words[1] };

    if (status == CoreMidiSysexPacker::Complete || status == CoreMidiSysexPacker::Start)
        out[size++] = 0xf0;

    for (int i = 0; i < count; ++i)
    {
        if (six[i] >= 0x80)
            return false;

        out[size++] = six[i];
    }

    if (status == CoreMidiSysexPacker::Complete || status == CoreMidiSysexPacker::End)
        out[size++] = 0xf7;

    mInSysex = status == CoreMidiSysexPacker::Start || status == CoreMidiSysexPacker::Continue;
    bytes.insert (bytes.end(), out, out + size);
    return true;
}
