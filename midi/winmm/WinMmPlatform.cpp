#include "midi/winmm/WinMmPlatform.h"

#include "midi/MidiDeliveryQueue.h"
#include "midi/MidiOutputCloser.h"
#include "midi/winmm/WinMmApi.h"
#include "midi/winmm/WinMmInputJoiner.h"
#include "midi/winmm/WinMmPortName.h"

#include <array>
#include <mutex>
#include <vector>

const char* const WinMmPlatform::smUnnamedProgram = "a program Windows does not name";

namespace
{
double NowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

template <typename Caps>
juce::String NameFrom (Caps& caps)
{
    caps.szPname[MAXPNAMELEN - 1] = 0;
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (caps.szPname)));
}

/** The name Windows gives a port, by identifier or (cast) by handle; empty when there is none. */
juce::String GetWindowsName (bool input, UINT_PTR idOrHandle)
{
    if (input)
    {
        MIDIINCAPSW caps {};
        return midiInGetDevCapsW (idOrHandle, &caps, sizeof (caps)) == MMSYSERR_NOERROR ? NameFrom (caps) : juce::String();
    }

    MIDIOUTCAPSW caps {};
    return midiOutGetDevCapsW (idOrHandle, &caps, sizeof (caps)) == MMSYSERR_NOERROR ? NameFrom (caps) : juce::String();
}

juce::StringArray ListNames (bool input)
{
    juce::StringArray names;
    const auto count = input ? midiInGetNumDevs() : midiOutGetNumDevs();

    for (UINT i = 0; i < count; ++i)
        names.add (WinMmPortName::Map (GetWindowsName (input, i), input));

    return names;
}

/** Opens the port of that name, listed at id a moment ago. Identifiers shift as devices come and
    go, also between that look and the open: the opened handle is asked its name, and a port of
    another name is closed again and the name looked up afresh, a few times at most. */
template <typename Handle, typename Open, typename Close>
MMRESULT OpenPortNamed (bool input, const juce::String& name, UINT id, Handle& handle, Open&& open, Close&& close)
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        if (const auto result = open (id); result != MMSYSERR_NOERROR)
        {
            handle = nullptr;
            return result;
        }

        if (WinMmPortName::Map (GetWindowsName (input, reinterpret_cast<UINT_PTR> (handle)), input) == name)
            return MMSYSERR_NOERROR;

        close();
        handle = nullptr;

        const auto found = ListNames (input).indexOf (name);

        if (found < 0)
            return MMSYSERR_BADDEVICEID;

        id = (UINT) found;
    }

    return MMSYSERR_BADDEVICEID;
}
} // namespace

//==============================================================================
/** The names of the outputs of ours that are open or closing: a port WinMM calls allocated is
    then held by us, not by another program. */
struct WinMmPlatform::OpenOutputs
{
    juce::CriticalSection lock;
    juce::StringArray names;
};

//==============================================================================
/** One open output: its handle, its headers and the thread that hands them to the driver. Shared
    by the output and its close, so that it lives until WinMM has given every header back. */
class WinMmPlatform::OutputPort : private juce::Thread
{
public:
    OutputPort (const juce::String& name, double stallBoundMs)
        : juce::Thread ("WinMM output " + name),
          mRing (WinMmHeaderRing::smNumHeaders, stallBoundMs),
          mCloseBoundMs (stallBoundMs)
    {
        for (auto& header : mHeaders)
            header = {};
    }

    // Reached only once the thread has ended, or never started: a port whose close gave up is kept.
    ~OutputPort() override { stopThread (-1); }

    MMRESULT Open (UINT id, const juce::String& name)
    {
        const auto open = [this] (UINT idNow)
        { return midiOutOpen (&mHandle, idNow, reinterpret_cast<DWORD_PTR> (&DriverCallback), reinterpret_cast<DWORD_PTR> (this), CALLBACK_FUNCTION); };
        const auto close = [this]
        { midiOutClose (mHandle); };
        const auto result = OpenPortNamed (false, name, id, mHandle, open, close);

        if (result == MMSYSERR_NOERROR)
            startThread();

        return result;
    }

    SendResult Send (const juce::uint8* data, size_t size)
    {
        if (! IsPresent())
            return Fail();

        {
            const juce::ScopedLock sl (mLock);
            mRing.CheckStalls (NowMs());

            if (const auto room = mRing.GetRoom(); room != SendResult::Sent)
                return room;

            // The piece in hand waits for a busy driver: the next one waits behind it.
            if (mDriverBusy)
                return SendResult::NotYet;

            const auto index = mRing.Take (NowMs());
            auto& buffer = mBuffers[(size_t) index];
            buffer.assign (data, data + size);

            auto& header = mHeaders[(size_t) index];
            header = {};
            header.lpData = buffer.data();
            header.dwBufferLength = (DWORD) size;
            header.dwUser = (DWORD_PTR) index;
        }

        notify();
        return SendResult::Sent;
    }

    SendResult HasDrained()
    {
        if (! IsPresent())
            return Fail();

        const juce::ScopedLock sl (mLock);
        mRing.CheckStalls (NowMs());
        return mRing.GetDrained();
    }

    /** Whether the driver holds no header of ours and has not failed. */
    bool IsIdle()
    {
        const juce::ScopedLock sl (mLock);
        return mRing.GetDrained() == SendResult::Sent;
    }

    /** Off the message thread, unless idle. Only a port the driver still holds a header of is
        reset (the reset turns every note off, bytes that are not ours), also while the thread is
        in a call the driver keeps, which the reset ends. Each header is unprepared once the
        driver has given it back, then the port is closed; both are tried again while WinMM says
        buffers are still out. False when the stall bound passed first: the driver may still
        write to this port's headers, so it must never be freed. */
    bool Close()
    {
        const auto deadline = NowMs() + mCloseBoundMs;
        bool reset = false, callAtReset = false;

        {
            const juce::ScopedLock sl (mLock);
            mClosing = true;
            callAtReset = mRing.IsCallWithDriver();
            reset = mRing.GetNumWithDriver() > 0;
        }

        signalThreadShouldExit();
        notify();

        if (mHandle == nullptr)
            return true;

        if (reset)
            midiOutReset (mHandle);

        if (! WaitUntil (deadline, [this]
                         { return ! isThreadRunning(); }))
            return false;

        // A call on its way into the driver as the reset came may have missed it.
        if (callAtReset && GetNumWithDriver() > 0)
            midiOutReset (mHandle);

        if (! WaitUntil (deadline, [this]
                         { return GetNumWithDriver() == 0; }))
            return false;

        for (auto& header : mHeaders)
            if ((header.dwFlags & MHDR_PREPARED) != 0)
                if (! WaitUntil (deadline, [&]
                                 { return midiOutUnprepareHeader (mHandle, &header, sizeof (header)) != MIDIERR_STILLPLAYING; }))
                    return false;

        if (! WaitUntil (deadline, [this]
                         { return midiOutClose (mHandle) != MIDIERR_STILLPLAYING; }))
            return false;

        mHandle = nullptr;
        return true;
    }

private:
    // A device that has gone answers no caps for its handle.
    bool IsPresent() const
    {
        MIDIOUTCAPSW caps {};
        return midiOutGetDevCapsW (reinterpret_cast<UINT_PTR> (mHandle), &caps, sizeof (caps)) == MMSYSERR_NOERROR;
    }

    int GetNumWithDriver()
    {
        const juce::ScopedLock sl (mLock);
        return mRing.GetNumWithDriver();
    }

    /** Polls done until it holds or the deadline passes; whether it held. */
    template <typename Done>
    static bool WaitUntil (double deadlineMs, Done&& done)
    {
        for (;;)
        {
            if (done())
                return true;

            if (NowMs() >= deadlineMs)
                return false;

            juce::Thread::sleep (2);
        }
    }

    SendResult Fail()
    {
        const juce::ScopedLock sl (mLock);
        mRing.FailAll();
        return SendResult::Failed;
    }

    // On a thread of the driver's: only marks the header, as WinMM allows no other call here.
    static void CALLBACK DriverCallback (HMIDIOUT, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR)
    {
        if (message != MOM_DONE)
            return;

        auto& port = *reinterpret_cast<OutputPort*> (instance);

        // Woken under the lock: once the last header is back the close may free the port.
        const juce::ScopedLock sl (port.mLock);
        port.mRing.MarkDone ((int) reinterpret_cast<const MIDIHDR*> (param1)->dwUser);
        port.notify();
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            int next = -1;
            std::vector<int> done;

            {
                const juce::ScopedLock sl (mLock);
                done = mRing.GetDone();
                next = mRing.GetNextToHand();
            }

            for (auto index : done)
                Unprepare (index);

            if (next < 0)
            {
                wait (50);
                continue;
            }

            auto& header = mHeaders[(size_t) next];
            auto result = (header.dwFlags & MHDR_PREPARED) != 0 ? MMSYSERR_NOERROR : midiOutPrepareHeader (mHandle, &header, sizeof (header));

            if (result == MMSYSERR_NOERROR)
            {
                // Nothing goes to the driver once the close has begun: its reset is to find
                // whatever the driver holds.
                {
                    const juce::ScopedLock sl (mLock);

                    if (mClosing)
                        break;

                    mRing.MarkInCall (next);
                }

                // Windows 11's layer keeps this call until the bytes are out.
                result = midiOutLongMsg (mHandle, &header, sizeof (header));
            }

            {
                const juce::ScopedLock sl (mLock);
                mRing.MarkInCall (-1);
                mDriverBusy = result == MIDIERR_NOTREADY;

                if (result == MMSYSERR_NOERROR)
                    mRing.MarkHanded (next);
                else if (result != MIDIERR_NOTREADY)
                    mRing.MarkFailed (next);
            }

            // Busy with other data: the same header again in a moment.
            if (result == MIDIERR_NOTREADY)
                wait (1);
        }
    }

    void Unprepare (int index)
    {
        auto& header = mHeaders[(size_t) index];

        if ((header.dwFlags & MHDR_PREPARED) != 0 && midiOutUnprepareHeader (mHandle, &header, sizeof (header)) != MMSYSERR_NOERROR)
            return;

        const juce::ScopedLock sl (mLock);
        mRing.MarkFree (index);
    }

    HMIDIOUT mHandle = nullptr;
    juce::CriticalSection mLock;
    WinMmHeaderRing mRing;
    const double mCloseBoundMs;
    bool mDriverBusy = false;
    bool mClosing = false;
    std::array<MIDIHDR, WinMmHeaderRing::smNumHeaders> mHeaders;
    std::array<std::vector<char>, WinMmHeaderRing::smNumHeaders> mBuffers;

    JUCE_DECLARE_NON_COPYABLE (OutputPort)
};

//==============================================================================
class WinMmPlatform::WinMmOutput : public MidiPlatform::Output
{
public:
    WinMmOutput (const juce::String& name, std::shared_ptr<OutputPort> port, std::shared_ptr<MidiOutputCloser> closer, std::shared_ptr<OpenOutputs> open)
        : mName (name),
          mPort (std::move (port)),
          mCloser (std::move (closer)),
          mOpen (std::move (open))
    {
    }

    ~WinMmOutput() override
    {
        // With every header back, nothing waits for the driver: closed here, so that the port
        // can be opened again at once. Else on the close thread.
        const bool idle = mPort->IsIdle();
        auto close = [port = std::move (mPort), open = mOpen, name = mName]
        {
            if (! port->Close())
                KeepForever (port);

            const juce::ScopedLock sl (open->lock);
            open->names.removeString (name);
        };

        mCloser->CloseNowOrLater (mName, ! idle, std::move (close));
    }

    juce::String GetName() const override { return mName; }

    SendResult SendMessageNow (const juce::MidiMessage& message) override
    {
        return mPort->Send (message.getRawData(), (size_t) message.getRawDataSize());
    }

    SendResult HasDrained() override { return mPort->HasDrained(); }

private:
    /** A port whose close gave up: the driver may still write to its headers, or be in a call of
        its thread, at any time until the process ends. Given up, so that the device can be
        opened again once it is back; its memory is kept, never freed. */
    static void KeepForever (std::shared_ptr<OutputPort> port)
    {
        struct Kept
        {
            std::mutex lock;
            std::vector<std::shared_ptr<OutputPort>> ports;
        };

        static auto* const kept = new Kept();
        const std::lock_guard<std::mutex> lock (kept->lock);
        kept->ports.push_back (std::move (port));
    }

    const juce::String mName;
    std::shared_ptr<OutputPort> mPort;
    std::shared_ptr<MidiOutputCloser> mCloser;
    std::shared_ptr<OpenOutputs> mOpen;

    JUCE_DECLARE_NON_COPYABLE (WinMmOutput)
};

//==============================================================================
class WinMmPlatform::WinMmInput : public MidiPlatform::Input, private juce::Thread
{
public:
    WinMmInput (const juce::String& name, InputCallback* callback)
        : juce::Thread ("WinMM input buffers " + name),
          mName (name),
          mDelivery ("WinMM input " + name, *this, callback)
    {
        for (auto& header : mHeaders)
            header = {};
    }

    ~WinMmInput() override
    {
        {
            const juce::ScopedLock sl (mReadLock);
            mClosing = true;
        }

        // No buffer goes back to WinMM from now; the reset hands back every one it holds, which the
        // callback lets go undelivered.
        stopThread (-1);

        if (mHandle != nullptr)
        {
            midiInReset (mHandle);

            for (auto& header : mHeaders)
                if ((header.dwFlags & MHDR_PREPARED) != 0)
                    midiInUnprepareHeader (mHandle, &header, sizeof (header));

            midiInClose (mHandle);
        }

        mDelivery.Stop();
    }

    bool Open (UINT id)
    {
        const auto open = [this] (UINT idNow)
        { return midiInOpen (&mHandle, idNow, reinterpret_cast<DWORD_PTR> (&DriverCallback), reinterpret_cast<DWORD_PTR> (this), CALLBACK_FUNCTION); };
        const auto close = [this]
        { midiInClose (mHandle); };

        if (OpenPortNamed (true, mName, id, mHandle, open, close) != MMSYSERR_NOERROR)
            return false;

        for (size_t i = 0; i < mHeaders.size(); ++i)
        {
            mBuffers[i].resize ((size_t) smInputBufferBytes);
            mHeaders[i].lpData = mBuffers[i].data();
            mHeaders[i].dwBufferLength = (DWORD) smInputBufferBytes;

            if (midiInPrepareHeader (mHandle, &mHeaders[i], sizeof (MIDIHDR)) != MMSYSERR_NOERROR
                || midiInAddBuffer (mHandle, &mHeaders[i], sizeof (MIDIHDR)) != MMSYSERR_NOERROR)
                return false;
        }

        startThread();
        return true;
    }

    juce::String GetName() const override { return mName; }

    // Started from the first start on, so that what arrives while delivery is stopped for a
    // moment is kept and delivered once it starts again.
    void Start() override
    {
        mDelivery.Start();

        if (! mStarted)
            mStarted = midiInStart (mHandle) == MMSYSERR_NOERROR;
    }

    void Stop() override { mDelivery.Stop(); }

private:
    // On a thread of the driver's: joins and queues; the buffer goes back on our own thread.
    static void CALLBACK DriverCallback (HMIDIIN, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR)
    {
        auto& input = *reinterpret_cast<WinMmInput*> (instance);
        auto* header = reinterpret_cast<MIDIHDR*> (param1);

        {
            const juce::ScopedLock sl (input.mReadLock);

            if (input.mClosing)
                return;

            const auto now = NowMs() * 0.001;

            if (message == MIM_DATA)
                input.mJoiner.AddShortMessage ((juce::uint32) param1, now, input.mMessages);
            else if (message == MIM_LONGDATA && header != nullptr)
                input.mJoiner.AddLongData (reinterpret_cast<const juce::uint8*> (header->lpData), (size_t) header->dwBytesRecorded, now, input.mMessages);
            else if (message == MIM_LONGERROR)
            {
                // The buffer holds the SysEx as far as it came: handed on so, not dropped.
                if (header != nullptr)
                    input.mJoiner.AddLongData (reinterpret_cast<const juce::uint8*> (header->lpData), (size_t) header->dwBytesRecorded, now, input.mMessages);

                input.mJoiner.Interrupt (now, input.mMessages);
            }
            else
                return;

            for (const auto& m : input.mMessages)
                input.mDelivery.Push (m);

            input.mMessages.clearQuick();

            if ((message == MIM_LONGDATA || message == MIM_LONGERROR) && header != nullptr)
                input.mToGiveBack.add (header);
        }

        input.notify();
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            juce::Array<MIDIHDR*> headers;

            {
                const juce::ScopedLock sl (mReadLock);
                headers.swapWith (mToGiveBack);
            }

            for (auto* header : headers)
                midiInAddBuffer (mHandle, header, sizeof (MIDIHDR));

            if (headers.isEmpty())
                wait (100);
        }
    }

    const juce::String mName;
    MidiDeliveryQueue mDelivery;
    HMIDIIN mHandle = nullptr;
    bool mStarted = false;
    std::array<MIDIHDR, smNumInputBuffers> mHeaders;
    std::array<std::vector<char>, smNumInputBuffers> mBuffers;

    // Held while the driver's thread reads.
    juce::CriticalSection mReadLock;
    bool mClosing = false;
    WinMmInputJoiner mJoiner;
    juce::Array<juce::MidiMessage> mMessages;
    juce::Array<MIDIHDR*> mToGiveBack;

    JUCE_DECLARE_NON_COPYABLE (WinMmInput)
};

//==============================================================================
WinMmPlatform::WinMmPlatform (double stallBoundMs)
    : mCloser (std::make_shared<MidiOutputCloser>()),
      mOpenOutputs (std::make_shared<OpenOutputs>()),
      mStallBoundMs (stallBoundMs)
{
}

WinMmPlatform::~WinMmPlatform() = default;

juce::StringArray WinMmPlatform::GetInputDeviceNames()
{
    return ListNames (true);
}

juce::StringArray WinMmPlatform::GetOutputDeviceNames()
{
    return ListNames (false);
}

std::unique_ptr<MidiPlatform::Input> WinMmPlatform::OpenInputDevice (int index, InputCallback* callback)
{
    if (callback == nullptr || ! juce::isPositiveAndBelow (index, (int) midiInGetNumDevs()))
        return nullptr;

    auto input = std::make_unique<WinMmInput> (WinMmPortName::Map (GetWindowsName (true, (UINT) index), true), callback);
    return input->Open ((UINT) index) ? std::move (input) : nullptr;
}

std::unique_ptr<MidiPlatform::Output> WinMmPlatform::OpenOutputDevice (int index)
{
    if (! juce::isPositiveAndBelow (index, (int) midiOutGetNumDevs()))
        return nullptr;

    const auto name = WinMmPortName::Map (GetWindowsName (false, (UINT) index), false);

    // Bytes of a new output must not go between those of one still closing.
    if (mCloser->IsClosing (name))
        return nullptr;

    auto port = std::make_shared<OutputPort> (name, mStallBoundMs);

    if (port->Open ((UINT) index, name) != MMSYSERR_NOERROR)
        return nullptr;

    {
        const juce::ScopedLock sl (mOpenOutputs->lock);
        mOpenOutputs->names.add (name);
    }

    return std::make_unique<WinMmOutput> (name, std::move (port), mCloser, mOpenOutputs);
}

juce::StringArray WinMmPlatform::GetOtherWriters (int outputIndex)
{
    if (! juce::isPositiveAndBelow (outputIndex, (int) midiOutGetNumDevs()))
        return {};

    const auto name = WinMmPortName::Map (GetWindowsName (false, (UINT) outputIndex), false);

    {
        const juce::ScopedLock sl (mOpenOutputs->lock);

        if (mOpenOutputs->names.contains (name))
            return {};
    }

    // WinMM tells only that a port is taken, not by whom: a look with no callback, closed at once.
    HMIDIOUT handle = nullptr;
    const auto result = midiOutOpen (&handle, (UINT) outputIndex, 0, 0, CALLBACK_NULL);

    if (result == MMSYSERR_NOERROR)
        midiOutClose (handle);

    return result == MMSYSERR_ALLOCATED ? juce::StringArray (smUnnamedProgram) : juce::StringArray();
}

bool WinMmPlatform::IsClosingOutputs()
{
    return mCloser->IsClosingAny();
}
