#include "midi/AlsaEventAssembler.h"

namespace
{
// The longest message that is not a SysEx is three bytes; room to spare for the decoder.
constexpr long smDecodeBufferSize = 16;

bool IsRealtime (juce::uint8 status) noexcept
{
    return status >= 0xf8;
}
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
            AddSysexBytes (static_cast<const juce::uint8*> (event.data.ext.ptr), (int) event.data.ext.len, timeStamp, messages);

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
    if (! IsRealtime (bytes[0]))
        HandOnSysex (timeStamp, messages);

    messages.add (juce::MidiMessage (bytes, (int) size, timeStamp));
}

void AlsaEventAssembler::AddSysexBytes (const juce::uint8* data, int size, double timeStamp, juce::Array<juce::MidiMessage>& messages)
{
    for (int i = 0; i < size; ++i)
    {
        const auto byte = data[i];

        if (byte == 0xf0)
        {
            HandOnSysex (timeStamp, messages);
            mInSysex = true;
        }
        else if (! mInSysex)
        {
            ++mNumberOfDroppedBytes;
            continue;
        }
        else if (byte >= 0xf8)
        {
            // Real-time bytes may come inside a SysEx; they are messages of their own.
            messages.add (juce::MidiMessage (byte, timeStamp));
            continue;
        }
        else if (byte >= 0x80 && byte != 0xf7)
        {
            // Any other status byte ends the SysEx by the MIDI rules; alone, it is no message.
            HandOnSysex (timeStamp, messages);
            ++mNumberOfDroppedBytes;
            continue;
        }
        else if (mSysexSize >= (size_t) smMaxSysexBytes)
        {
            // Handed on in parts; the SysEx goes on.
            messages.add (juce::MidiMessage (mSysex.getData(), (int) mSysexSize, timeStamp));
            mSysexSize = 0;
        }

        if (mSysex.getSize() <= mSysexSize)
            mSysex.ensureSize (juce::jmax ((size_t) 256, mSysex.getSize() * 2));

        static_cast<juce::uint8*> (mSysex.getData())[mSysexSize++] = byte;

        if (byte == 0xf7)
            HandOnSysex (timeStamp, messages);
    }
}

void AlsaEventAssembler::HandOnSysex (double timeStamp, juce::Array<juce::MidiMessage>& messages)
{
    if (mSysexSize > 0)
        messages.add (juce::MidiMessage (mSysex.getData(), (int) mSysexSize, timeStamp));

    mSysexSize = 0;
    mInSysex = false;
}

void AlsaEventAssembler::Interrupt (double timeStamp, juce::Array<juce::MidiMessage>& messages)
{
    HandOnSysex (timeStamp, messages);
}

void AlsaEventAssembler::Reset()
{
    mSysexSize = 0;
    mInSysex = false;
}
