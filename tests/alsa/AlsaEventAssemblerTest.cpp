/*
 * Checks how sequencer events turn into MIDI messages, without opening a sequencer. An EventList
 * builds events through chained calls and keeps the bytes its SysEx events point at; Assemble
 * feeds them in order to an AlsaEventAssembler and returns the messages as plain bytes to compare.
 * A table of cases covers joining, early ends and dropped bytes; two further tests cover
 * interruption with reset, and a SysEx over the size limit. The assembler carries an unfinished
 * SysEx from one Assemble call to the next, which the interruption test relies on.
 */
#include "midi/alsa/AlsaEventAssembler.h"

#include "tests/midi/MakeSysex.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Bytes = std::vector<juce::uint8>;

// ALSA's event macros mix signed and unsigned masks.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wsign-conversion")

/** Events as the sequencer hands them over; a SysEx event points into bytes it keeps. */
class EventList
{
public:
    EventList& Sysex (Bytes bytes)
    {
        // The event stores only a pointer and a length, so the bytes get a heap block of their
        // own, whose address stays the same when mPieces grows.
        mPieces.push_back (std::make_shared<Bytes> (std::move (bytes)));
        snd_seq_event_t event;
        // The event starts uninitialised and the macro after this sets only some of its fields.
        snd_seq_ev_clear (&event);
        snd_seq_ev_set_sysex (&event, (unsigned int) mPieces.back()->size(), mPieces.back()->data());
        mEvents.push_back (event);
        return *this;
    }

    /** One SysEx split as the sequencer splits it: pieces of 256 bytes. */
    EventList& SplitSysex (const Bytes& bytes, size_t pieceSize = 256)
    {
        // The last piece takes what is left: 1000 bytes in pieces of 256 make 256, 256, 256 and
        // 232.
        for (size_t offset = 0; offset < bytes.size(); offset += pieceSize)
            Sysex (Bytes (bytes.begin() + (long) offset, bytes.begin() + (long) juce::jmin (bytes.size(), offset + pieceSize)));

        return *this;
    }

    EventList& NoteOn (int channel, int key, int velocity)
    {
        snd_seq_event_t event;
        snd_seq_ev_clear (&event);
        snd_seq_ev_set_noteon (&event, channel, key, velocity);
        mEvents.push_back (event);
        return *this;
    }

    EventList& Clock()
    {
        snd_seq_event_t event;
        snd_seq_ev_clear (&event);
        event.type = SND_SEQ_EVENT_CLOCK;
        mEvents.push_back (event);
        return *this;
    }

    EventList& PortSubscribed()
    {
        snd_seq_event_t event;
        snd_seq_ev_clear (&event);
        event.type = SND_SEQ_EVENT_PORT_SUBSCRIBED;
        event.data.connect.sender = { 128, 0 };
        event.data.connect.dest = { 129, 0 };
        mEvents.push_back (event);
        return *this;
    }

    std::vector<Bytes> Assemble (AlsaEventAssembler& assembler) const
    {
        // One array takes the output of all the events, so the order in which messages complete is
        // checked too.
        juce::Array<juce::MidiMessage> messages;

        for (const auto& event : mEvents)
            assembler.AddEvent (event, 0.0, messages);

        std::vector<Bytes> result;

        for (const auto& message : messages)
            result.emplace_back (message.getRawData(), message.getRawData() + message.getRawDataSize());

        return result;
    }

private:
    std::vector<std::shared_ptr<Bytes>> mPieces; // shared: copies of the list point at the same bytes
    std::vector<snd_seq_event_t> mEvents;
};

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

Bytes Slice (const Bytes& bytes, size_t from, size_t to)
{
    // Half open: the byte at to is left out, so slices 0 to 256 and 256 to the end join without a
    // gap or repeat.
    return { bytes.begin() + (long) from, bytes.begin() + (long) to };
}

Bytes Concatenate (std::initializer_list<Bytes> parts)
{
    Bytes result;

    for (const auto& part : parts)
        result.insert (result.end(), part.begin(), part.end());

    return result;
}
} // namespace

TEST (AlsaEventAssembler, JoinsSplitSysexAndDecodesTheRest)
{
    const auto big = MakeSysex (1000);
    const auto reply = MakeSysex (35);
    // ALSA counts channels from 0, so NoteOn with channel 1 gives the status byte 0x91.
    const Bytes noteOn { 0x91, 0x40, 0x7f };
    const Bytes clock { 0xf8 };

    struct Case
    {
        const char* what;
        EventList events;
        std::vector<Bytes> expected;
        juce::int64 dropped;
    };

    // A dropped count covers bytes that belong to no message. After a note ends the big SysEx at
    // 256 bytes, the other 1000 - 256 = 744 arrive without an F0 and are dropped. In the last case
    // 0x90 ends the SysEx after three bytes, and 0x90, 0x3c, 0x03 and 0xf7 make the 4 dropped.
    Case cases[] = {
        { "a 1000-byte SysEx in four events", EventList().SplitSysex (big), { big }, 0 },
        { "a SysEx in one event", EventList().Sysex (reply), { reply }, 0 },
        { "pieces of one byte", EventList().SplitSysex (reply, 1), { reply }, 0 },
        { "two SysEx, split, one after the other", EventList().SplitSysex (big).SplitSysex (reply, 10), { big, reply }, 0 },
        { "a subscription between the pieces is no MIDI", EventList().Sysex (Slice (big, 0, 256)).PortSubscribed().Sysex (Slice (big, 256, big.size())), { big }, 0 },
        { "a clock between the pieces leaves the SysEx whole", EventList().Sysex (Slice (big, 0, 256)).Clock().Sysex (Slice (big, 256, big.size())), { clock, big }, 0 },
        { "notes keep their status byte", EventList().NoteOn (1, 0x40, 0x7f).NoteOn (1, 0x40, 0x7f), { noteOn, noteOn }, 0 },
        { "a note ends a SysEx early", EventList().Sysex (Slice (big, 0, 256)).NoteOn (1, 0x40, 0x7f).Sysex (Slice (big, 256, big.size())), { Slice (big, 0, 256), noteOn }, 1000 - 256 },
        { "a second F0 ends a SysEx early", EventList().Sysex (Slice (big, 0, 300)).Sysex (reply), { Slice (big, 0, 300), reply }, 0 },
        { "two SysEx in one event", EventList().Sysex (Concatenate ({ reply, reply })), { reply, reply }, 0 },
        { "pieces without their start are dropped", EventList().Sysex (Slice (big, 256, big.size())).Sysex (reply), { reply }, 1000 - 256 },
        { "a clock byte inside a SysEx event is a message of its own", EventList().Sysex ({ 0xf0, 0x01, 0xf8, 0x02, 0xf7 }), { clock, { 0xf0, 0x01, 0x02, 0xf7 } }, 0 },
        { "a status byte inside a SysEx event ends it", EventList().Sysex ({ 0xf0, 0x01, 0x02, 0x90, 0x3c, 0x03, 0xf7 }).Sysex (reply), { { 0xf0, 0x01, 0x02 }, reply }, 4 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new assembler for each case, so that neither an open SysEx nor the dropped count
        // carries over. The count is read only after Assemble has run.
        AlsaEventAssembler assembler;
        EXPECT_EQ (c.events.Assemble (assembler), c.expected);
        EXPECT_EQ (assembler.GetNumberOfDroppedBytes(), c.dropped);
    }
}

TEST (AlsaEventAssembler, LostEventsHandOnWhatArrivedAndResetForgetsIt)
{
    const auto big = MakeSysex (1000);
    const auto head = Slice (big, 0, 512);
    juce::Array<juce::MidiMessage> messages;

    AlsaEventAssembler assembler;
    // The list and its bytes are gone once this statement ends, so what Interrupt hands on has to
    // come from the assembler's own copy.
    EventList().Sysex (head).Assemble (assembler);
    assembler.Interrupt (0.0, messages);
    ASSERT_EQ (messages.size(), 1);
    const auto& handedOn = messages.getReference (0);
    EXPECT_EQ (Bytes (handedOn.getRawData(), handedOn.getRawData() + handedOn.getRawDataSize()), head);

    // Interrupted: the rest of that SysEx is no message of its own, the next one is whole.
    EXPECT_EQ (EventList().Sysex (Slice (big, 512, big.size())).Sysex (big).Assemble (assembler), std::vector<Bytes> { big });

    // The same head again, but Reset comes before Interrupt, which then has nothing to hand on.
    // The array still holds the first head, so it is emptied before the check.
    EventList().Sysex (head).Assemble (assembler);
    assembler.Reset();
    messages.clearQuick();
    assembler.Interrupt (0.0, messages);
    EXPECT_TRUE (messages.isEmpty());
}

TEST (AlsaEventAssembler, OverlongSysexIsHandedOnInPartsWithNothingLost)
{
    // The limit plus 1000 bytes, so the first part is filled to the limit and the second holds the
    // remaining 1000.
    const auto huge = MakeSysex ((size_t) AlsaEventAssembler::smMaxSysexBytes + 1000);

    AlsaEventAssembler assembler;
    const auto parts = EventList().SplitSysex (huge, 4096).Assemble (assembler);

    ASSERT_EQ (parts.size(), 2u);
    EXPECT_EQ (parts[0].size(), (size_t) AlsaEventAssembler::smMaxSysexBytes);
    // Equal to the input byte for byte, so no F7 is added where the first part is cut and no F0
    // where the second begins.
    EXPECT_EQ (Concatenate ({ parts[0], parts[1] }), huge);
    EXPECT_EQ (assembler.GetNumberOfDroppedBytes(), 0);
}
