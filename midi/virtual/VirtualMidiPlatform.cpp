/*
 * Keeps a list of plugged devices and lists of open ports, and carries messages between the host
 * and the attached device models. A port holds a copy of its device's entry, so it can outlive
 * that entry, and each send looks the id up again to learn whether the device is still there.
 * Messages towards the host go into the delivery queues of the matching open inputs; sends from
 * the host are recorded first and then shown to the models. mLock guards the devices, ports,
 * settings and records, while mDeviceLock guards the attached models.
 */
#include "midi/virtual/VirtualMidiPlatform.h"

#include "midi/MidiDeliveryQueue.h"

// OpenInputDevice puts the input on the platform's list and the destructor takes it off. The
// caller owns the object; the list holds a bare pointer.
class VirtualMidiPlatform::VirtualInput : public MidiPlatform::Input
{
public:
    VirtualInput (VirtualMidiPlatform& platform, const PluggedDevice& device, InputCallback* callback)
        : mPlatform (platform),
          mDevice (device),
          mDelivery ("Virtual MIDI input " + device.name, *this, callback)
    {
    }

    ~VirtualInput() override
    {
        {
            // Leaving the list comes first: SendToHost pushes under this lock, so afterwards no
            // new message can reach the queue. The lock is released before Stop, so that a
            // delivery still running can take it in the meantime.
            const juce::ScopedLock sl (mPlatform.mLock);
            mPlatform.mOpenInputs.removeFirstMatchingValue (this);
        }

        Stop();
    }

    juce::String GetName() const override { return mDevice.name; }
    int GetDeviceId() const noexcept { return mDevice.id; }

    void Start() override { mDelivery.Start(); }
    void Stop() override { mDelivery.Stop(); }

    /** Kept while the input is stopped and delivered once it is started again. */
    void Push (const juce::MidiMessage& message) { mDelivery.Push (message); }

private:
    VirtualMidiPlatform& mPlatform;
    // A copy, since the platform's own entry goes when the device is unplugged. The name and id
    // here stay valid, and the id then simply finds nothing.
    const PluggedDevice mDevice;
    MidiDeliveryQueue mDelivery;
};

// Keeps no send state of its own: it passes itself to the platform, which looks up the hold-back
// counts by its name and the device's presence by its id.
class VirtualMidiPlatform::VirtualOutput : public MidiPlatform::Output
{
public:
    VirtualOutput (VirtualMidiPlatform& platform, const PluggedDevice& device)
        : mPlatform (platform),
          mDevice (device)
    {
    }

    ~VirtualOutput() override
    {
        const juce::ScopedLock sl (mPlatform.mLock);
        mPlatform.mOpenOutputs.removeFirstMatchingValue (this);
    }

    juce::String GetName() const override { return mDevice.name; }
    int GetDeviceId() const noexcept { return mDevice.id; }

    SendResult SendMessageNow (const juce::MidiMessage& message) override
    {
        return mPlatform.RecordSend (*this, message);
    }

    SendResult HasDrained() override { return mPlatform.CheckDrained (*this); }

private:
    VirtualMidiPlatform& mPlatform;
    const PluggedDevice mDevice;
};

VirtualMidiPlatform::VirtualMidiPlatform() = default;

// The ports' destructors lock and edit members of this object, so a port that outlived it would
// touch freed memory. The assertion checks this in debug builds only.
VirtualMidiPlatform::~VirtualMidiPlatform()
{
    // The ports point back here.
    jassert (mOpenInputs.isEmpty() && mOpenOutputs.isEmpty());
}

// Inputs and outputs draw ids from one counter and an id is not used again. A device plugged again
// under its old name is therefore a new one, and ports opened on the earlier one stay dead.
int VirtualMidiPlatform::PlugInputDevice (const juce::String& name)
{
    const juce::ScopedLock sl (mLock);
    mDevices.add ({ mNextDeviceId, name, true });
    return mNextDeviceId++;
}

int VirtualMidiPlatform::PlugOutputDevice (const juce::String& name)
{
    const juce::ScopedLock sl (mLock);
    mDevices.add ({ mNextDeviceId, name, false });
    return mNextDeviceId++;
}

void VirtualMidiPlatform::UnplugDevice (int deviceId)
{
    const juce::ScopedLock sl (mLock);

    // Runs backwards so that a removal shifts only entries already looked at. Open ports are left
    // alone; they find out at their next lookup of the id.
    for (int i = mDevices.size(); --i >= 0;)
        if (mDevices.getReference (i).id == deviceId)
            mDevices.remove (i);
}

void VirtualMidiPlatform::UnplugInputDevices (const juce::String& name)
{
    Unplug (name, true);
}

void VirtualMidiPlatform::UnplugOutputDevices (const juce::String& name)
{
    Unplug (name, false);
}

void VirtualMidiPlatform::Unplug (const juce::String& name, bool inputs)
{
    const juce::ScopedLock sl (mLock);

    for (int i = mDevices.size(); --i >= 0;)
        if (mDevices.getReference (i).isInput == inputs && mDevices.getReference (i).name == name)
            mDevices.remove (i);
}

// Consulted only when a port is opened, so ports of that name that are already open go on working.
void VirtualMidiPlatform::SetOpenFails (const juce::String& name, bool fails)
{
    const juce::ScopedLock sl (mLock);

    if (fails)
        mFailingNames.addIfNotAlreadyThere (name);
    else
        mFailingNames.removeString (name);
}

void VirtualMidiPlatform::SetOtherWriter (const juce::String& deviceName, const juce::String& programName, bool writing)
{
    const juce::ScopedLock sl (mLock);
    // The lookup gives a copy, empty for an unknown name, so the changed list has to be set back
    // below. An empty list left behind counts as no writer.
    auto writers = mOtherWriters[deviceName];

    if (writing)
        writers.addIfNotAlreadyThere (programName);
    else
        writers.removeString (programName);

    mOtherWriters.set (deviceName, writers);
}

// The count replaces what was left of an earlier one, and a negative one becomes 0. It belongs to
// the name, so all outputs of that name use it up together.
void VirtualMidiPlatform::HoldBackSends (const juce::String& name, int count)
{
    const juce::ScopedLock sl (mLock);
    mHeldBackSends.set (name, juce::jmax (0, count));
}

void VirtualMidiPlatform::HoldBackDrain (const juce::String& name, int count)
{
    const juce::ScopedLock sl (mLock);
    mHeldBackDrains.set (name, juce::jmax (0, count));
}

// Presence is asked first, so an unplugged device answers Failed and uses up none of the count.
// With a count of 2 the answers are NotYet, NotYet, Sent.
MidiPlatform::SendResult VirtualMidiPlatform::CheckDrained (VirtualOutput& output)
{
    const juce::ScopedLock sl (mLock);

    if (! IsPresent (output.GetDeviceId()))
        return SendResult::Failed;

    const auto heldBack = mHeldBackDrains[output.GetName()];

    if (heldBack <= 0)
        return SendResult::Sent;

    mHeldBackDrains.set (output.GetName(), heldBack - 1);
    return SendResult::NotYet;
}

int VirtualMidiPlatform::SendToHost (const juce::String& inputDeviceName, const juce::MidiMessage& message)
{
    // Held through the loop so that no input can be destroyed between being found and being pushed
    // to, as its destructor needs this lock to leave the list. IsPresent takes it again, which
    // works because a CriticalSection is reentrant.
    const juce::ScopedLock sl (mLock);
    int queued = 0;

    for (auto* input : mOpenInputs)
    {
        if (input->GetName() == inputDeviceName && IsPresent (input->GetDeviceId()))
        {
            input->Push (message);
            ++queued;
        }
    }

    return queued;
}

// An unknown or unplugged id gives 0, and so does an output's id, since no open input carries it.
// An input device opened twice gives 2.
int VirtualMidiPlatform::SendToHost (int deviceId, const juce::MidiMessage& message)
{
    const juce::ScopedLock sl (mLock);
    int queued = 0;

    if (IsPresent (deviceId))
    {
        for (auto* input : mOpenInputs)
        {
            if (input->GetDeviceId() == deviceId)
            {
                input->Push (message);
                ++queued;
            }
        }
    }

    return queued;
}

// The pointer is not owned: the device must be removed before it is destroyed. Adding it twice has
// no further effect.
void VirtualMidiPlatform::AddDevice (Device* device)
{
    const juce::ScopedLock sl (mDeviceLock);
    mAttachedDevices.addIfNotAlreadyThere (device);
}

void VirtualMidiPlatform::RemoveDevice (Device* device)
{
    // RecordSend holds this lock while it calls the models, so a removal from another thread waits
    // for those calls to end. A model can still remove itself from within MessageSent, as the lock
    // is reentrant.
    const juce::ScopedLock sl (mDeviceLock);
    mAttachedDevices.removeFirstMatchingValue (device);
}

std::vector<VirtualMidiPlatform::SentMessage> VirtualMidiPlatform::GetSentMessages() const
{
    // The copy is made under the lock, so the caller can walk it while further sends are recorded.
    const juce::ScopedLock sl (mLock);
    return mSentMessages;
}

void VirtualMidiPlatform::ClearSentMessages()
{
    const juce::ScopedLock sl (mLock);
    mSentMessages.clear();
}

int VirtualMidiPlatform::GetNumOpenInputs (const juce::String& name) const
{
    const juce::ScopedLock sl (mLock);
    int count = 0;

    for (auto* input : mOpenInputs)
        if (input->GetName() == name)
            ++count;

    return count;
}

int VirtualMidiPlatform::GetNumOpenOutputs (const juce::String& name) const
{
    const juce::ScopedLock sl (mLock);
    int count = 0;

    for (auto* output : mOpenOutputs)
        if (output->GetName() == name)
            ++count;

    return count;
}

// Opens with an index out of range, or an input opened with a null callback, are not counted: they
// return before the name is noted.
int VirtualMidiPlatform::GetNumOpenAttempts (const juce::String& name) const
{
    const juce::ScopedLock sl (mLock);
    int count = 0;

    for (auto& attempt : mOpenAttempts)
        if (attempt == name)
            ++count;

    return count;
}

juce::StringArray VirtualMidiPlatform::GetInputDeviceNames()
{
    juce::StringArray names;

    // The names keep the order of plugging, the same order OpenInputDevice indexes. An index found
    // here holds only until an input is plugged or unplugged.
    for (auto& device : DevicesOf (true))
        names.add (device.name);

    return names;
}

juce::StringArray VirtualMidiPlatform::GetOutputDeviceNames()
{
    juce::StringArray names;

    for (auto& device : DevicesOf (false))
        names.add (device.name);

    return names;
}

std::unique_ptr<MidiPlatform::Input> VirtualMidiPlatform::OpenInputDevice (int index, InputCallback* callback)
{
    // Held from reading the list to registering the input, so the index cannot shift in between.
    // It counts inputs only: with input A, output B and input C plugged in that order, index 1 is
    // C.
    const juce::ScopedLock sl (mLock);
    const auto devices = DevicesOf (true);

    if (! juce::isPositiveAndBelow (index, devices.size()) || callback == nullptr)
        return nullptr;

    const auto& device = devices.getReference (index);
    mOpenAttempts.add (device.name);

    if (mFailingNames.contains (device.name))
        return nullptr;

    auto input = std::make_unique<VirtualInput> (*this, device, callback);
    mOpenInputs.add (input.get());
    return input;
}

std::unique_ptr<MidiPlatform::Output> VirtualMidiPlatform::OpenOutputDevice (int index)
{
    const juce::ScopedLock sl (mLock);
    const auto devices = DevicesOf (false);

    if (! juce::isPositiveAndBelow (index, devices.size()))
        return nullptr;

    const auto& device = devices.getReference (index);
    // Noted before the two refusals below, so that a refused open counts as an attempt too.
    mOpenAttempts.add (device.name);

    if (mFailingNames.contains (device.name))
        return nullptr;

    // Writers are kept by name, so one writer blocks every output device of that name.
    if (mOtherWriters[device.name].size() > 0)
        return nullptr;

    auto output = std::make_unique<VirtualOutput> (*this, device);
    mOpenOutputs.add (output.get());
    return output;
}

juce::StringArray VirtualMidiPlatform::GetOtherWriters (int outputIndex)
{
    const juce::ScopedLock sl (mLock);
    const auto devices = DevicesOf (false);

    // A bad index gives an empty list, which the caller cannot tell from an output with no other
    // writer.
    if (! juce::isPositiveAndBelow (outputIndex, devices.size()))
        return {};

    return mOtherWriters[devices.getReference (outputIndex).name];
}

bool VirtualMidiPlatform::IsPresent (int deviceId) const
{
    const juce::ScopedLock sl (mLock);

    for (auto& device : mDevices)
        if (device.id == deviceId)
            return true;

    return false;
}

juce::Array<VirtualMidiPlatform::PluggedDevice> VirtualMidiPlatform::DevicesOf (bool inputs) const
{
    const juce::ScopedLock sl (mLock);
    juce::Array<PluggedDevice> devices;

    for (auto& device : mDevices)
        if (device.isInput == inputs)
            devices.add (device);

    return devices;
}

// Works in three steps under separate locks: use up a hold-back, record the send, tell the models.
// A held-back send returns before anything is recorded.
MidiPlatform::SendResult VirtualMidiPlatform::RecordSend (VirtualOutput& output, const juce::MidiMessage& message)
{
    {
        const juce::ScopedLock sl (mLock);
        const auto heldBack = mHeldBackSends[output.GetName()];

        // An absent device skips the hold-back, so its count stays and the send goes on to be
        // recorded as not taken and answered with Failed.
        if (heldBack > 0 && IsPresent (output.GetDeviceId()))
        {
            mHeldBackSends.set (output.GetName(), heldBack - 1);
            return SendResult::NotYet;
        }
    }

    SentMessage sent;
    sent.deviceName = output.GetName();
    sent.deviceId = output.GetDeviceId();
    sent.bytes.assign (message.getRawData(), message.getRawData() + message.getRawDataSize());
    sent.timeMs = juce::Time::getMillisecondCounterHiRes();

    {
        const juce::ScopedLock sl (mLock);
        // Asked again because the device may have been unplugged since the first block. This
        // answer settles the result: unplugging during the calls below does not turn Sent into
        // Failed.
        sent.taken = IsPresent (sent.deviceId);
        mSentMessages.push_back (sent);
    }

    if (sent.taken)
    {
        const juce::ScopedLock sl (mDeviceLock);
        // The loop walks a copy because a model may add or remove models from within its call. The
        // check against the live list skips one removed meanwhile; one added meanwhile is first
        // told of a later send. mLock has been released by now, since models take it through their
        // own calls while mDeviceLock is held, and the opposite order could deadlock.
        const auto devices = mAttachedDevices;

        for (auto* device : devices)
            if (mAttachedDevices.contains (device))
                device->MessageSent (sent);
    }

    return sent.taken ? SendResult::Sent : SendResult::Failed;
}
