/*
 * Drives a MidiManager over a virtual platform, from opening ports by name through sending to the
 * delivery of incoming messages. The tests plug in virtual ports, act through the manager, and
 * read the effect back from the platform's counters and list of sent messages, or from Recorder
 * listeners. Whatever comes in is awaited with RunUntil before it is checked, because a delivery
 * need not be over when SendToHost returns. Ports are addressed by name, and several may share
 * one, which is why many checks count ports and not just whether one is open.
 */
#include "midi/MidiManager.h"
#include "midi/virtual/VirtualMidiPlatform.h"
#include "tests/EmulatedDeviceRig.h"
#include "tests/MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace
{
const juce::String audio ("Qorvan mkII Audio");
const juce::String graphics ("Qorvan mkII Graphics");
const juce::String control ("Qorvan mkII Control");

/** Remembers what it was given, and in which order the recorders were called. */
class Recorder : public MidiManager::Listener
{
public:
    // Recorders given the same array append themselves to it, which shows their order across
    // listeners; null keeps no order. The array stays the test's and must outlive the deliveries.
    explicit Recorder (juce::Array<Recorder*>* callOrder = nullptr)
        : mCallOrder (callOrder) {}

    void IncomingMidiMessage (MidiPlatform::Input* source, const juce::MidiMessage& message) override
    {
        const juce::ScopedLock sl (mLock);
        // Keeps the name, not the pointer, so that it can still be read once the input is closed.
        // A null source is stored as an empty string.
        mSources.add (source != nullptr ? source->GetName() : juce::String());
        mMessages.add (message);

        // Done under the same lock as the message: Count() cannot show a message before its entry
        // is in the order, so a test that waited for the count may then read the order.
        if (mCallOrder != nullptr)
            mCallOrder->add (this);
    }

    int Count() const
    {
        const juce::ScopedLock sl (mLock);
        return mMessages.size();
    }

    // Returns a copy made under the lock, so a delivery in the meantime cannot change it. An index
    // out of range gives a default message.
    juce::MidiMessage Message (int index) const
    {
        const juce::ScopedLock sl (mLock);
        return mMessages[index];
    }

    juce::String Source (int index) const
    {
        const juce::ScopedLock sl (mLock);
        return mSources[index];
    }

private:
    // Not owned, may be null. Each recorder holds only its own lock while it appends, so those
    // sharing an array must be called one after the other, as they are for a single input.
    juce::Array<Recorder*>* mCallOrder;
    juce::CriticalSection mLock;
    juce::Array<juce::MidiMessage> mMessages;
    juce::StringArray mSources;
};

// Takes the bytes between the ends; JUCE adds F0 and F7, so Sysex ({ 1, 2, 3 }) is the five bytes
// F0 01 02 03 F7.
juce::MidiMessage Sysex (std::initializer_list<juce::uint8> data)
{
    std::vector<juce::uint8> bytes (data);
    return juce::MidiMessage::createSysExMessage (bytes.data(), (int) bytes.size());
}

// Lets messages be compared by content alone, without their time stamps.
std::vector<juce::uint8> BytesOf (const juce::MidiMessage& message)
{
    return { message.getRawData(), message.getRawData() + message.getRawDataSize() };
}

/** A manager over a virtual platform that the test plugs devices into. */
struct Rig : EmulatedDeviceRig
{
    Rig() : EmulatedDeviceRig (noDevice) {}
};

// GoogleTest makes a new fixture for each test, so each starts with its own platform and manager,
// reached as plain members through Rig.
struct MidiManagerTest : public ::testing::Test,
                         public Rig
{
};
} // namespace

// Presence is what the platform lists, open state is what the manager holds. The test takes a port
// through plugged, opened, unplugged and removed to show that neither follows from the other.
TEST_F (MidiManagerTest, PresenceAndOpenStateFollowThePlatformAndTheManager)
{
    platform->PlugInputDevice (audio);
    platform->PlugOutputDevice (audio);

    EXPECT_TRUE (manager->HasMidiInputDevice (audio));
    EXPECT_TRUE (manager->HasMidiOutputDevice (audio));
    EXPECT_FALSE (manager->MidiInputDeviceIsOpen (audio));
    EXPECT_FALSE (manager->MidiOutputDeviceIsOpen (audio));

    // Names are exact and case-sensitive.
    for (auto other : { "qorvan mkII Audio", "Qorvan mkII Audio ", "Qorvan mkII", "" })
    {
        EXPECT_FALSE (manager->HasMidiInputDevice (other)) << other;
        EXPECT_FALSE (manager->HasMidiOutputDevice (other)) << other;
    }

    manager->AddMidiInputDevice (audio);
    manager->AddMidiOutputDevice (audio);
    EXPECT_TRUE (manager->MidiInputDeviceIsOpen (audio));
    EXPECT_TRUE (manager->MidiOutputDeviceIsOpen (audio));

    // Unplugged: no longer present, but open until removed by name.
    platform->UnplugInputDevices (audio);
    platform->UnplugOutputDevices (audio);
    EXPECT_FALSE (manager->HasMidiInputDevice (audio));
    EXPECT_FALSE (manager->HasMidiOutputDevice (audio));
    EXPECT_TRUE (manager->MidiInputDeviceIsOpen (audio));
    EXPECT_TRUE (manager->MidiOutputDeviceIsOpen (audio));

    // A send to the output of a device that went away goes nowhere, and says so.
    EXPECT_EQ (manager->SendMidiMessage (audio, Sysex ({ 1, 2, 3 })), MidiPlatform::SendResult::Failed);

    // Removing works by name even though the platform no longer lists the device. The platform's
    // own counts then show that the ports were closed, not merely forgotten by the manager.
    manager->RemoveMidiInputDevice (audio);
    manager->RemoveMidiOutputDevice (audio);
    EXPECT_FALSE (manager->MidiInputDeviceIsOpen (audio));
    EXPECT_FALSE (manager->MidiOutputDeviceIsOpen (audio));
    EXPECT_EQ (platform->GetNumOpenInputs (audio), 0);
    EXPECT_EQ (platform->GetNumOpenOutputs (audio), 0);
}

TEST_F (MidiManagerTest, OpeningByNameOpensEveryPortOfThatNameOnceAndRemovingClosesThemAll)
{
    // How many ports share the name, and how often the manager is asked to open it. { 1, 3 } must
    // leave one port open, not three; { 2, 1 } must open both ports with one request.
    struct Case
    {
        int devicesOfTheName;
        int opensAsked;
    };

    for (auto c : { Case { 1, 1 }, Case { 1, 3 }, Case { 2, 1 }, Case { 2, 2 }, Case { 3, 1 } })
    {
        SCOPED_TRACE (juce::String (c.devicesOfTheName) + " devices, " + juce::String (c.opensAsked) + " opens");
        // A rig for each case, because the ports stay plugged in: in a shared one, those of
        // earlier cases would add to the counts.
        Rig fresh;
        auto& p = *fresh.platform;
        auto& m = *fresh.manager;

        // Present but never asked for, to show that opening one name leaves the others closed.
        p.PlugInputDevice (graphics);
        p.PlugOutputDevice (graphics);

        for (int i = 0; i < c.devicesOfTheName; ++i)
        {
            p.PlugInputDevice (audio);
            p.PlugOutputDevice (audio);
        }

        const auto started = juce::Time::getMillisecondCounterHiRes();

        for (int i = 0; i < c.opensAsked; ++i)
        {
            m.AddMidiInputDevice (audio);
            m.AddMidiOutputDevice (audio);
        }

        // 50 ms pause for each input opened, none for a name already open.
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - started;
        // A lower bound only, since a busy machine may take longer; the 1 ms allows for timer
        // inaccuracy. Two devices must take at least 99 ms.
        EXPECT_GE (elapsed, 50.0 * c.devicesOfTheName - 1.0);
        EXPECT_EQ (p.GetNumOpenInputs (audio), c.devicesOfTheName);
        EXPECT_EQ (p.GetNumOpenOutputs (audio), c.devicesOfTheName);
        EXPECT_EQ (p.GetNumOpenInputs (graphics), 0);

        // One removal is enough however often the opening was asked for: requests are not counted,
        // so { 1, 3 } also drops to 0 here.
        m.RemoveMidiInputDevice (audio);
        m.RemoveMidiOutputDevice (audio);
        EXPECT_EQ (p.GetNumOpenInputs (audio), 0);
        EXPECT_EQ (p.GetNumOpenOutputs (audio), 0);
    }
}

TEST_F (MidiManagerTest, AFailedOpenIsNotKeptAndIsTriedAgainNextTime)
{
    platform->PlugInputDevice (audio);
    platform->PlugOutputDevice (audio);
    platform->SetOpenFails (audio, true);

    manager->AddMidiInputDevice (audio);
    manager->AddMidiOutputDevice (audio);
    EXPECT_FALSE (manager->MidiInputDeviceIsOpen (audio));
    EXPECT_FALSE (manager->MidiOutputDeviceIsOpen (audio));
    // With no output kept open under the name there is nothing to send to, and that is reported as
    // Failed.
    EXPECT_EQ (manager->SendMidiMessage (audio, Sysex ({ 1 })), MidiPlatform::SendResult::Failed);

    platform->SetOpenFails (audio, false);
    manager->AddMidiInputDevice (audio);
    manager->AddMidiOutputDevice (audio);
    EXPECT_TRUE (manager->MidiInputDeviceIsOpen (audio));
    EXPECT_TRUE (manager->MidiOutputDeviceIsOpen (audio));
    // Input and output were each tried twice, once while opening failed and once after. Had the
    // manager kept the failed ones as open, the second round would have been skipped and the count
    // would be 2.
    EXPECT_EQ (platform->GetNumOpenAttempts (audio), 4);

    // A name the platform does not list opens nothing.
    manager->AddMidiInputDevice (control);
    manager->AddMidiOutputDevice (control);
    // The name is looked up among the listed devices first, so the platform is not even asked to
    // open it.
    EXPECT_EQ (platform->GetNumOpenAttempts (control), 0);
}

TEST_F (MidiManagerTest, SendingReachesEveryOpenOutputOfThatNameWholeAndTellsWhetherItWent)
{
    for (auto name : { audio, graphics, control })
        platform->PlugOutputDevice (name);

    // A second port under the same name, plugged in before the opening below so that both are
    // opened. Its number is kept because unplugging by name would take both away.
    const int secondAudio = platform->PlugOutputDevice (audio);

    for (auto name : { audio, graphics, control })
        manager->AddMidiOutputDevice (name);

    // A piece of a SysEx that is no complete message on its own goes out unchanged.
    const juce::uint8 piece[] = { 0x00, 0x6A, 0x51, 0x32, 0x01, 0x3A, 0x31 };
    // Built from raw bytes, because createSysExMessage would put F0 and F7 around them and make
    // the piece a whole message.
    const juce::MidiMessage pieceMessage (piece, (int) sizeof (piece), 0.0);

    // Here expected says whether the result is Sent, and sends is how many outputs the message
    // reached: 2 for audio with its two ports, 0 for a name that differs only in case.
    struct Case
    {
        juce::String name;
        juce::MidiMessage message;
        bool expected;
        int sends;
    };

    const Case cases[] = {
        { audio, pieceMessage, true, 2 },
        { graphics, Sysex ({ 0x7E, 0x7F, 0x06, 0x01 }), true, 1 },
        { control, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), true, 1 },
        { "Qorvan mkII audio", pieceMessage, false, 0 },
        { "Elsewhere", pieceMessage, false, 0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The platform's list grows with each send, so it is emptied to hold this case's alone.
        platform->ClearSentMessages();
        EXPECT_EQ (manager->SendMidiMessage (c.name, c.message) == MidiPlatform::SendResult::Sent, c.expected);

        const auto sent = platform->GetSentMessages();
        ASSERT_EQ ((int) sent.size(), c.sends);

        for (auto& s : sent)
        {
            EXPECT_EQ (s.deviceName, c.name);
            EXPECT_EQ (s.bytes, BytesOf (c.message));
            EXPECT_TRUE (s.taken);
        }
    }

    // An output with no room takes nothing and says so; the next send goes out whole.
    platform->HoldBackSends (control, 1);
    platform->ClearSentMessages();
    EXPECT_EQ (manager->SendMidiMessage (control, pieceMessage), MidiPlatform::SendResult::NotYet);
    EXPECT_TRUE (platform->GetSentMessages().empty());
    EXPECT_EQ (manager->SendMidiMessage (control, pieceMessage), MidiPlatform::SendResult::Sent);
    // One, not two: the message answered with NotYet was not queued anywhere, so sending it again
    // is up to the caller.
    EXPECT_EQ (platform->GetSentMessages().size(), 1u);

    // One of two devices of a name gone: the other still gets the bytes, but the send failed.
    platform->UnplugDevice (secondAudio);
    platform->ClearSentMessages();
    // One failure decides the result for the whole name, though it does not stop the send to the
    // other port. A caller that repeats the message after this would reach the working device
    // twice.
    EXPECT_EQ (manager->SendMidiMessage (audio, pieceMessage), MidiPlatform::SendResult::Failed);
    const auto sent = platform->GetSentMessages();
    // The platform also lists the try on the unplugged device, marked as not taken. The entries
    // follow the order of opening, so the second one is secondAudio.
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_TRUE (sent[0].taken);
    EXPECT_FALSE (sent[1].taken);

    // Removing one name leaves the others open, in order, and working.
    manager->RemoveMidiOutputDevice (graphics);
    EXPECT_FALSE (manager->MidiOutputDeviceIsOpen (graphics));
    EXPECT_EQ (manager->SendMidiMessage (graphics, pieceMessage), MidiPlatform::SendResult::Failed);
    EXPECT_EQ (manager->SendMidiMessage (control, pieceMessage), MidiPlatform::SendResult::Sent);
    // Still open with one of its two devices gone, since unplugging closes nothing.
    EXPECT_TRUE (manager->MidiOutputDeviceIsOpen (audio));
}

TEST_F (MidiManagerTest, ListenersHearEveryMessageLastRegisteredFirst)
{
    const int input = platform->PlugInputDevice (audio);
    manager->AddMidiInputDevice (audio);

    juce::Array<Recorder*> order;
    Recorder first (&order), second (&order);
    manager->addListener (&first);
    manager->addListener (&second);
    // Adding a listener again must neither double its calls nor move it: first keeps its place
    // before second and is therefore still called after it. The null added next must be ignored.
    manager->addListener (&first);
    manager->addListener (nullptr);
    Recorder never;
    // Removing a listener that was never added must leave the registered ones alone.
    manager->RemoveListener (&never);

    const juce::MidiMessage messages[] = {
        Sysex ({ 0x7E, 0x00, 0x06, 0x02 }),
        juce::MidiMessage::controllerEvent (1, 7, 100),
        juce::MidiMessage::midiClock(),
    };

    for (auto& m : messages)
        platform->SendToHost (input, m);

    ASSERT_TRUE (RunUntil ([&]
                           { return first.Count() == 3 && second.Count() == 3; }));

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (BytesOf (first.Message (i)), BytesOf (messages[i]));
        EXPECT_EQ (BytesOf (second.Message (i)), BytesOf (messages[i]));
        EXPECT_EQ (first.Source (i), audio);
        // Each message leaves two entries, so those of message i start at 2 * i: message 1 has
        // entry 2 from second and entry 3 from first.
        EXPECT_EQ (order[2 * i], &second);
        EXPECT_EQ (order[2 * i + 1], &first);
    }

    manager->RemoveListener (&second);
    platform->SendToHost (input, Sysex ({ 2 }));
    ASSERT_TRUE (RunUntil ([&]
                           { return first.Count() == 4; }));
    // No extra wait is needed: second used to be called before first, so if it were still
    // registered its count would have gone up by the time first reached 4.
    EXPECT_EQ (second.Count(), 3);
}

TEST_F (MidiManagerTest, AListenerRemovedDuringTheFanOutIsNotCalledAfterwards)
{
    // The one registered last runs first and removes the one registered first; it must not be
    // called a second time for the same message when the positions move down.
    struct Remover : public MidiManager::Listener
    {
        MidiManager* manager = nullptr;
        MidiManager::Listener* victim = nullptr;
        // Atomic because the test polls it while a delivery may be running on another thread.
        std::atomic<int> calls { 0 };

        void IncomingMidiMessage (MidiPlatform::Input*, const juce::MidiMessage&) override
        {
            ++calls;
            // Called from inside the fan-out, so the manager must allow its listeners to change
            // during a delivery without blocking itself.
            manager->RemoveListener (victim);
        }
    };

    const int input = platform->PlugInputDevice (audio);
    manager->AddMidiInputDevice (audio);

    Recorder victim;
    Remover remover;
    remover.manager = manager.get();
    remover.victim = &victim;
    // The order of the two calls sets up the case. The victim is at position 0 and the remover at
    // 1, so the remover runs first; once the victim is gone the remover is at 0, where a plain
    // count down would meet it again.
    manager->addListener (&victim);
    manager->addListener (&remover);

    platform->SendToHost (input, Sysex ({ 1 }));
    ASSERT_TRUE (RunUntil ([&]
                           { return remover.calls == 1; }));
    // The remover lives in this function and the manager in the fixture, so it has to be
    // unregistered before the function ends.
    manager->RemoveListener (&remover);
    EXPECT_EQ (victim.Count(), 0);
}

TEST_F (MidiManagerTest, AClosedInputDeliversNothingMore)
{
    const int input = platform->PlugInputDevice (audio);
    manager->AddMidiInputDevice (audio);
    Recorder recorder;
    manager->addListener (&recorder);

    platform->SendToHost (input, Sysex ({ 1 }));
    // The first message must have arrived before the input is closed; otherwise closing could cut
    // its delivery short and the final count would prove nothing.
    ASSERT_TRUE (RunUntil ([&]
                           { return recorder.Count() == 1; }));

    manager->RemoveMidiInputDevice (audio);
    // The result is the number of open inputs that took the message, so 0 means that it was not
    // even queued.
    EXPECT_EQ (platform->SendToHost (input, Sysex ({ 2 })), 0);
    // Gives a stray delivery time to show up, including one that needs the message thread, before
    // the count is checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (recorder.Count(), 1);
    manager->RemoveListener (&recorder);
}
