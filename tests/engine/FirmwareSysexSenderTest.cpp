#include "engine/FirmwareSysexSender.h"
#include "EngineTestSupport.h"
#include "tests/EmulatedDeviceRig.h"
#include "tools/emulator/virtual/VirtualQorvanConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

using namespace EngineTestSupport;

namespace
{
// Stands both as the device name of the updates made here and as the name SentTo looks for, so a
// sender finds the port by it.
const juce::String audioPort ("Qorvan mkII Audio");

// The sender is kept only to compare its address: the fixture's recorder outlives the senders,
// which are locals of the tests.
struct Report
{
    FirmwareSysexSender* sender;
    std::string status;
};

class SenderRecorder : public FirmwareSysexSender::Listener
{
public:
    void UpdateStatus (FirmwareSysexSender* sender, const juce::String& status) override
    {
        reports.push_back ({ sender, status.toStdString() });
    }

    std::vector<std::string> Statuses() const
    {
        std::vector<std::string> statuses;

        for (const auto& r : reports)
            statuses.push_back (r.status);

        return statuses;
    }

    // Looks at all reports since the last clear. A test that sends twice must clear reports first,
    // or waiting for \"Complete\" would end at once on the old one.
    bool Has (const std::string& status) const
    {
        for (const auto& r : reports)
            if (r.status == status)
                return true;

        return false;
    }

    std::vector<Report> reports;
};

// The whole sequence, so that a missing, doubled or extra report fails the comparison: 2 and
// \"Complete\" give Started, Chunk, Chunk, Complete. An empty last leaves the end open.
std::vector<std::string> Expected (int chunks, const std::string& last)
{
    std::vector<std::string> expected { "Started" };
    expected.insert (expected.end(), (size_t) chunks, "Chunk");

    if (! last.empty())
        expected.push_back (last);

    return expected;
}

/** No controller: the tests drive a sender over the manager themselves. */
class FirmwareSysexSenderTest : public ::testing::Test,
                                public EmulatedDeviceRig
{
protected:
    std::vector<juce::uint8> Received() const { return device->GetBytesReceived (EmulatedQorvan::Audio); }
    int Pieces() const { return (int) device->GetPieces (EmulatedQorvan::Audio).size(); }

    // Chunks of 512 bytes, one every 6 ms; the time limits in the tests follow from these two
    // numbers. The update gets a pointer to the bytes, and the callers keep them in a local that
    // outlives it.
    std::unique_ptr<FirmwareUpdate> MakeUpdate (const std::vector<unsigned char>& bytes)
    {
        return std::make_unique<FirmwareUpdate> (bytes.data(), (int) bytes.size(), 512u, 6, audioPort, "Audio Application Firmware");
    }

    /** The sends the platform recorded for the port, without the Identity Requests. */
    std::vector<std::vector<juce::uint8>> SentTo (const juce::String& port) const
    {
        // One entry for each send, so a test can check where the image was cut; Received shows
        // only the joined bytes.
        std::vector<std::vector<juce::uint8>> sends;

        for (const auto& sent : platform->GetSentMessages())
            if (sent.deviceName == port)
                sends.push_back (sent.bytes);

        return sends;
    }

    SenderRecorder recorder;
};
} // namespace

TEST_F (FirmwareSysexSenderTest, SendsEveryChunkUnchangedThenCompletes)
{
    // The control image's size, an exact multiple of the chunk size, and one with a single chunk.
    for (const int size : { 63852, 3 * 512, 200 })
    {
        SCOPED_TRACE (size);
        platform->ClearSentMessages();
        recorder.reports.clear();

        const auto image = MakeImage (size, 0x03, size);
        const auto update = MakeUpdate (image);
        const auto chunks = (int) update->GetNumberOfChunks();
        FirmwareSysexSender sender (update.get(), *manager, &recorder);

        sender.Send();
        EXPECT_EQ (recorder.Statuses(), Expected (0, {}));
        EXPECT_TRUE (sender.IsUpdateBeingSent());
        EXPECT_TRUE (SentTo (audioPort).empty()) << "the first chunk goes out one interval later";

        ASSERT_TRUE (RunUntil ([&]
                               { return recorder.Has ("Complete"); }));
        EXPECT_EQ (recorder.Statuses(), Expected (chunks, "Complete"));

        for (const auto& r : recorder.reports)
            EXPECT_EQ (r.sender, &sender);

        const auto sends = SentTo (audioPort);
        ASSERT_EQ ((int) sends.size(), chunks);

        for (int i = 0; i < chunks; ++i)
            EXPECT_EQ (sends[(size_t) i].size(), (size_t) (i + 1 < chunks ? 512 : size - (chunks - 1) * 512));

        EXPECT_EQ (sends.front().front(), 0xf0);
        EXPECT_EQ (sends.back().back(), 0xf7);
        EXPECT_EQ (Received(), std::vector<juce::uint8> (image.begin(), image.end()));
        EXPECT_EQ (StreamFaults (*device, EmulatedQorvan::Audio), juce::StringArray());

        EXPECT_FALSE (sender.isTimerRunning());
        EXPECT_FALSE (sender.IsUpdateBeingSent());
        EXPECT_TRUE (sender.HasUpdateBeenSent());
        EXPECT_FALSE (sender.HasChunksLeft());

        device->ClearRecords();
    }
}

TEST_F (FirmwareSysexSenderTest, ShortLastChunksGoOutUnchanged)
{
    struct Case
    {
        std::vector<juce::uint8> lastChunk;
        std::vector<juce::uint8> sent;
    };

    // A short piece that began with an F0 of its own would break the SysEx it ends.
    const Case cases[] = {
        { { 0x11, 0xf7 }, { 0x11, 0xf7 } },
        { { 0x11, 0x22, 0xf7 }, { 0x11, 0x22, 0xf7 } },
        { { 0xf7 }, { 0xf7 } },
        { { 0x11, 0x22, 0x33, 0xf7 }, { 0x11, 0x22, 0x33, 0xf7 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.lastChunk.size());
        platform->ClearSentMessages();
        recorder.reports.clear();

        // The first chunk: 0xF0 and 511 data bytes; then the short one, ending the message.
        auto image = MakeImage (513, 0x01, 7);
        image.resize (512);
        image.insert (image.end(), c.lastChunk.begin(), c.lastChunk.end());

        const auto update = MakeUpdate (image);
        FirmwareSysexSender sender (update.get(), *manager, &recorder);
        sender.Send();
        ASSERT_TRUE (RunUntil ([&]
                               { return recorder.Has ("Complete"); }));

        const auto sends = SentTo (audioPort);
        ASSERT_EQ (sends.size(), 2u);
        EXPECT_EQ (sends[0].size(), 512u);
        EXPECT_EQ (sends[1], c.sent);
        EXPECT_EQ (StreamFaults (*device, EmulatedQorvan::Audio), juce::StringArray());
    }
}

// An image of no bytes still takes the normal path through the timer: Started at once, Complete
// from a tick, and no Chunk between them. It counts as sent although the port got nothing.
TEST_F (FirmwareSysexSenderTest, AnImageWithoutChunksCompletesAtTheFirstTick)
{
    const std::vector<unsigned char> empty;
    const auto update = MakeUpdate (empty);
    FirmwareSysexSender sender (update.get(), *manager, &recorder);

    sender.Send();
    ASSERT_TRUE (RunUntil ([&]
                           { return recorder.Has ("Complete"); }));
    EXPECT_EQ (recorder.Statuses(), Expected (0, "Complete"));
    EXPECT_TRUE (SentTo (audioPort).empty());
    EXPECT_TRUE (sender.HasUpdateBeenSent());
}

TEST_F (FirmwareSysexSenderTest, APortThatGoesAwayEndsTheTransferWithError)
{
    const auto image = MakeImage (SizeFor (10), 0x01, 3);

    // After the third piece, and after the last one: presence is tested before completion.
    for (const int unplugAfter : { 3, 10 })
    {
        SCOPED_TRACE (unplugAfter);
        // The dead output of the last round would stay open under the port's name.
        manager->RemoveMidiOutputDevice (audioPort);
        connection->Plug();
        device->ClearRecords();
        device->UnplugAfterPieces (EmulatedQorvan::Audio, unplugAfter, true);
        platform->ClearSentMessages();
        recorder.reports.clear();

        const auto update = MakeUpdate (image);
        FirmwareSysexSender sender (update.get(), *manager, &recorder);
        sender.Send();

        ASSERT_TRUE (RunUntil ([&]
                               { return recorder.Has ("Error"); }));
        RunFor (50);
        EXPECT_EQ (recorder.Statuses(), Expected (unplugAfter, "Error"));
        EXPECT_EQ ((int) SentTo (audioPort).size(), unplugAfter);
        EXPECT_FALSE (sender.isTimerRunning());
        EXPECT_TRUE (sender.IsUpdateBeingSent());
        EXPECT_FALSE (sender.HasUpdateBeenSent());

        sender.Abort();
        EXPECT_FALSE (sender.IsUpdateBeingSent());
        EXPECT_FALSE (sender.HasUpdateBeenSent());
    }
}

// Chunk is reported for a piece that went out, not for a try, so here Error follows Started
// directly. As with a lost port, the update stays marked as being sent.
TEST_F (FirmwareSysexSenderTest, APieceThatNoOutputTookIsAnError)
{
    // The port is listed, but its output cannot be opened: nothing would reach the device.
    platform->SetOpenFails (audioPort, true);

    const auto image = MakeImage (SizeFor (5), 0x01, 4);
    const auto update = MakeUpdate (image);
    FirmwareSysexSender sender (update.get(), *manager, &recorder);
    sender.Send();

    ASSERT_TRUE (RunUntil ([&]
                           { return recorder.Has ("Error"); }));
    RunFor (50);
    EXPECT_EQ (recorder.Statuses(), Expected (0, "Error"));
    EXPECT_TRUE (Received().empty());
    EXPECT_FALSE (sender.isTimerRunning());
    EXPECT_TRUE (sender.IsUpdateBeingSent());
    EXPECT_FALSE (sender.HasUpdateBeenSent());
}

TEST_F (FirmwareSysexSenderTest, AbortStopsQuietlyAndLeavesThePortsAlone)
{
    const auto image = MakeImage (SizeFor (40), 0x01, 5);
    const auto update = MakeUpdate (image);
    FirmwareSysexSender sender (update.get(), *manager, &recorder);

    // Opened here so that there is an input for Send to close; the check at the end shows that
    // Abort does not open it again.
    manager->AddMidiInputDevice (audioPort);
    ASSERT_TRUE (manager->MidiInputDeviceIsOpen (audioPort));

    sender.Send();
    EXPECT_FALSE (manager->MidiInputDeviceIsOpen (audioPort)) << "Send closes the port's input";
    EXPECT_TRUE (manager->MidiOutputDeviceIsOpen (audioPort));

    // Five of 40 pieces leave plenty to send, so Abort surely comes in the middle of the transfer.
    ASSERT_TRUE (RunUntil ([&]
                           { return Pieces() >= 5; }));
    sender.Abort();
    // Both counts are taken before the message loop runs again. The 60 ms that follow are worth
    // ten ticks, in which neither may grow.
    const auto piecesAtAbort = Pieces();
    const auto reportsAtAbort = recorder.reports.size();

    RunFor (60);
    EXPECT_EQ (Pieces(), piecesAtAbort);
    EXPECT_EQ (recorder.reports.size(), reportsAtAbort);
    EXPECT_FALSE (sender.IsUpdateBeingSent());
    EXPECT_FALSE (sender.HasUpdateBeenSent());
    EXPECT_TRUE (sender.HasChunksLeft());
    EXPECT_TRUE (manager->MidiOutputDeviceIsOpen (audioPort));
    EXPECT_FALSE (manager->MidiInputDeviceIsOpen (audioPort));
}

TEST_F (FirmwareSysexSenderTest, SendAgainStartsOverAtTheFirstChunk)
{
    const auto image = MakeImage (SizeFor (4), 0x01, 6);
    const auto update = MakeUpdate (image);
    FirmwareSysexSender sender (update.get(), *manager, &recorder);

    sender.Send();
    ASSERT_TRUE (RunUntil ([&]
                           { return recorder.Has ("Complete"); }));

    // HasUpdateBeenSent stays true from the first run and cannot show the end of the second, so
    // the test waits for a new Complete in an emptied recorder.
    recorder.reports.clear();
    sender.Send();
    EXPECT_TRUE (sender.HasUpdateBeenSent()) << "the sent flag stays while it goes out again";
    EXPECT_TRUE (sender.IsUpdateBeingSent());
    ASSERT_TRUE (RunUntil ([&]
                           { return recorder.Has ("Complete"); }));
    EXPECT_EQ (recorder.Statuses(), Expected (4, "Complete"));

    // The device's records were not cleared, so it must hold the complete image twice, the second
    // copy from its first byte on.
    auto twice = std::vector<juce::uint8> (image.begin(), image.end());
    twice.insert (twice.end(), image.begin(), image.end());
    EXPECT_EQ (Received(), twice);
}

TEST_F (FirmwareSysexSenderTest, WithoutListenerOrImage)
{
    const auto image = MakeImage (SizeFor (3), 0x01, 8);
    const auto update = MakeUpdate (image);
    FirmwareSysexSender silent (update.get(), *manager, nullptr);
    silent.Send();
    // With no listener there are no reports to wait for, so the sent flag has to tell the end.
    ASSERT_TRUE (RunUntil ([&]
                           { return silent.HasUpdateBeenSent(); }));
    EXPECT_EQ (Received(), std::vector<juce::uint8> (image.begin(), image.end()));

    // A sender without an update must still answer its getters, with empty names and false. Send
    // is not called on it, and the silent sender had no listener, so the recorder stays empty.
    const FirmwareSysexSender empty (nullptr, *manager, &recorder);
    EXPECT_EQ (empty.GetFirmwareUpdateName(), juce::String());
    EXPECT_EQ (empty.GetDeviceName(), juce::String());
    EXPECT_FALSE (empty.HasUpdateBeenSent());
    EXPECT_FALSE (empty.IsUpdateBeingSent());
    EXPECT_FALSE (empty.HasChunksLeft());
    EXPECT_TRUE (recorder.reports.empty());
}

TEST_F (FirmwareSysexSenderTest, APieceTheDeviceHasNoRoomForYetGoesOutWholeInALaterTick)
{
    const auto image = MakeImage (SizeFor (6), 0x01, 9);
    const auto update = MakeUpdate (image);
    FirmwareSysexSender sender (update.get(), *manager, &recorder);

    // A device busy writing its flash: no room at the first ticks, then again after two pieces.
    manager->AddMidiOutputDevice (audioPort);
    platform->HoldBackSends (audioPort, 5);
    sender.Send();
    ASSERT_TRUE (RunUntil ([&]
                           { return Pieces() >= 2; }));
    platform->HoldBackSends (audioPort, 4);

    ASSERT_TRUE (RunUntil ([&]
                           { return recorder.Has ("Complete"); }));
    EXPECT_EQ (recorder.Statuses(), Expected (6, "Complete")) << "a piece is counted once, when it went out";
    EXPECT_EQ (SentTo (audioPort).size(), 6u);
    EXPECT_EQ (Received(), std::vector<juce::uint8> (image.begin(), image.end()));
    EXPECT_EQ (StreamFaults (*device, EmulatedQorvan::Audio), juce::StringArray());
}

TEST_F (FirmwareSysexSenderTest, AStalledMessageThreadIsNotMadeUpForWithABurst)
{
    const auto image = MakeImage (SizeFor (80), 0x01, 10);
    const auto update = MakeUpdate (image);
    FirmwareSysexSender sender (update.get(), *manager, &recorder);
    sender.Send();

    // The message thread stalls a few times during the transfer; the timer then fires at once
    // after the late tick, which must not bring a second piece within the same interval.
    for (int stall = 0; stall < 5; ++stall)
    {
        RunFor (40);
        // The posted call sleeps on the message thread itself, so the timer misses about five
        // ticks of 6 ms. Five rounds of 40 and 30 ms take some 350 ms, less than the 480 ms that
        // 80 pieces need, so the stalls fall within the transfer.
        juce::MessageManager::callAsync ([]
                                         { juce::Thread::sleep (30); });
    }

    ASSERT_TRUE (RunUntil ([&]
                           { return recorder.Has ("Complete"); }));
    EXPECT_EQ (Received(), std::vector<juce::uint8> (image.begin(), image.end()));

    std::vector<double> times;

    for (const auto& sent : platform->GetSentMessages())
        if (sent.deviceName == audioPort)
            times.push_back (sent.timeMs);

    ASSERT_EQ (times.size(), 80u);

    // A piece sent to catch up would follow the late one almost at once. The limit lies a little
    // under half the 6 ms delay, which leaves room for uneven timer ticks.
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_GE (times[i] - times[i - 1], 2.5) << "pieces " << i - 1 << " and " << i;
}

TEST_F (FirmwareSysexSenderTest, CompleteWaitsUntilThePlatformHasPassedOnTheLastBytes)
{
    const auto image = MakeImage (SizeFor (3), 0x01, 11);
    const auto update = MakeUpdate (image);
    FirmwareSysexSender sender (update.get(), *manager, &recorder);

    // The last pieces are still in the platform's buffer for four ticks after the last send.
    platform->HoldBackDrain (audioPort, 4);
    sender.Send();
    ASSERT_TRUE (RunUntil ([&]
                           { return recorder.Has ("Complete"); }));
    // Read as soon as the wait ends, before the checks below can add to the time. Four ticks held
    // back and the one that completes make about 30 ms; the limit of 20 allows for jitter, yet a
    // Complete at the very next tick, after some 6 ms, would fail.
    const auto completeMs = juce::Time::getMillisecondCounterHiRes();

    EXPECT_EQ (recorder.Statuses(), Expected (3, "Complete"));
    const auto sent = platform->GetSentMessages();
    ASSERT_FALSE (sent.empty());
    EXPECT_GE (completeMs - sent.back().timeMs, 20.0) << "five ticks at 6 ms, not one";
    EXPECT_TRUE (sender.HasUpdateBeenSent());
}

namespace
{
/** One output whose device makes room for the next piece a set time after it took the last one,
    as a device that drains slowly; until then every offer answers NotYet. */
class SlowRoomPlatform : public MidiPlatform
{
public:
    struct Offer
    {
        double timeMs;
        bool taken;
    };

    /** After the piece at position i went, room for the next comes roomAfterMs[i % size] later. */
    explicit SlowRoomPlatform (std::vector<double> roomAfterMs)
        : mRoomAfterMs (std::move (roomAfterMs)) {}

    juce::StringArray GetInputDeviceNames() override { return {}; }
    juce::StringArray GetOutputDeviceNames() override { return { audioPort }; }
    std::unique_ptr<Input> OpenInputDevice (int, InputCallback*) override { return {}; }

    std::unique_ptr<Output> OpenOutputDevice (int index) override
    {
        return index == 0 ? std::make_unique<SlowOutput> (*this) : nullptr;
    }

    // offers holds refused tries too, while the other two grow only with a piece that was taken.
    // roomAtMs[i] is the time from which piece i + 1 can go, so the tests compare piece i with
    // roomAtMs[i - 1].
    std::vector<Offer> offers;
    std::vector<double> roomAtMs;
    std::vector<juce::uint8> bytes;

private:
    class SlowOutput : public Output
    {
    public:
        // The records live in the platform and not in the output, so they remain when the manager
        // closes the output.
        explicit SlowOutput (SlowRoomPlatform& owner)
            : mOwner (owner) {}

        juce::String GetName() const override { return audioPort; }

        SendResult SendMessageNow (const juce::MidiMessage& message) override
        {
            auto& o = mOwner;
            const auto now = juce::Time::getMillisecondCounterHiRes();
            // The first piece finds room at once, as no earlier piece has set a time.
            const auto taken = o.roomAtMs.empty() || now >= o.roomAtMs.back();
            // Noted before the early return, so that the tests can count the refusals. A refused
            // piece changes nothing else, and the sender has to offer the same one again.
            o.offers.push_back ({ now, taken });

            if (! taken)
                return SendResult::NotYet;

            o.bytes.insert (o.bytes.end(), message.getRawData(), message.getRawData() + message.getRawDataSize());
            // The size is read before the new entry is added, so it is the position of the piece
            // just taken. With waits of 0.0 and 8.5, piece 0 leaves room at once and piece 1 makes
            // piece 2 wait 8.5 ms. The list of waits must not be empty, as its size is the
            // divisor.
            o.roomAtMs.push_back (now + o.mRoomAfterMs[(o.roomAtMs.size()) % o.mRoomAfterMs.size()]);
            return SendResult::Sent;
        }

    private:
        SlowRoomPlatform& mOwner;
    };

    const std::vector<double> mRoomAfterMs;
};
} // namespace

TEST (FirmwareSysexSenderRetry, APieceGoesAsSoonAsThereIsRoomAndNeverWithinHalfTheDelay)
{
    // How late a piece that found no room may go after its room came, at the median: within a
    // retry, well short of the 4.3 ms a sender that waits for its next tick shows with these
    // rooms. Here a retry comes within about a millisecond (median 0.5 ms); under Wine, where the
    // Windows build's tests run, a 1 ms timer comes only every 2.5 ms or so.
#if JUCE_WINDOWS
    constexpr double medianBoundMs = 3.0;
#else
    constexpr double medianBoundMs = 2.0;
#endif

    // Room for the next piece comes this long after a piece went: before the next tick (the
    // piece goes at the tick, as when the device keeps up), or after it (then it goes when the
    // room is there, not a tick later).
    auto owned = std::make_unique<SlowRoomPlatform> (std::vector<double> { 0.0, 8.5, 1.0, 13.0, 4.0, 10.0, 20.0, 7.5 });
    auto& platform = *owned;
    MidiManager manager (std::move (owned));
    SenderRecorder recorder;

    constexpr int pieces = 49;
    const auto image = MakeImage (SizeFor (pieces), 0x01, 12);
    const auto update = std::make_unique<FirmwareUpdate> (image.data(), (int) image.size(), 512u, 6, audioPort, "Audio Application Firmware");
    FirmwareSysexSender sender (update.get(), manager, &recorder);
    sender.Send();

    ASSERT_TRUE (RunUntil ([&]
                           { return recorder.Has ("Complete"); }));
    EXPECT_EQ (recorder.Statuses(), Expected (pieces, "Complete")) << "a piece is counted once, when it went out";
    EXPECT_EQ (platform.bytes, std::vector<juce::uint8> (image.begin(), image.end()));

    std::vector<double> sentMs;

    for (const auto& offer : platform.offers)
        if (offer.taken)
            sentMs.push_back (offer.timeMs);

    ASSERT_EQ (sentMs.size(), (size_t) pieces);

    // How long after its room came each piece went, for the pieces that found none at their tick.
    std::vector<double> late;
    size_t offersWaiting = 0;
    double waitedMs = 0.0;

    for (size_t i = 1; i < sentMs.size(); ++i)
    {
        const auto gap = sentMs[i] - sentMs[i - 1];
        const auto roomAt = platform.roomAtMs[i - 1];
        EXPECT_GE (gap, 3.0) << "never within half the chunk delay of the last piece: piece " << i;

        if (roomAt > sentMs[i - 1] + 7.0)
            late.push_back (sentMs[i] - roomAt);
    }

    for (const auto& offer : platform.offers)
    {
        if (! offer.taken)
            ++offersWaiting;
    }

    for (size_t i = 1; i < sentMs.size(); ++i)
        waitedMs += juce::jmax (0.0, platform.roomAtMs[i - 1] - (sentMs[i - 1] + 6.0));

    ASSERT_FALSE (late.empty());
    std::sort (late.begin(), late.end());
    const auto median = late[late.size() / 2];
    std::cout << "a piece that found no room went " << median << " ms (median), " << late.back()
              << " ms (at most) after the room came; " << offersWaiting << " offers in " << waitedMs << " ms of waiting" << std::endl;
    EXPECT_LE (median, medianBoundMs);

    // A busy host may hold a retry back now and then; most go well within a tick.
    const auto tickLate = std::count_if (late.begin(), late.end(), [] (double ms)
                                         { return ms >= 6.0; });
    EXPECT_LE ((size_t) tickLate, late.size() / 4) << "pieces a whole tick after their room";

    // Offered about once a millisecond while it waits: no busy loop.
    EXPECT_LE ((double) offersWaiting, waitedMs * 1.5 + (double) late.size() * 2.0);
}

// Checks that the quick retries do not go on for as long as the device refuses. Three pieces give
// two waits of 300 ms, each long enough to show both the quick and the slow part.
TEST (FirmwareSysexSenderRetry, ADeviceThatTakesNothingForLongIsAskedOnceAChunkDelayAfterAWhile)
{
    // Room for each next piece only 300 ms after the last: a device that has all but stopped.
    auto owned = std::make_unique<SlowRoomPlatform> (std::vector<double> { 300.0 });
    auto& platform = *owned;
    MidiManager manager (std::move (owned));
    SenderRecorder recorder;

    const auto image = MakeImage (SizeFor (3), 0x01, 13);
    const auto update = std::make_unique<FirmwareUpdate> (image.data(), (int) image.size(), 512u, 6, audioPort, "Audio Application Firmware");
    FirmwareSysexSender sender (update.get(), manager, &recorder);
    sender.Send();

    ASSERT_TRUE (RunUntil ([&]
                           { return recorder.Has ("Complete"); }));
    EXPECT_EQ (platform.bytes, std::vector<juce::uint8> (image.begin(), image.end()));

    // Each wait: about 100 offers in its first 100 ms, then one a tick (about 33); and the piece
    // still goes within a tick or two of its room, as a busy host allows.
    std::vector<size_t> offersPerWait (1, 0);
    std::vector<double> sentMs;

    for (const auto& offer : platform.offers)
    {
        if (offer.taken)
        {
            sentMs.push_back (offer.timeMs);
            // A taken piece closes the running count and opens the next, so entry i holds the
            // refusals between piece i - 1 and piece i. Entry 0 belongs to the first piece, and
            // the last entry, after the final piece, is not looked at.
            offersPerWait.push_back (0);
        }
        else
        {
            ++offersPerWait.back();
        }
    }

    ASSERT_EQ (sentMs.size(), 3u);

    for (size_t i = 1; i < sentMs.size(); ++i)
    {
        std::cout << "wait " << i << ": " << offersPerWait[i] << " offers, the piece " << sentMs[i] - platform.roomAtMs[i - 1] << " ms after its room" << std::endl;
        // The expected count is about 133, and the two limits shut out either pace alone: an offer
        // each millisecond for the whole wait would make nearly 300, and one each 6 ms no more
        // than about 50.
        EXPECT_LT (offersPerWait[i], 180u) << "wait " << i;
        EXPECT_GT (offersPerWait[i], 50u) << "wait " << i;
        // Just over three ticks of 6 ms: by then offers come only once a tick, so the piece may
        // miss its room by a tick even on an idle host.
        EXPECT_LT (sentMs[i] - platform.roomAtMs[i - 1], 20.0) << "piece " << i;
    }
}
