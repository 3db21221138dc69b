#pragma once

#include "midi/MidiByteStreamJoiner.h"

#include <alsa/asoundlib.h>

/**
    Turns the events a sequencer port receives into complete MIDI messages.

    The sequencer hands a long SysEx over in several events (a 1000-byte one from a raw MIDI device
    arrives as 256, 256, 256 and 232 bytes); they are joined into one message, which is handed on
    when its F7 arrives. Other MIDI events are decoded into their bytes; events that carry no MIDI
    (subscriptions, clients coming and going) yield nothing.

    A SysEx that is cut short (a new F0, a status byte that ends it by the MIDI rules, lost events)
    is handed on as far as it arrived, without F7, so that a receiver can see it is incomplete. Data
    bytes outside a SysEx are dropped and counted, as any MIDI receiver does. The joining is
    MidiByteStreamJoiner's, as for every platform; a status byte inside a SysEx event ends it and
    begins nothing.
*/
class AlsaEventAssembler
{
public:
    AlsaEventAssembler();
    ~AlsaEventAssembler();

    /** Adds one received event and appends the messages it completes to messages, in order. */
    void AddEvent (const snd_seq_event_t& event, double timeStamp, juce::Array<juce::MidiMessage>& messages);

    /** Events were lost: a SysEx in progress is handed on as it stands. */
    void Interrupt (double timeStamp, juce::Array<juce::MidiMessage>& messages);

    /** Forgets a SysEx in progress without handing it on. */
    void Reset();

    /** Data bytes dropped because no SysEx was in progress. */
    juce::int64 GetNumberOfDroppedBytes() const noexcept { return mJoiner.GetNumberOfDroppedBytes(); }

    /** A SysEx longer than this is handed on in parts of this size (the largest image is 8.9 MB). */
    static constexpr int smMaxSysexBytes = MidiByteStreamJoiner::smMaxSysexBytes;

private:
    snd_midi_event_t* mDecoder = nullptr;
    MidiByteStreamJoiner mJoiner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlsaEventAssembler)
};
