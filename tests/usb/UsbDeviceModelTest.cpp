#include "tools/emulator/usb/DrainModel.h"
#include "tools/emulator/usb/PieceSplitter.h"

#include <gtest/gtest.h>

namespace
{
using Bytes = std::vector<juce::uint8>;

Bytes Sysex (size_t size, juce::uint8 seed)
{
    Bytes bytes { 0xf0 };

    while (bytes.size() + 1 < size)
        bytes.push_back ((juce::uint8) ((bytes.size() + seed) & 0x7f));

    bytes.push_back (0xf7);
    return bytes;
}

Bytes Join (std::initializer_list<Bytes> parts)
{
    Bytes all;

    for (const auto& p : parts)
        all.insert (all.end(), p.begin(), p.end());

    return all;
}
} // namespace

TEST (PieceSplitter, CutsTheStreamAsTheHostSentIt)
{
    struct Case
    {
        const char* what;
        Bytes stream;
        size_t chunk;
        std::vector<int> pieces;
    };

    const Bytes request { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 };
    const Case cases[] = {
        { "an image in transfers of 48", Sysex (1300, 1), 48, { 512, 512, 276 } },
        { "an image of exactly two pieces", Sysex (1024, 2), 48, { 512, 512 } },
        { "the F7 alone in the last piece", Sysex (1025, 3), 3, { 512, 512, 1 } },
        { "requests and an image in one transfer", Join ({ request, Sysex (600, 4), request }), 10000, { 6, 512, 88, 6 } },
        { "a new F0 ends an unfinished SysEx", Join ({ Bytes { 0xf0, 0x01, 0x02 }, request }), 2, { 3, 6 } },
        { "other bytes go on as they came", Bytes { 0x90, 0x3c, 0x64, 0xf8 }, 3, { 3, 1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PieceSplitter splitter;
        std::vector<int> sizes;
        Bytes joined;

        for (size_t at = 0; at < c.stream.size(); at += c.chunk)
            splitter.Add (c.stream.data() + at, (int) juce::jmin (c.chunk, c.stream.size() - at), [&] (const juce::uint8* bytes, int size)
                          {
                              sizes.push_back (size);
                              joined.insert (joined.end(), bytes, bytes + size); });

        EXPECT_EQ (sizes, c.pieces);
        EXPECT_EQ (joined, c.stream);
    }
}

TEST (DrainModel, TakesTransfersAtThePaceSet)
{
    struct Step
    {
        DrainModel::CableBytes bytes;
        double nowMs;
        double takenAtMs;
    };

    struct Case
    {
        const char* what;
        double rate;
        double controlRate;
        double pauseMs;
        juce::int64 pauseEvery;
        juce::int64 stopAfter;
        std::vector<Step> steps;

        // What these settings alone took: the device's own limit.
        double limitMs;
    };

    const Case cases[] = {
        { "no limit: at once", 0.0, 0.0, 0.0, 0, -1, { { { 48, 0, 0 }, 5.0, 5.0 }, { { 0, 0, 48 }, 6.0, 6.0 } }, 0.0 },
        { "1000 B/s: one after the other", 1000.0, 0.0, 0.0, 0, -1, { { { 100, 0, 0 }, 0.0, 100.0 }, { { 0, 50, 50 }, 0.0, 200.0 }, { { 0, 0, 50 }, 500.0, 550.0 } }, 250.0 },
        { "a slow cable holds up the others", 0.0, 100.0, 0.0, 0, -1, { { { 0, 30, 18 }, 0.0, 0.0 }, { { 10, 30, 8 }, 0.0, 100.0 }, { { 0, 48, 0 }, 0.0, 100.0 } }, 100.0 },
        { "the slower of endpoint and cable", 1000.0, 500.0, 0.0, 0, -1, { { { 30, 18, 0 }, 0.0, 60.0 }, { { 48, 0, 0 }, 0.0, 156.0 } }, 156.0 },
        { "pauses after every 150 bytes", 1000.0, 0.0, 40.0, 150, -1, { { { 100, 0, 0 }, 0.0, 100.0 }, { { 0, 100, 0 }, 0.0, 240.0 }, { { 0, 0, 100 }, 0.0, 380.0 } }, 380.0 },
        { "pauses alone", 0.0, 0.0, 10.0, 96, -1, { { { 48, 0, 0 }, 0.0, 0.0 }, { { 48, 0, 0 }, 0.0, 10.0 }, { { 200, 0, 0 }, 0.0, 30.0 } }, 30.0 },
        { "stops once 250 were taken", 1000.0, 0.0, 0.0, 0, 250, { { { 100, 0, 0 }, 0.0, 100.0 }, { { 100, 0, 0 }, 0.0, 200.0 }, { { 0, 100, 0 }, 0.0, -1.0 }, { { 10, 0, 0 }, 900.0, -1.0 } }, 200.0 },
        { "stops at once", 0.0, 0.0, 0.0, 0, 0, { { { 4, 0, 0 }, 0.0, -1.0 } }, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DrainModel drain;
        drain.SetRate (c.rate);
        drain.SetRate (c.controlRate, 0);
        drain.SetPauses (c.pauseMs, c.pauseEvery);
        drain.StopAfter (c.stopAfter);

        for (const auto& step : c.steps)
            EXPECT_DOUBLE_EQ (drain.Take (step.bytes, step.nowMs), step.takenAtMs);

        EXPECT_DOUBLE_EQ (drain.GetLimitMs(), c.limitMs);

        drain.StopAfter (-1);
        EXPECT_GE (drain.Take ({ 0, 1, 0 }, 1000.0), 1000.0) << "told to take again, it takes again";

        drain.Reset();
        EXPECT_EQ (drain.GetLimitMs(), 0.0);
        EXPECT_GE (drain.Take ({ 0, 1, 0 }, 2000.0), 2000.0) << "after a reset it takes again";
    }
}
