// Arbitrary callbacks as a WinMM input gets them (short messages, long buffers filled anyhow,
// errors), joined into messages by the input's joiner. Nothing may crash, every message handed on
// must be one a receiver can trust, and a SysEx that arrives whole, however the driver cut it into
// buffers and whatever real-time bytes came between them, must come out as exactly that one
// message beside those bytes.

#include "midi/winmm/WinMmInputJoiner.h"
#include "tests/fuzz/FuzzChecks.h"

#include <cstdint>
#include <vector>

namespace
{
enum Kind
{
    LongData,
    ShortMessage,
    Clock,
    Error,
    NumKinds
};

void WholeSysex (const std::uint8_t* data, size_t size)
{
    if (size < 2)
        return;

    const auto sysex = MakeWholeSysex (data, size);

    WinMmInputJoiner joiner;
    juce::Array<juce::MidiMessage> messages;
    size_t offset = 0;
    unsigned int cut = data[0];
    int clocks = 0;

    while (offset < sysex.size())
    {
        cut = cut * 1103515245u + 12345u;
        const auto length = juce::jmin (sysex.size() - offset, (size_t) (1 + (cut >> 16) % 300));
        joiner.AddLongData (sysex.data() + offset, length, 0.0, messages);
        offset += length;

        // A clock between buffers now and then, as a driver hands it on as a short message.
        if ((cut >> 8) % 4 == 0)
        {
            joiner.AddShortMessage (0xf8, 0.0, messages);
            ++clocks;
        }
    }

    CheckMessages (messages);
    juce::Array<juce::MidiMessage> sysexes;

    for (const auto& message : messages)
    {
        if (message.getRawDataSize() == 1 && message.getRawData()[0] == 0xf8)
            --clocks;
        else
            sysexes.add (message);
    }

    Check (clocks == 0);
    CheckOneMessage (sysexes, sysex);
}

void AnyCallbacks (const std::uint8_t* data, size_t size)
{
    WinMmInputJoiner joiner;
    juce::Array<juce::MidiMessage> messages;
    size_t i = 0;

    while (i < size)
    {
        const auto kind = data[i++] % NumKinds;

        switch (kind)
        {
            case LongData:
            {
                const auto length = i < size ? (size_t) data[i++] : 0;
                const std::vector<juce::uint8> buffer (data + i, data + juce::jmin (size, i + length));
                i += buffer.size();
                joiner.AddLongData (buffer.data(), buffer.size(), 0.0, messages);
                break;
            }
            case ShortMessage:
            {
                juce::uint32 packed = 0;

                for (int b = 0; b < 4 && i < size; ++b)
                    packed |= (juce::uint32) data[i++] << (8 * b);

                joiner.AddShortMessage (packed, 0.0, messages);
                break;
            }
            case Clock:
                joiner.AddShortMessage (0xf8, 0.0, messages);
                break;
            default:
                joiner.Interrupt (0.0, messages);
                break;
        }

        CheckMessages (messages);
        messages.clearQuick();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    // The first byte chooses: a whole SysEx in buffers cut anyhow, or any sequence of callbacks.
    if (data[0] % 2 == 0)
        WholeSysex (data + 1, size - 1);
    else
        AnyCallbacks (data + 1, size - 1);

    return 0;
}
