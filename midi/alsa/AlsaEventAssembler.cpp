#include "midi/alsa/AlsaEventAssembler.h"

namespace
{
// The longest message that is not a SysEx is three bytes; room to spare for the decoder.
constexpr long smDecodeBufferSize = 16;
} // namespace

AlsaEventAssembler::AlsaEventAssembler()
{
    if (snd_midi_event_new ((size_t) smDecodeBufferSize, &mDecoder) == 0)
        snd_midi_event_no_status (mDecoder, 1);
    else
        mDecoder = nullptr;
}

AlsaEventAssembler::~AlsaEventAssembler()
{
    if (mDecoder != nullptr)
        snd_midi_event_free (mDecoder);
}

void AlsaEventAssembler::AddEvent (const snd_seq_event_t& event, double timeStamp, juce::Array<juce::MidiMessage>& messages)
{
    if (event.type == SND_SEQ_EVENT_SYSEX)
    {
        if ((event.flags & SND_SEQ_EVENT_LENGTH_MASK) == SND_SEQ_EVENT_LENGTH_VARIABLE && event.data.ext.ptr != nullptr)
            mJoiner.AddSysexBytes (static_cast<const juce::uint8*> (event.data.ext.ptr), event.data.ext.len, timeStamp, messages);

        return;
    }

    if (mDecoder == nullptr)
        return;

    juce::uint8 bytes[smDecodeBufferSize];
    snd_midi_event_reset_decode (mDecoder);
    const auto size = snd_midi_event_decode (mDecoder, bytes, smDecodeBufferSize, &event);

    // Subscriptions, clients and ports coming and going, and the like carry no MIDI.
    if (size <= 0)
        return;

    // By the MIDI rules any status byte but a real-time one ends a SysEx in progress.
    mJoiner.AddBytes (bytes, (size_t) size, timeStamp, messages);
}

void AlsaEventAssembler::Interrupt (double timeStamp, juce::Array<juce::MidiMessage>& messages)
{
    mJoiner.Interrupt (timeStamp, messages);
}

void AlsaEventAssembler::Reset()
{
    mJoiner.Reset();
}
