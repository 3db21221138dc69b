#include "ReliabilityRig.h"
#include "app/QV2FirmwareUpdaterApplication.h"
#include "tests/midi/ForwardingPlatform.h"
#include "tests/ui/XServer.h"

#include <gtest/gtest.h>

using namespace Reliability;
using Q = EmulatedQorvan;

namespace
{
/** The application as JUCE would make it, with a way to its controller. */
class Application : public QV2FirmwareUpdaterApplication
{
public:
    using QV2FirmwareUpdaterApplication::QV2FirmwareUpdaterApplication;

    Controller* GetController() const noexcept { return mController.get(); }
};

/** The device answering identity requests it was never sent, on all three ports, without pause. */
class Replies : public juce::Thread
{
public:
    Replies (Q& device, VirtualMidiPlatform& platform)
        : juce::Thread ("Reliability replies"),
          mDevice (device),
          mPlatform (platform)
    {
    }

    ~Replies() override { stopThread (-1); }

    void run() override
    {
        while (! threadShouldExit())
        {
            for (auto port : { Q::Control, Q::Audio, Q::Graphics })
                mPlatform.SendToHost (Q::GetPortName (port), mDevice.CreateIdentityReply (port));

            wait (1);
        }
    }

private:
    Q& mDevice;
    VirtualMidiPlatform& mPlatform;
};
} // namespace

TEST (ReliabilityShutdown, TheApplicationGoesDownWhileRepliesArriveAndWhileAnUpdateRunsOneHundredTimes)
{
    // The application shows its window.
    if (! XServer::HaveDisplay())
        GTEST_SKIP() << "needs an X display";

    XServer::QuietErrors();
    juce::Random random (7);

    for (int i = 0; i < 100; ++i)
    {
        SCOPED_TRACE (i);
        const bool duringUpdate = i % 2 == 1;

        Q device;
        VirtualMidiPlatform platform;
        auto connection = std::make_unique<VirtualQorvanConnection> (platform, device);
        Replies replies (device, platform);
        replies.startThread();

        auto app = std::make_unique<Application> (std::make_unique<ForwardingPlatform> (platform), true);
        app->initialise ({});

        if (duringUpdate)
            app->GetController()->PerformRegularUpdate();

        RunFor (random.nextInt (25));

        if (duringUpdate)
        {
            EXPECT_TRUE (app->GetController()->IsUpdateInProgress());
        }

        // As JUCE ends the program: shutdown, then the application object, whose members go in
        // reverse order (window, controller, component, MIDI manager, catalogue); the replies go on.
        app->shutdown();
        app = nullptr;

        replies.stopThread (-1);
        connection = nullptr;

        for (int p = 0; p < Q::smNumProcessors; ++p)
        {
            EXPECT_EQ (platform.GetNumOpenInputs (Q::GetPortName ((Q::Processor) p)), 0);
            EXPECT_EQ (platform.GetNumOpenOutputs (Q::GetPortName ((Q::Processor) p)), 0);
        }
    }
}
