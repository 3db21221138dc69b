/*
 * Checks which messages JuceMidiPlatform::CanPass lets through, first on a table of byte strings,
 * then as the gate in front of an emulated device. For the second, JuceRulePlatform wraps the
 * outputs opened on the virtual platform in a JuceRuleOutput, which asks CanPass before it hands a
 * message on. The application's manager runs on that platform while the device stays connected to
 * the virtual one, so the bytes the device counts are those that got past the rule.
 */
#include "midi/juce/JuceMidiPlatform.h"
#include "app/QV2FirmwareUpdaterApplication.h"
#include "midi/virtual/VirtualMidiPlatform.h"
#include "tests/MessageLoop.h"
#include "tests/engine/ControllerRecorder.h"
#include "tests/midi/ForwardingPlatform.h"
#include "tools/emulator/virtual/VirtualQorvanConnection.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Takes the bytes as they are, without parsing, so that pieces and malformed messages can be built
// too. The message keeps a copy, since the vector ends with the call.
juce::MidiMessage Bytes (std::vector<juce::uint8> bytes)
{
    return juce::MidiMessage (bytes.data(), (int) bytes.size(), 0);
}

// A first or last of 0 leaves that byte out, so the size is dataBytes plus one for each end given:
// Piece (0xf0, 510, 0xf7) has 512 bytes, Piece (0, 363, 0xf7) has 364.
std::vector<juce::uint8> Piece (juce::uint8 first, size_t dataBytes, juce::uint8 last = 0)
{
    std::vector<juce::uint8> bytes;

    if (first != 0)
        bytes.push_back (first);

    // Below 0x80, so the filling counts as data and never as a status byte.
    bytes.insert (bytes.end(), dataBytes, 0x3a);

    if (last != 0)
        bytes.push_back (last);

    return bytes;
}
} // namespace

TEST (JuceMidiPlatform, PassesOnlyWholeMessages)
{
    struct Case
    {
        const char* what;
        std::vector<juce::uint8> bytes;
        bool passes;
    };

    // Length alone must not decide: the whole SysEx and the first and middle pieces all have 512
    // bytes, and only the one with both F0 and F7 passes.
    const Case cases[] = {
        { "identity request", { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 }, true },
        { "note on", { 0x90, 0x40, 0x7f }, true },
        { "program change", { 0xc0, 0x05 }, true },
        { "clock", { 0xf8 }, true },
        { "whole SysEx of 512 bytes", Piece (0xf0, 510, 0xf7), true },
        { "first piece of an image", Piece (0xf0, 511), false },
        { "middle piece", Piece (0, 512), false },
        { "last piece", Piece (0, 363, 0xf7), false },
        { "lone F7", { 0xf7 }, false },
        { "note on cut short", { 0x90, 0x40 }, false },
        { "note on and a byte more", { 0x90, 0x40, 0x7f, 0x01 }, false },
        { "two messages", { 0x90, 0x40, 0x7f, 0x80, 0x40, 0x00 }, false },
        { "status byte inside a SysEx", { 0xf0, 0x01, 0x90, 0x02, 0xf7 }, false },
        { "second F0 inside a SysEx", { 0xf0, 0x01, 0xf0, 0x02, 0xf7 }, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (JuceMidiPlatform::CanPass (Bytes (c.bytes)), c.passes) << c.what;
}

namespace
{
/** The virtual platform's outputs behind the JUCE-backed platform's rule, since no JUCE output can
    be opened without a device: what that rule refuses is not sent. */
class JuceRuleOutput : public MidiPlatform::Output
{
public:
    explicit JuceRuleOutput (std::unique_ptr<MidiPlatform::Output> target)
        : mTarget (std::move (target))
    {
    }

    juce::String GetName() const override { return mTarget->GetName(); }

    MidiPlatform::SendResult SendMessageNow (const juce::MidiMessage& message) override
    {
        // A refused message never reaches the target, and the sender hears Failed, not NotYet.
        return JuceMidiPlatform::CanPass (message) ? mTarget->SendMessageNow (message) : MidiPlatform::SendResult::Failed;
    }

    MidiPlatform::SendResult HasDrained() override { return mTarget->HasDrained(); }

private:
    std::unique_ptr<MidiPlatform::Output> mTarget;
};

class JuceRulePlatform : public ForwardingPlatform
{
public:
    using ForwardingPlatform::ForwardingPlatform;

    std::unique_ptr<Output> OpenOutputDevice (int index) override
    {
        auto output = ForwardingPlatform::OpenOutputDevice (index);
        // A failed open stays null for the caller to see; JuceRuleOutput uses its target without a
        // check, so it must not be given null.
        return output != nullptr ? std::make_unique<JuceRuleOutput> (std::move (output)) : nullptr;
    }
};

struct Application : QV2FirmwareUpdaterApplication
{
    using QV2FirmwareUpdaterApplication::mFirmwareUpdates;
    using QV2FirmwareUpdaterApplication::mMidiManager;
    using QV2FirmwareUpdaterApplication::QV2FirmwareUpdaterApplication;
};
} // namespace

TEST (JuceMidiPlatform, AnUpdateEndsAbortedAtItsFirstPieceWithNothingSent)
{
    // The order of declaration matters: the connection and the application's platform refer to
    // these objects, which must be destroyed after them.
    VirtualMidiPlatform platform;
    EmulatedQorvan device;
    VirtualQorvanConnection connection (platform, device);
    Application application (std::make_unique<JuceRulePlatform> (platform), true);
    application.AddAllFirmware();

    ControllerRecorder recorder;
    Controller controller (application.mMidiManager, application.mFirmwareUpdates);
    controller.AddListener (&recorder);

    // Identity requests and replies are whole messages: detection works as on any platform.
    ASSERT_TRUE (RunUntil ([&]
                           { return recorder.Contains ("device Control 0.0.3.9") && recorder.Contains ("device Graphics 0.3.1.4"); }));

    controller.PerofrmBrisenModeUpdate();
    ASSERT_TRUE (RunUntil ([&]
                           { return recorder.Contains ("AudioFirmware Aborted"); }));

    EXPECT_EQ (recorder.Count ("AudioFirmware Completed") + recorder.Count ("ControlFirmware Completed"), 0);

    // An identity request is 6 bytes, F0 7E 7F 06 01 F7, so a port that got two requests must have
    // received exactly 12 bytes. One byte more would be a part of the update that slipped through.
    for (auto port : { EmulatedQorvan::Control, EmulatedQorvan::Audio, EmulatedQorvan::Graphics })
        EXPECT_EQ (device.GetBytesReceived (port).size(), 6 * (size_t) device.GetNumIdentityRequests (port)) << port;

    controller.ResetUpdateStatus();
}
