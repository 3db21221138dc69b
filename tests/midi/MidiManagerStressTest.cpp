#include "midi/MidiManager.h"
#include "midi/virtual/VirtualMidiPlatform.h"
#include "tests/MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
std::atomic<int> callsOnDeadListeners { 0 };

/** Does what the controller does with a reply: takes the message-manager lock for its thread. */
class LockingListener : public MidiManager::Listener
{
public:
    ~LockingListener() override { mAlive = 0; }

    void IncomingMidiMessage (MidiPlatform::Input*, const juce::MidiMessage& message) override
    {
        if (mAlive != smAlive)
            ++callsOnDeadListeners;

        const InDelivery inDelivery (mInDelivery);
        const juce::MessageManagerLock lock (juce::Thread::getCurrentThread());

        if (! lock.lockWasGained())
            return;

        // Touches memory of its own, so that a call on a deleted listener is seen by the
        // address sanitizer too.
        mSeen[(size_t) (mCalls++ % 16)] += message.getRawDataSize();
    }

    int GetCalls() const { return mCalls; }
    bool IsInDelivery() const { return mInDelivery > 0; }

private:
    struct InDelivery
    {
        explicit InDelivery (std::atomic<int>& count)
            : mCount (count) { ++mCount; }

        ~InDelivery() { --mCount; }

        std::atomic<int>& mCount;
    };

    static constexpr int smAlive = 0x51a9;
    std::atomic<int> mAlive { smAlive };
    int mCalls = 0;
    std::atomic<int> mInDelivery { 0 };
    std::unique_ptr<int[]> mSeen { new int[16]() };
};

/** Ends the run if the test hangs: a deadlock shows as an abort in two minutes, not a timeout. */
class Watchdog : private juce::Thread
{
public:
    explicit Watchdog (int timeoutMs)
        : juce::Thread ("Stress watchdog"),
          mTimeoutMs (timeoutMs)
    {
        startThread();
    }

    ~Watchdog() override { stopThread (-1); }

private:
    void run() override
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) mTimeoutMs;

        while (! threadShouldExit())
        {
            if (juce::Time::getMillisecondCounter() > end)
            {
                std::fprintf (stderr, "The stress test hangs: deadlock\n");
                std::abort();
            }

            wait (50);
        }
    }

    const int mTimeoutMs;
};

/** Plays the device: replies as fast as the inputs take them, from a thread of its own. */
class Replier
{
public:
    Replier (VirtualMidiPlatform& platform, const juce::String& name)
        : mThread ([this, &platform, name]
                   {
                       const juce::uint8 reply[35] = { 0x7e, 0x7f, 0x06, 0x02, 0x00, 0x6a, 0x51, 0x32 };
                       const auto message = juce::MidiMessage::createSysExMessage (reply, (int) sizeof (reply));

                       while (! mStop)
                       {
                           mSent += platform.SendToHost (name, message);

                           // Steady, not flat out: each one needs a turn of the message thread.
                           juce::Thread::sleep (1);
                       } })
    {
    }

    ~Replier() { Stop(); }

    void Stop()
    {
        mStop = true;

        if (mThread.joinable())
            mThread.join();
    }

    int GetSent() const { return mSent; }

private:
    std::atomic<bool> mStop { false };
    std::atomic<int> mSent { 0 };
    std::thread mThread;
};
} // namespace

TEST (MidiManagerStress, ListenersComeAndGoAndTheManagerGoesWhileRepliesPourIn)
{
    const juce::String audio ("Qorvan mkII Audio");
    Watchdog watchdog (120000);
    callsOnDeadListeners = 0;
    int delivered = 0, sent = 0, removedDuringDelivery = 0;

    for (int round = 0; round < 8; ++round)
    {
        auto owned = std::make_unique<VirtualMidiPlatform>();
        auto& platform = *owned;
        auto manager = std::make_unique<MidiManager> (std::move (owned));

        // Two inputs of one name: two delivery threads at once.
        platform.PlugInputDevice (audio);
        platform.PlugInputDevice (audio);
        manager->AddMidiInputDevice (audio);

        LockingListener resident;
        manager->addListener (&resident);

        {
            Replier replier (platform, audio);

            for (int i = 0; i < 40; ++i)
            {
                auto visitor = std::make_unique<LockingListener>();
                manager->addListener (visitor.get());
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

                // Most often while a delivery to it waits for this very thread.
                if (visitor->IsInDelivery())
                    ++removedDuringDelivery;

                manager->RemoveListener (visitor.get());
                delivered += visitor->GetCalls();
            }

            // Each removal cuts short a delivery that waits for this thread and leaves its lock
            // request queued here; on a loaded machine 1 ms turns never catch up and no delivery
            // gets through. A steady loop drains them and shows that the inputs still deliver.
            EXPECT_TRUE (RunUntil ([&resident]
                                   { return resident.GetCalls() > 0; },
                                   20000));

            replier.Stop();
            sent += replier.GetSent();
        }

        // Gone with a backlog still being delivered, the resident blocked for the lock.
        auto last = std::make_unique<LockingListener>();
        manager->addListener (last.get());

        for (int i = 0; i < 2000; ++i)
            platform.SendToHost (audio, juce::MidiMessage::midiClock());

        manager = nullptr;
        delivered += resident.GetCalls() + last->GetCalls();
    }

    EXPECT_EQ (callsOnDeadListeners.load(), 0);
    EXPECT_GT (sent, 1000);
    EXPECT_GT (removedDuringDelivery, 0);
    std::printf ("%d replies queued, %d delivered, %d of 320 removals during a delivery\n", sent, delivered, removedDuringDelivery);
    EXPECT_GT (delivered, 0);
}
