#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/**
    Joins a MIDI 1.0 byte stream that arrives in parts into complete messages: a SysEx that comes
    in several parts is handed on as one message when its F7 arrives; real-time bytes are messages
    of their own, also in the middle of a SysEx; any other status byte ends a SysEx in progress.

    A SysEx that is cut short (a new F0, a status byte that ends it by the MIDI rules, lost parts)
    is handed on as far as it arrived, without F7, so that a receiver can see it is incomplete.
    Data bytes outside a SysEx or a message (the platforms hand on no running status) are dropped
    and counted, as any MIDI receiver does.

    Memory is bounded: a SysEx longer than smMaxSysexBytes is handed on in parts of that size.
*/
class MidiByteStreamJoiner
{
public:
    /** Adds bytes of the stream; the messages they complete are appended to messages, in order. */
    void AddBytes (const juce::uint8* data, size_t size, double timeStamp, juce::Array<juce::MidiMessage>& messages);

    /** Adds bytes that can only be SysEx bytes: a status byte among them other than a real-time
        one ends the SysEx and begins nothing, so what follows it up to the next F0 is dropped. */
    void AddSysexBytes (const juce::uint8* data, size_t size, double timeStamp, juce::Array<juce::MidiMessage>& messages);

    /** Parts of the stream were lost: a SysEx in progress is handed on as it stands, a message in
        progress is dropped. */
    void Interrupt (double timeStamp, juce::Array<juce::MidiMessage>& messages);

    /** Forgets what is in progress without handing it on. */
    void Reset() noexcept;

    /** Bytes dropped because they belonged to no message. */
    juce::int64 GetNumberOfDroppedBytes() const noexcept { return mNumberOfDroppedBytes; }

    /** The largest image is 8.9 MB. */
    static constexpr int smMaxSysexBytes = 16 * 1024 * 1024;

private:
    void AddByte (juce::uint8 byte, bool sysexOnly, double timeStamp, juce::Array<juce::MidiMessage>& messages);
    void AppendToSysex (juce::uint8 byte, double timeStamp, juce::Array<juce::MidiMessage>& messages);
    void HandOnSysex (double timeStamp, juce::Array<juce::MidiMessage>& messages);
    void DropMessage() noexcept;

    juce::MemoryBlock mSysex;
    size_t mSysexSize = 0;
    bool mInSysex = false;
    juce::uint8 mMessage[3] {};
    int mMessageSize = 0;
    int mMessageExpected = 0;
    juce::int64 mNumberOfDroppedBytes = 0;
};
