#include "engine/Controller.h"
#include "midi/MidiManager.h"
#include "tests/EmulatedDeviceRig.h"
#include "tests/MessageLoop.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{
using Bytes = std::vector<juce::uint8>;
using Q = EmulatedQorvan;

juce::String Record (int type, int address, const Bytes& data, int checksumError = 0)
{
    Bytes body { (juce::uint8) data.size(), (juce::uint8) (address >> 8), (juce::uint8) address, (juce::uint8) type };
    body.insert (body.end(), data.begin(), data.end());

    juce::uint8 sum = 0;

    for (auto b : body)
        sum = (juce::uint8) (sum + b);

    body.push_back ((juce::uint8) (-sum + checksumError));
    return ":" + juce::String::toHexString (body.data(), (int) body.size(), 0).toUpperCase() + "\r\n";
}

/** A small firmware image of ours: header, a few data records, EOF, F7. */
Bytes SmallImage (int kind, int badChecksumRecord = -1)
{
    juce::String text = Record (0x04, 0, { 0x00, 0x00 });

    for (int i = 0; i < 8; ++i)
    {
        Bytes data;

        for (int j = 0; j < 16; ++j)
            data.push_back ((juce::uint8) (i * 16 + j + kind));

        text << Record (0x00, i * 16, data, i == badChecksumRecord ? 1 : 0);
    }

    text << Record (0x01, 0, {});

    Bytes image { 0xf0, 0x00, Controller::smManufacturerIdByte2, Controller::smManufacturerIdByte3, Controller::smFamilyByte, (juce::uint8) kind };
    image.insert (image.end(), text.toRawUTF8(), text.toRawUTF8() + text.getNumBytesAsUTF8());
    image.push_back (0xf7);
    return image;
}

const Bytes identityRequest { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 };

void SendInPieces (Q& device, Q::Processor port, const Bytes& bytes, size_t pieceSize)
{
    for (size_t i = 0; i < bytes.size(); i += pieceSize)
        device.ReceiveBytes (port, bytes.data() + i, (int) juce::jmin (pieceSize, bytes.size() - i));
}

Bytes Join (std::initializer_list<Bytes> parts)
{
    Bytes all;

    for (auto& p : parts)
        all.insert (all.end(), p.begin(), p.end());

    return all;
}

/** Collects what comes in from the host's side of the platform. */
struct Collector : public MidiManager::Listener
{
    void IncomingMidiMessage (MidiPlatform::Input* source, const juce::MidiMessage& message) override
    {
        const juce::ScopedLock sl (lock);
        messages.add ({ source->GetName(), message });
    }

    int Count()
    {
        const juce::ScopedLock sl (lock);
        return messages.size();
    }

    juce::CriticalSection lock;
    juce::Array<std::pair<juce::String, juce::MidiMessage>> messages;
};
} // namespace

TEST (EmulatedQorvan, AnswersTheIdentityRequestOnEachPortAndReportsTheNewVersionAfterAnUpdate)
{
    EmulatedDeviceRig rig;
    auto& manager = *rig.manager;
    auto& device = *rig.device;

    const auto small = SmallImage (Q::Application);
    device.SetExpectedImage (Q::Audio, Q::Application, small.data(), small.size());

    Collector collector;
    manager.addListener (&collector);

    for (int i = 0; i < Q::smNumProcessors; ++i)
    {
        const auto name = Q::GetPortName ((Q::Processor) i);
        manager.AddMidiInputDevice (name);
        manager.AddMidiOutputDevice (name);
    }

    const juce::MidiMessage request (identityRequest.data(), (int) identityRequest.size(), 0.0);

    struct Expected
    {
        Q::Processor port;
        juce::uint8 code;
        Q::Version version;
    };

    auto checkReplies = [&] (std::initializer_list<Expected> expected)
    {
        collector.messages.clearQuick();

        for (auto& e : expected)
            EXPECT_EQ (manager.SendMidiMessage (Q::GetPortName (e.port), request), MidiPlatform::SendResult::Sent);

        ASSERT_TRUE (RunUntil ([&]
                               { return collector.Count() == 3; }));

        for (auto& e : expected)
        {
            bool found = false;

            for (auto& [name, reply] : collector.messages)
            {
                if (name != Q::GetPortName (e.port))
                    continue;

                found = true;
                ASSERT_EQ (reply.getRawDataSize(), 37);
                ASSERT_EQ (reply.getSysExDataSize(), 35);
                const auto* d = reply.getSysExData();
                const juce::uint8 head[] = { 0x7e, 0x7f, 0x06, 0x02, 0x00, Controller::smManufacturerIdByte2, Controller::smManufacturerIdByte3, Controller::smFamilyByte };
                EXPECT_EQ (Bytes (d, d + 8), Bytes (std::begin (head), std::end (head)));
                EXPECT_EQ (Bytes (d + 10, d + 14), Bytes (e.version.begin(), e.version.end()));
                EXPECT_EQ (d[14], e.code);
            }

            EXPECT_TRUE (found) << Q::GetPortName (e.port);
        }
    };

    checkReplies ({ { Q::Control, 0x00, { 0, 0, 3, 9 } }, { Q::Audio, 0x10, { 0, 3, 1, 4 } }, { Q::Graphics, 0x20, { 0, 3, 1, 4 } } });

    EXPECT_EQ (manager.SendMidiMessage (Q::GetPortName (Q::Audio), juce::MidiMessage (small.data(), (int) small.size(), 0.0)), MidiPlatform::SendResult::Sent);
    EXPECT_TRUE (device.HasVerified (Q::Audio, Q::Application));

    checkReplies ({ { Q::Control, 0x00, { 0, 0, 3, 9 } }, { Q::Audio, 0x10, { 0, 3, 2, 7 } }, { Q::Graphics, 0x20, { 0, 3, 1, 4 } } });
    EXPECT_TRUE (device.GetErrors().empty());

    manager.RemoveListener (&collector);
}

TEST (EmulatedQorvan, CatchesDamagedTransfers)
{
    const auto image = SmallImage (Q::Application);
    const auto badChecksum = SmallImage (Q::Application, 3);
    auto otherData = image;
    otherData[40] = otherData[40] == '0' ? '1' : '0'; // still hex, but a record's checksum fails

    Bytes withHighByte = image;
    withHighByte[100] = 0x85;

    Bytes cut (image.begin(), image.begin() + 200);

    struct Case
    {
        const char* name;
        Bytes stream;
        size_t pieceSize;
        juce::int64 errorOffset; // -1: no error expected
        const char* errorWords;
        int verified;
    };

    const Case cases[] = {
        { "whole, in pieces", image, 64, -1, "", 1 },
        { "whole, in one piece", image, image.size(), -1, "", 1 },
        { "interleaved: an identity request inside the image", Join ({ cut, identityRequest, Bytes (image.begin() + 200, image.end()) }), 64, 200, "second F0", 0 },
        { "missing F7 before the next image", Join ({ Bytes (image.begin(), image.end() - 1), image }), 512, (juce::int64) image.size() - 1, "second F0", 1 },
        { "a byte above 7F", withHighByte, 64, 100, "status byte 85", 0 },
        { "a bad record checksum", badChecksum, 64, -2, "checksum", 0 },
        { "a changed hex digit", otherData, 64, -2, "checksum", 0 },
        { "a piece without its F0", Bytes (image.begin() + 1, image.end()), 64, 0, "data byte", 0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Q device;
        device.SetExpectedImage (Q::Graphics, Q::Application, image.data(), image.size());
        SendInPieces (device, Q::Graphics, c.stream, c.pieceSize);

        EXPECT_EQ (device.GetBytesReceived (Q::Graphics), c.stream);
        EXPECT_EQ (device.GetNumImagesVerified (Q::Graphics), c.verified);
        const auto errors = device.GetErrors();

        if (c.errorOffset == -1)
        {
            EXPECT_TRUE (errors.empty());
            continue;
        }

        ASSERT_FALSE (errors.empty());
        EXPECT_TRUE (errors[0].what.contains (c.errorWords)) << errors[0].what;
        EXPECT_EQ (errors[0].port, Q::Graphics);

        if (c.errorOffset >= 0)
        {
            EXPECT_EQ (errors[0].offset, c.errorOffset);
        }
    }
}

TEST (EmulatedQorvan, VerifiesTheEmbeddedImagesSentInPieces)
{
    struct Case
    {
        Q::Processor port;
        const char* data;
        int size;
        int kind;
    };

    const Case cases[] = {
        { Q::Audio, BinaryData::QV2_appap_syx, BinaryData::QV2_appap_syxSize, Q::Application },
        { Q::Audio, BinaryData::QV2_assetsap_syx, BinaryData::QV2_assetsap_syxSize, Q::Assets },
        { Q::Graphics, BinaryData::QV2_appga_syx, BinaryData::QV2_appga_syxSize, Q::Application },
        { Q::Graphics, BinaryData::QV2_assetsga_syx, BinaryData::QV2_assetsga_syxSize, Q::Assets },
        { Q::Control, BinaryData::QV2_apptr_syx, BinaryData::QV2_apptr_syxSize, Q::ControlFirmware },
    };

    Q device;

    for (auto& c : cases)
    {
        const auto* bytes = reinterpret_cast<const juce::uint8*> (c.data);
        SendInPieces (device, c.port, Bytes (bytes, bytes + c.size), 512);
    }

    EXPECT_TRUE (device.GetErrors().empty());

    for (auto& c : cases)
        EXPECT_TRUE (device.HasVerified (c.port, c.kind)) << Q::GetPortName (c.port) << " " << c.kind;

    // The assets sent to the wrong processor are not what it expects.
    const auto* assets = reinterpret_cast<const juce::uint8*> (BinaryData::QV2_assetsap_syx);
    Q other;
    other.ReceiveBytes (Q::Control, assets, BinaryData::QV2_assetsap_syxSize);
    EXPECT_EQ (other.GetNumImagesVerified (Q::Control), 0);
    EXPECT_FALSE (other.GetErrors().empty());
}

TEST (EmulatedQorvan, UnplugsAfterTheGivenNumberOfPieces)
{
    for (bool allPorts : { false, true })
    {
        SCOPED_TRACE (allPorts ? "all ports" : "one port");
        EmulatedDeviceRig rig;
        auto& manager = *rig.manager;
        auto& device = *rig.device;
        device.UnplugAfterPieces (Q::Audio, 3, allPorts);

        const auto audio = Q::GetPortName (Q::Audio);
        manager.AddMidiOutputDevice (audio);
        const auto image = SmallImage (Q::Application);

        int taken = 0;

        for (size_t i = 0; i < image.size(); i += 64)
            if (manager.SendMidiMessage (audio, juce::MidiMessage (image.data() + i, (int) juce::jmin ((size_t) 64, image.size() - i), 0.0)) == MidiPlatform::SendResult::Sent)
                ++taken;

        EXPECT_EQ (taken, 3);
        EXPECT_EQ (device.GetPieces (Q::Audio).size(), 3u);
        EXPECT_FALSE (manager.HasMidiInputDevice (audio));
        EXPECT_FALSE (manager.HasMidiOutputDevice (audio));
        EXPECT_EQ (manager.HasMidiInputDevice (Q::GetPortName (Q::Control)), ! allPorts);
        EXPECT_EQ (manager.HasMidiOutputDevice (Q::GetPortName (Q::Graphics)), ! allPorts);
    }
}

TEST (EmulatedQorvan, WorksOnAThreadOfItsOwnAndAnswersForEverythingSentBeforeAQuestion)
{
    struct ThreadRecorder : public Q::Transport
    {
        void SendToHost (Q::Processor, const juce::MidiMessage&) override { replyThread = std::this_thread::get_id(); }
        void Unplug (Q::Processor) override {}

        std::atomic<std::thread::id> replyThread {};
    };

    Q device;
    ThreadRecorder transport;
    device.SetTransport (&transport);

    // An image that takes its time to digest: a question straight after the last piece waits for it.
    const auto* assets = reinterpret_cast<const juce::uint8*> (BinaryData::QV2_assetsap_syx);
    SendInPieces (device, Q::Audio, Bytes (assets, assets + BinaryData::QV2_assetsap_syxSize), 512);
    EXPECT_TRUE (device.HasVerified (Q::Audio, Q::Assets));

    device.ReceiveBytes (Q::Control, identityRequest.data(), (int) identityRequest.size());
    EXPECT_TRUE (device.WaitUntilProcessed (5000));
    EXPECT_EQ (device.GetNumRepliesSent (Q::Control), 1);
    EXPECT_NE (transport.replyThread.load(), std::thread::id());
    EXPECT_NE (transport.replyThread.load(), std::this_thread::get_id());

    device.SetTransport (nullptr);
}
