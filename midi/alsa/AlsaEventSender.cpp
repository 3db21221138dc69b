#include "midi/alsa/AlsaEventSender.h"

namespace
{
bool IsSysexOrPiece (juce::uint8 firstByte) noexcept
{
    return firstByte == 0xf0 || firstByte == 0xf7 || firstByte < 0x80;
}
} // namespace

AlsaEventSender::AlsaEventSender (snd_seq_t* sequencer, int port)
    : mSequencer (sequencer),
      mPort (port)
{
    if (snd_midi_event_new (16, &mEncoder) != 0)
        mEncoder = nullptr;
}

AlsaEventSender::~AlsaEventSender()
{
    if (mEncoder != nullptr)
        snd_midi_event_free (mEncoder);
}

bool AlsaEventSender::Send (const juce::uint8* data, int size)
{
    if (mSequencer == nullptr || data == nullptr || size <= 0)
        return false;

    if (IsSysexOrPiece (data[0]))
    {
        for (int offset = 0; offset < size; offset += smMaxEventBytes)
        {
            snd_seq_event_t event;
            snd_seq_ev_clear (&event);
            // ALSA's macro clears the length bits with a signed mask.
            JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wsign-conversion")
            snd_seq_ev_set_sysex (&event,
                                  (unsigned int) juce::jmin (smMaxEventBytes, size - offset),
                                  const_cast<juce::uint8*> (data + offset));
            JUCE_END_IGNORE_WARNINGS_GCC_LIKE

            if (! Output (event))
                return false;
        }

        return true;
    }

    if (mEncoder == nullptr)
        return false;

    // One complete message: it must encode into events whole, with nothing left over.
    snd_midi_event_reset_encode (mEncoder);
    long offset = 0;

    while (offset < size)
    {
        snd_seq_event_t event;
        snd_seq_ev_clear (&event);
        const auto used = snd_midi_event_encode (mEncoder, data + offset, size - offset, &event);

        if (used <= 0)
            return false;

        offset += used;

        if (event.type == SND_SEQ_EVENT_NONE)
            return false;

        if (! Output (event))
            return false;
    }

    return true;
}

bool AlsaEventSender::Output (snd_seq_event_t& event)
{
    snd_seq_ev_set_source (&event, (unsigned char) mPort);
    snd_seq_ev_set_subs (&event);
    snd_seq_ev_set_direct (&event);

    return snd_seq_event_output_direct (mSequencer, &event) >= 0;
}
