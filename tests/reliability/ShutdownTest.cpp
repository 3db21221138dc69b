#include "ReliabilityRig.h"
#include "ui/MainWindowComponent.h"

#include <gtest/gtest.h>

using namespace Reliability;
using Q = EmulatedQorvan;

namespace
{
/** The device answering identity requests it was never sent, on all three ports, without pause. */
class Replies : public juce::Thread
{
public:
    Replies (Q& device, VirtualQorvanConnection& connection)
        : juce::Thread ("Reliability replies"),
          mDevice (device),
          mConnection (connection)
    {
    }

    ~Replies() override { stopThread (-1); }

    void run() override
    {
        while (! threadShouldExit())
        {
            for (auto port : { Q::Control, Q::Audio, Q::Graphics })
                mConnection.SendToHost (port, mDevice.CreateIdentityReply (port));

            wait (1);
        }
    }

private:
    Q& mDevice;
    VirtualQorvanConnection& mConnection;
};
} // namespace

TEST (ReliabilityShutdown, TearingDownWhileRepliesArriveAndWhileAnUpdateRunsOneHundredTimes)
{
    juce::Random random (7);

    for (int i = 0; i < 100; ++i)
    {
        SCOPED_TRACE (i);
        const bool duringUpdate = i % 2 == 1;

        // In the application's order: catalogue, manager, component, controller.
        auto rig = std::make_unique<Rig> (std::array<int, 5> { 30, 30, 40, 40, 20 });
        auto replies = std::make_unique<Replies> (rig->device, *rig->connection);
        replies->startThread();

        rig->controller = std::make_unique<Controller> (*rig->manager, rig->catalogue);
        auto component = std::make_unique<MainWindowComponent> (rig->controller.get());
        rig->controller->AddListener (component.get());
        rig->controller->AddListener (&rig->recorder);

        if (duringUpdate)
            rig->controller->PerformRegularUpdate();

        RunFor (random.nextInt (25));

        if (duringUpdate)
        {
            EXPECT_TRUE (rig->controller->IsUpdateInProgress());
        }

        // Down in the reverse order, the replies still coming: controller, component, manager,
        // catalogue.
        rig->controller = nullptr;
        component = nullptr;
        replies->stopThread (-1);
        replies = nullptr;
        rig = nullptr;
    }
}
