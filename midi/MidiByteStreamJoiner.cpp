#include "midi/MidiByteStreamJoiner.h"

#include "midi/MidiPieceParser.h"

void MidiByteStreamJoiner::AddBytes (const juce::uint8* data, size_t size, double timeStamp, juce::Array<juce::MidiMessage>& messages)
{
    for (size_t i = 0; i < size; ++i)
        AddByte (data[i], false, timeStamp, messages);
}

void MidiByteStreamJoiner::AddSysexBytes (const juce::uint8* data, size_t size, double timeStamp, juce::Array<juce::MidiMessage>& messages)
{
    for (size_t i = 0; i < size; ++i)
        AddByte (data[i], true, timeStamp, messages);
}

void MidiByteStreamJoiner::AddByte (juce::uint8 byte, bool sysexOnly, double timeStamp, juce::Array<juce::MidiMessage>& messages)
{
    if (byte >= 0xf8)
    {
        // Real-time bytes may come anywhere, inside a SysEx too; they are messages of their own.
        if (sysexOnly && ! mInSysex)
            ++mNumberOfDroppedBytes;
        else
            messages.add (juce::MidiMessage (byte, timeStamp));

        return;
    }

    if (byte < 0x80)
    {
        if (mInSysex)
        {
            AppendToSysex (byte, timeStamp, messages);
        }
        else if (mMessageSize > 0)
        {
            mMessage[mMessageSize++] = byte;

            if (mMessageSize == mMessageExpected)
            {
                messages.add (juce::MidiMessage (mMessage, mMessageSize, timeStamp));
                mMessageSize = 0;
            }
        }
        else
        {
            ++mNumberOfDroppedBytes;
        }

        return;
    }

    // Any other status byte ends what is in progress by the MIDI rules.
    const auto closesSysex = byte == 0xf7 && mInSysex;
    DropMessage();

    if (closesSysex)
    {
        AppendToSysex (byte, timeStamp, messages);
        HandOnSysex (timeStamp, messages);
        return;
    }

    HandOnSysex (timeStamp, messages);

    if (byte == 0xf0)
    {
        mInSysex = true;
        AppendToSysex (byte, timeStamp, messages);
        return;
    }

    const auto size = MidiPieceParser::GetMessageSize (byte);

    if (sysexOnly || size == 0)
    {
        // Alone, it is no message: a stray F7, an undefined status, or a status among SysEx bytes.
        ++mNumberOfDroppedBytes;
    }
    else if (size == 1)
    {
        messages.add (juce::MidiMessage (byte, timeStamp));
    }
    else
    {
        mMessage[0] = byte;
        mMessageSize = 1;
        mMessageExpected = size;
    }
}

void MidiByteStreamJoiner::AppendToSysex (juce::uint8 byte, double timeStamp, juce::Array<juce::MidiMessage>& messages)
{
    if (mSysexSize >= (size_t) smMaxSysexBytes)
    {
        // Handed on in parts; the SysEx goes on.
        messages.add (juce::MidiMessage (mSysex.getData(), (int) mSysexSize, timeStamp));
        mSysexSize = 0;
    }

    if (mSysex.getSize() <= mSysexSize)
        mSysex.ensureSize (juce::jmax ((size_t) 256, mSysex.getSize() * 2));

    static_cast<juce::uint8*> (mSysex.getData())[mSysexSize++] = byte;
}

void MidiByteStreamJoiner::HandOnSysex (double timeStamp, juce::Array<juce::MidiMessage>& messages)
{
    if (mSysexSize > 0)
        messages.add (juce::MidiMessage (mSysex.getData(), (int) mSysexSize, timeStamp));

    mSysexSize = 0;
    mInSysex = false;
}

void MidiByteStreamJoiner::DropMessage() noexcept
{
    mNumberOfDroppedBytes += mMessageSize;
    mMessageSize = 0;
}

void MidiByteStreamJoiner::Interrupt (double timeStamp, juce::Array<juce::MidiMessage>& messages)
{
    DropMessage();
    HandOnSysex (timeStamp, messages);
}

void MidiByteStreamJoiner::Reset() noexcept
{
    mSysexSize = 0;
    mInSysex = false;
    mMessageSize = 0;
}
