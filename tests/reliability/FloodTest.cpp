#include "ReliabilityRig.h"

#include <gtest/gtest.h>

using namespace Reliability;
using Q = EmulatedQorvan;

namespace
{
/** Identity replies gone wrong in the ways a damaged or foreign device's might. */
std::vector<juce::MidiMessage> MalformedReplies (const Q& device)
{
    std::vector<juce::MidiMessage> replies;

    for (auto port : { Q::Control, Q::Audio, Q::Graphics })
    {
        const auto good = device.CreateIdentityReply (port);
        const auto* d = good.getSysExData();
        const Bytes data (d, d + good.getSysExDataSize());

        auto with = [&] (std::function<void (Bytes&)> change)
        {
            auto bytes = data;
            change (bytes);
            replies.push_back (juce::MidiMessage::createSysExMessage (bytes.data(), (int) bytes.size()));
        };

        with ([] (Bytes& b)
              { b[5] ^= 0x01; });
        with ([] (Bytes& b)
              { b[7] ^= 0x01; });
        with ([] (Bytes& b)
              { b[3] = 0x01; });
        with ([] (Bytes& b)
              { b.pop_back(); });
        with ([] (Bytes& b)
              { b.push_back (0x00); });
        with ([] (Bytes& b)
              { b.resize (6); });
        with ([] (Bytes& b)
              { b[4] = 0x01; });
    }

    return replies;
}

/** Unrelated MIDI and malformed replies from the device on all three ports, as fast as it goes. */
class Flood : public juce::Thread
{
public:
    Flood (Q& device, VirtualMidiPlatform& platform)
        : juce::Thread ("Reliability flood"),
          mDevice (device),
          mPlatform (platform),
          mReplies (MalformedReplies (device))
    {
    }

    ~Flood() override { stopThread (-1); }

    void run() override
    {
        size_t next = 0;

        while (! threadShouldExit())
        {
            for (auto port : { Q::Control, Q::Audio, Q::Graphics })
            {
                mDevice.SendNoiseBurst (port, 12);
                mSent += 13;

                // Counted where an open input took it.
                mRepliesTaken += mPlatform.SendToHost (Q::GetPortName (port), mReplies[next++ % mReplies.size()]);
            }

            wait (1);
        }
    }

    std::atomic<int> mSent { 0 };
    std::atomic<int> mRepliesTaken { 0 };

private:
    Q& mDevice;
    VirtualMidiPlatform& mPlatform;
    const std::vector<juce::MidiMessage> mReplies;
};
} // namespace

TEST (ReliabilityFlood, UnrelatedMidiAndMalformedRepliesDoNotDisturbAWholeBrisenUpdate)
{
    Rig rig; // the embedded images
    rig.CreateController();

    Flood flood (*rig.device, *rig.platform);
    flood.startThread();

    // The flood is on while the versions are read, through the start of the update (when the
    // inputs are closed under it) and the whole transfer.
    ASSERT_TRUE (rig.ReadVersionsAndSettle());
    const auto before = rig.recorder.versions;
    ASSERT_EQ (before.size(), 3u);
    EXPECT_EQ (before.at (Controller::Control), "0.0.3.9");
    EXPECT_EQ (before.at (Controller::Audio), "0.3.1.4");
    EXPECT_EQ (before.at (Controller::Graphics), "0.3.1.4");
    const int reportsBefore = rig.recorder.versionReports;
    EXPECT_GT (flood.mRepliesTaken.load(), 0) << "the flood reached the controller";

    rig.controller->PerofrmBrisenModeUpdate();
    ASSERT_TRUE (RunUntil ([&]
                           { return rig.recorder.Ended(); },
                           60000));

    auto& r = rig.recorder;
    EXPECT_EQ (r.dialogs, 0);
    EXPECT_EQ (r.completeReports, 1);
    EXPECT_EQ (r.completed.size(), 3u);
    EXPECT_TRUE (r.problems.isEmpty()) << r.problems.joinIntoString ("\n");
    EXPECT_TRUE (rig.device->HasVerified (Q::Control, Q::ControlFirmware));
    EXPECT_TRUE (rig.device->HasVerified (Q::Audio, Q::Application));
    EXPECT_TRUE (rig.device->HasVerified (Q::Graphics, Q::Application));
    EXPECT_TRUE (rig.device->GetErrors().empty());
    EXPECT_EQ (r.versionReports, reportsBefore) << "a version report during the transfer";
    EXPECT_EQ (r.versions, before);

    // After the reset the versions are read again, through the flood: the new ones.
    rig.controller->ResetUpdateStatus();
    ASSERT_TRUE (RunUntil ([&]
                           { return r.versions.at (Controller::Control) == "0.0.4.1"
                                    && r.versions.at (Controller::Audio) == "0.3.2.7"
                                    && r.versions.at (Controller::Graphics) == "0.3.2.7"; }));

    flood.stopThread (-1);
    EXPECT_GT (flood.mSent.load(), 10000);
    RecordProperty ("FloodMessages", flood.mSent.load());
    RecordProperty ("RepliesTakenByAnOpenInput", flood.mRepliesTaken.load());
}
