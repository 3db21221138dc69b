// Arbitrary sequencer events as a port of the ALSA platform receives them, joined into messages by
// the input's assembler. Nothing may crash, every message handed on must be one a receiver can
// trust (a SysEx: F0 first, data bytes only, F7 last if at all; any other: one whole message), and a SysEx that arrives whole, however
// the kernel cut it into events, must come out as exactly that one message.

#include "midi/alsa/AlsaEventAssembler.h"
#include "tests/fuzz/FuzzChecks.h"

#include <cstdint>
#include <vector>

namespace
{
// One event per step: a kind byte, then what that kind takes.
enum Kind
{
    SysexPiece,
    Note,
    Controller,
    Clock,
    Subscription,
    Lost,
    NumKinds
};

snd_seq_event_t SysexEvent (std::vector<juce::uint8>& bytes)
{
    snd_seq_event_t event;
    snd_seq_ev_clear (&event);
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wsign-conversion")
    snd_seq_ev_set_sysex (&event, (unsigned int) bytes.size(), bytes.data());
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    return event;
}

// A whole SysEx of the input's data bytes, cut where the input says: one message, unchanged.
void WholeSysex (const std::uint8_t* data, size_t size)
{
    if (size < 2)
        return;

    const auto sysex = MakeWholeSysex (data, size);

    AlsaEventAssembler assembler;
    juce::Array<juce::MidiMessage> messages;
    size_t offset = 0;
    unsigned int cut = data[0];

    while (offset < sysex.size())
    {
        cut = cut * 1103515245u + 12345u;
        const auto length = juce::jmin (sysex.size() - offset, (size_t) (1 + (cut >> 16) % 300));
        std::vector<juce::uint8> piece (sysex.begin() + (long) offset, sysex.begin() + (long) (offset + length));
        assembler.AddEvent (SysexEvent (piece), 0.0, messages);
        offset += length;
    }

    CheckOneMessage (messages, sysex);
}

void AnyEvents (const std::uint8_t* data, size_t size)
{
    AlsaEventAssembler assembler;
    juce::Array<juce::MidiMessage> messages;
    size_t i = 0;

    // ALSA's event macros clear their flag bits with a signed mask.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wsign-conversion")

    while (i < size)
    {
        const auto kind = data[i++] % NumKinds;
        snd_seq_event_t event;
        snd_seq_ev_clear (&event);

        switch (kind)
        {
            case SysexPiece:
            {
                const auto length = i < size ? (size_t) data[i++] : 0;
                std::vector<juce::uint8> piece (data + i, data + juce::jmin (size, i + length));
                i += piece.size();
                assembler.AddEvent (SysexEvent (piece), 0.0, messages);
                break;
            }
            case Note:
                snd_seq_ev_set_noteon (&event, 0, i < size ? data[i++] & 0x7f : 60, 100);
                assembler.AddEvent (event, 0.0, messages);
                break;
            case Controller:
                snd_seq_ev_set_controller (&event, 0, 7, i < size ? data[i++] & 0x7f : 0);
                assembler.AddEvent (event, 0.0, messages);
                break;
            case Clock:
                event.type = SND_SEQ_EVENT_CLOCK;
                assembler.AddEvent (event, 0.0, messages);
                break;
            case Subscription:
                event.type = SND_SEQ_EVENT_PORT_SUBSCRIBED;
                assembler.AddEvent (event, 0.0, messages);
                break;
            default:
                assembler.Interrupt (0.0, messages);
                break;
        }

        CheckMessages (messages);
        messages.clearQuick();
    }

    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    // The first byte chooses: a whole SysEx cut anyhow, or any sequence of events.
    if (data[0] % 2 == 0)
        WholeSysex (data + 1, size - 1);
    else
        AnyEvents (data + 1, size - 1);

    return 0;
}
