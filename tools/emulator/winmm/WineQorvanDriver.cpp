#include "WineQorvanDriver.h"

#include "tools/emulator/CaptureFiles.h"
#include "tools/emulator/EmulatorReport.h"

#include <cstddef>
#include <cstring>

// WinMM's own, which MinGW-w64's headers leave undeclared: how a driver calls its client back.
extern "C" BOOL WINAPI DriverCallback (DWORD_PTR callback, DWORD flags, HDRVR device, DWORD message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);

namespace
{
// As Windows' USB audio driver names the device's ports, in the cable order.
const WCHAR* const outputNames[] = { L"Qorvan mkII", L"MIDIOUT2 (Qorvan mkII)", L"MIDIOUT3 (Qorvan mkII)" };
const WCHAR* const inputNames[] = { L"Qorvan mkII", L"MIDIIN2 (Qorvan mkII)", L"MIDIIN3 (Qorvan mkII)" };

const juce::uint8 identityRequest[] = { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 };

// The driver's pace, as the rehearsal's stand-in has it: a buffer takes a millisecond on the bus;
// the busy driver refuses for 20 ms after every 16 buffers; the held call holds a minute.
constexpr int takeMs = 1;
constexpr int busyEvery = 16;
constexpr double busyForMs = 20.0;
constexpr int heldCallMs = 60000;

// A port's records are written once nothing has happened on it for that long.
constexpr double quietMs = 300.0;

double NowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

int ShortMessageSize (juce::uint8 status)
{
    if (status >= 0xf8 || status == 0xf6)
        return 1;

    if (status == 0xf1 || status == 0xf3 || (status & 0xf0) == 0xc0 || (status & 0xf0) == 0xd0)
        return 2;

    return status >= 0x80 && status != 0xf0 && status != 0xf7 ? 3 : 0;
}

juce::String Hex (const juce::uint8* data, int size)
{
    return juce::String::toHexString (data, size, 1);
}

juce::String StemOf (int port)
{
    return EmulatedQorvan::GetPortName ((EmulatedQorvan::Processor) port).fromLastOccurrenceOf (" ", false, false);
}

bool IsValid (const MIDIHDR* header, DWORD_PTR size)
{
    return header != nullptr && size >= offsetof (MIDIHDR, dwOffset) && header->lpData != nullptr;
}
} // namespace

//==============================================================================
/** A thread of the driver's that does one thing every few milliseconds until the driver goes:
    the queued and busy modes' taking of buffers (one a millisecond, each marked done), and the
    writing of the records once the ports have been quiet for a moment. */
class WineQorvanDriver::PeriodicThread : public juce::Thread
{
public:
    PeriodicThread (const juce::String& name, int intervalMs, int stopMs, std::function<void()> action)
        : juce::Thread (name), mIntervalMs (intervalMs), mStopMs (stopMs), mAction (std::move (action))
    {
        startThread();
    }

    ~PeriodicThread() override
    {
        stopThread (mStopMs);
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            wait (mIntervalMs);
            mAction();
        }
    }

private:
    const int mIntervalMs;
    const int mStopMs;
    const std::function<void()> mAction;
};

//==============================================================================
WineQorvanDriver* WineQorvanDriver::Get()
{
    static WineQorvanDriver* const driver = []() -> WineQorvanDriver*
    {
        auto path = juce::SystemStats::getEnvironmentVariable ("QV2_WINE_DEVICE", {});

        if (path.isEmpty())
            return nullptr;

        // A Unix path: Wine has the root on drive Z:.
        if (path.startsWithChar ('/'))
            path = "Z:" + path;

        // Never deleted: its threads end with the process, which Windows does without asking them.
        return new WineQorvanDriver (juce::File (path), juce::SystemStats::getEnvironmentVariable ("QV2_WINE_DEVICE_MODE", "synchronous"));
    }();

    return driver;
}

WineQorvanDriver::WineQorvanDriver (const juce::File& folder, const juce::String& mode)
    : mFolder (folder)
{
    mFolder.createDirectory();
    mStartMs = NowMs();

    const auto name = mode.upToFirstOccurrenceOf (":", false, false);

    if (name == "synchronous")
        mMode = Mode::Synchronous;
    else if (name == "queued")
        mMode = Mode::Queued;
    else if (name == "busy")
        mMode = Mode::Busy;
    else if (name == "stalled")
        mMode = Mode::Stalled;
    else if (name == "stalled-call")
        mMode = Mode::StalledCall;
    else if (name == "held")
        mMode = Mode::Held;
    else if (name == "unplugged" && mode.fromFirstOccurrenceOf (":", false, false).getIntValue() > 0)
    {
        mMode = Mode::Unplugged;
        mUnplugAfter = mode.fromFirstOccurrenceOf (":", false, false).getIntValue();
    }
    else
        mModeKnown = false;

    // A mode the driver does not know leaves it unplugged, and says so in every port's calls.
    for (int i = 0; i < EmulatedQorvan::smNumProcessors; ++i)
        Note (i, "mode " + mode + (mModeKnown ? "" : " unknown"));

    mGone = ! mModeKnown;
    mDevice.SetTransport (this);

    if (mMode == Mode::Queued || mMode == Mode::Busy)
        mQueueThread = std::make_unique<PeriodicThread> ("Wine driver queue", takeMs, 2000, [this]
                                                         { TakeFromQueue(); });

    mRecordThread = std::make_unique<PeriodicThread> ("Wine driver records", 100, 5000, [this]
                                                      { WriteRecords(); });
}

//==============================================================================
void WineQorvanDriver::Notify (const Client& client, UINT message, DWORD_PTR param1, DWORD_PTR param2)
{
    DriverCallback (client.callback, HIWORD (client.flags & CALLBACK_TYPEMASK), client.handle, message, client.instance, param1, param2);
}

void WineQorvanDriver::Note (int port, const juce::String& call)
{
    auto& record = mRecords[(size_t) port];
    const auto now = NowMs();
    record.calls.add (juce::String ((now - mStartMs) / 1000.0, 3) + " " + call);
    record.changed = true;
    record.changedAtMs = now;
}

bool WineQorvanDriver::IsPresent()
{
    if (mGone)
        return false;

    if (! mPlugged)
        mPlugged = ! mFolder.getChildFile ("away").exists();

    return mPlugged;
}

void WineQorvanDriver::Deliver (int port, const juce::uint8* data, int size)
{
    mDevice.ReceiveBytes ((EmulatedQorvan::Processor) port, data, size);
}

//==============================================================================
DWORD WineQorvanDriver::OutputMessage (UINT id, UINT message, DWORD_PTR user, DWORD_PTR param1, DWORD_PTR param2)
{
    if (message == MODM_GETNUMDEVS)
        return EmulatedQorvan::smNumProcessors;

    if (message == DRVM_INIT || message == DRVM_EXIT || message == DRVM_ENABLE || message == DRVM_DISABLE)
        return MMSYSERR_NOERROR;

    if (id >= (UINT) EmulatedQorvan::smNumProcessors)
        return MMSYSERR_BADDEVICEID;

    const auto port = (int) id;

    if (message == MODM_LONGDATA)
        return LongData (port, reinterpret_cast<MIDIHDR*> (param1));

    if (message == MODM_DATA)
        return ShortData (port, (DWORD) param1);

    if (message == MODM_RESET)
        return Reset (port);

    std::unique_lock<std::mutex> lock (mLock);
    auto& output = mOutputs[(size_t) port];

    switch (message)
    {
        case MODM_GETDEVCAPS:
        {
            // By handle (user names the open port) or by identifier: a device gone answers neither.
            if (! IsPresent())
                return MMSYSERR_NODRIVER;

            MIDIOUTCAPSW caps {};
            caps.wMid = MM_UNMAPPED;
            caps.wPid = MM_PID_UNMAPPED;
            caps.vDriverVersion = 0x0100;
            lstrcpynW (caps.szPname, outputNames[port], MAXPNAMELEN);
            caps.wTechnology = MOD_MIDIPORT;
            caps.wChannelMask = 0xffff;
            std::memcpy (reinterpret_cast<void*> (param1), &caps, juce::jmin ((size_t) param2, sizeof (caps)));
            return MMSYSERR_NOERROR;
        }

        case MODM_OPEN:
        {
            const auto* description = reinterpret_cast<const MIDIOPENDESC*> (param1);
            DWORD result = MMSYSERR_NOERROR;

            if (! IsPresent())
                result = mGone ? MMSYSERR_NODRIVER : MMSYSERR_BADDEVICEID;
            else if (mMode == Mode::Held || output.client.open)
                result = MMSYSERR_ALLOCATED;

            Note (port, "open " + juce::String (result));

            if (result != MMSYSERR_NOERROR)
                return result;

            output.client = Client::Open (*description, (DWORD) param2);
            *reinterpret_cast<DWORD_PTR*> (user) = (DWORD_PTR) port + 1;
            const auto client = output.client;
            lock.unlock();
            Notify (client, MOM_OPEN, 0, 0);
            return MMSYSERR_NOERROR;
        }

        case MODM_CLOSE:
        {
            DWORD result = MMSYSERR_NOERROR;

            if (mGone)
                result = MMSYSERR_NODRIVER;
            else if (! output.queued.empty())
                result = MIDIERR_STILLPLAYING;

            Note (port, "close " + juce::String (result));

            if (result != MMSYSERR_NOERROR)
                return result;

            const auto client = output.client;
            output.client = {};
            lock.unlock();
            Notify (client, MOM_CLOSE, 0, 0);
            WriteCapture (port);
            return MMSYSERR_NOERROR;
        }

        case MODM_PREPARE:
        case MODM_UNPREPARE:
        {
            auto* header = reinterpret_cast<MIDIHDR*> (param1);
            const auto prepare = message == MODM_PREPARE;
            DWORD result = MMSYSERR_NOERROR;

            if (mGone)
                result = MMSYSERR_NODRIVER;
            else if (! IsValid (header, param2))
                result = MMSYSERR_INVALPARAM;
            else if (! prepare && (header->dwFlags & MHDR_INQUEUE) != 0)
                result = MIDIERR_STILLPLAYING;
            else if (prepare)
                header->dwFlags = (header->dwFlags | MHDR_PREPARED) & ~(DWORD) (MHDR_DONE | MHDR_INQUEUE);
            else
                header->dwFlags &= ~(DWORD) MHDR_PREPARED;

            Note (port, juce::String (prepare ? "prepare " : "unprepare ") + juce::String (header != nullptr ? (int) header->dwBufferLength : 0) + " " + juce::String (result));
            return result;
        }

        default:
            return MMSYSERR_NOTSUPPORTED;
    }
}

DWORD WineQorvanDriver::LongData (int port, MIDIHDR* header)
{
    std::unique_lock<std::mutex> lock (mLock);
    auto& output = mOutputs[(size_t) port];
    const auto size = header != nullptr ? (int) header->dwBufferLength : 0;
    DWORD result = MMSYSERR_NOERROR;

    if (mGone)
        result = MMSYSERR_NODRIVER;
    else if (header == nullptr || header->lpData == nullptr || (header->dwFlags & MHDR_PREPARED) == 0)
        result = MIDIERR_UNPREPARED;
    else if ((header->dwFlags & MHDR_INQUEUE) != 0)
        result = MIDIERR_STILLPLAYING;
    else if (mMode == Mode::Busy && NowMs() < mBusyUntilMs)
        result = MIDIERR_NOTREADY;

    if (result != MMSYSERR_NOERROR)
    {
        Note (port, "long " + juce::String (size) + " " + juce::String (result));
        return result;
    }

    const auto* data = reinterpret_cast<const juce::uint8*> (header->lpData);
    const auto isPiece = ! (size == (int) sizeof (identityRequest) && std::memcmp (data, identityRequest, sizeof (identityRequest)) == 0);
    auto& record = mRecords[(size_t) port];
    record.bytes.insert (record.bytes.end(), data, data + size);
    record.sends.push_back ((size_t) size);

    const auto holds = mMode == Mode::StalledCall && isPiece && ! std::exchange (mStallTaken, true);
    Note (port, "long " + juce::String (size) + (holds ? " held" : " 0"));

    header->dwFlags = (header->dwFlags & ~(DWORD) MHDR_DONE) | MHDR_INQUEUE;

    if (mMode == Mode::Queued || mMode == Mode::Busy || (mMode == Mode::Stalled && isPiece))
    {
        // Taken now, done later on the driver's thread (never, when stalled).
        output.queued.push_back (header);

        if (mMode == Mode::Busy && ++mTakenSinceBusy >= busyEvery)
        {
            mTakenSinceBusy = 0;
            mBusyUntilMs = NowMs() + busyForMs;
        }

        return MMSYSERR_NOERROR;
    }

    const auto client = output.client;

    if (mMode == Mode::Unplugged && isPiece && port == EmulatedQorvan::Audio && ++mUpdatePiecesOnAudio >= mUnplugAfter)
    {
        // This one is taken; then the whole device is gone.
        mGone = true;

        for (int i = 0; i < EmulatedQorvan::smNumProcessors; ++i)
            Note (i, "unplugged");
    }

    lock.unlock();

    if (holds)
        juce::Thread::sleep (heldCallMs);

    Deliver (port, data, size);
    header->dwFlags = (header->dwFlags & ~(DWORD) MHDR_INQUEUE) | MHDR_DONE;
    Notify (client, MOM_DONE, reinterpret_cast<DWORD_PTR> (header), 0);
    return MMSYSERR_NOERROR;
}

DWORD WineQorvanDriver::ShortData (int port, DWORD message)
{
    const juce::uint8 bytes[] = { (juce::uint8) (message & 0xff), (juce::uint8) ((message >> 8) & 0xff), (juce::uint8) ((message >> 16) & 0xff) };
    const auto size = ShortMessageSize (bytes[0]);

    {
        const std::lock_guard<std::mutex> lock (mLock);
        const DWORD result = mGone ? MMSYSERR_NODRIVER : (size == 0 ? MMSYSERR_INVALPARAM : MMSYSERR_NOERROR);
        Note (port, "short " + Hex (bytes, juce::jmax (size, 1)) + " " + juce::String (result));

        if (result != MMSYSERR_NOERROR)
            return result;
    }

    Deliver (port, bytes, size);
    return MMSYSERR_NOERROR;
}

DWORD WineQorvanDriver::Reset (int port)
{
    std::deque<MIDIHDR*> givenBack;
    Client client;

    {
        const std::lock_guard<std::mutex> lock (mLock);
        auto& output = mOutputs[(size_t) port];
        const DWORD result = mGone ? MMSYSERR_NODRIVER : MMSYSERR_NOERROR;
        Note (port, "reset " + juce::String (result) + " " + juce::String ((int) output.queued.size()));

        if (result != MMSYSERR_NOERROR)
            return result;

        givenBack.swap (output.queued);
        client = output.client;
    }

    // Every buffer still queued comes back done, none of it sent.
    for (auto* header : givenBack)
    {
        header->dwFlags = (header->dwFlags & ~(DWORD) MHDR_INQUEUE) | MHDR_DONE;
        Notify (client, MOM_DONE, reinterpret_cast<DWORD_PTR> (header), 0);
    }

    return MMSYSERR_NOERROR;
}

void WineQorvanDriver::TakeFromQueue()
{
    // The oldest buffer of all ports: the ports take turns, one buffer each.
    for (int turn = 0; turn < EmulatedQorvan::smNumProcessors; ++turn)
    {
        MIDIHDR* header = nullptr;
        Client client;
        int port = 0;

        {
            const std::lock_guard<std::mutex> lock (mLock);
            port = (mNextQueuePort + turn) % EmulatedQorvan::smNumProcessors;
            auto& output = mOutputs[(size_t) port];

            if (mGone || output.queued.empty())
                continue;

            header = output.queued.front();
            output.queued.pop_front();
            client = output.client;
        }

        Deliver (port, reinterpret_cast<const juce::uint8*> (header->lpData), (int) header->dwBufferLength);
        header->dwFlags = (header->dwFlags & ~(DWORD) MHDR_INQUEUE) | MHDR_DONE;
        Notify (client, MOM_DONE, reinterpret_cast<DWORD_PTR> (header), 0);
        mNextQueuePort = (port + 1) % EmulatedQorvan::smNumProcessors;
        return;
    }
}

//==============================================================================
DWORD WineQorvanDriver::InputMessage (UINT id, UINT message, DWORD_PTR user, DWORD_PTR param1, DWORD_PTR param2)
{
    if (message == MIDM_GETNUMDEVS)
        return EmulatedQorvan::smNumProcessors;

    if (message == DRVM_INIT || message == DRVM_EXIT || message == DRVM_ENABLE || message == DRVM_DISABLE)
        return MMSYSERR_NOERROR;

    if (id >= (UINT) EmulatedQorvan::smNumProcessors)
        return MMSYSERR_BADDEVICEID;

    const auto port = (int) id;
    std::unique_lock<std::mutex> lock (mLock);
    auto& input = mInputs[(size_t) port];

    if (message == MIDM_GETDEVCAPS)
    {
        if (! IsPresent())
            return MMSYSERR_NODRIVER;

        MIDIINCAPSW caps {};
        caps.wMid = MM_UNMAPPED;
        caps.wPid = MM_PID_UNMAPPED;
        caps.vDriverVersion = 0x0100;
        lstrcpynW (caps.szPname, inputNames[port], MAXPNAMELEN);
        std::memcpy (reinterpret_cast<void*> (param1), &caps, juce::jmin ((size_t) param2, sizeof (caps)));
        return MMSYSERR_NOERROR;
    }

    if (mGone)
    {
        Note (port, "in " + juce::String (message) + " " + juce::String (MMSYSERR_NODRIVER));
        return MMSYSERR_NODRIVER;
    }

    switch (message)
    {
        case MIDM_OPEN:
        {
            const auto* description = reinterpret_cast<const MIDIOPENDESC*> (param1);
            const DWORD result = ! IsPresent() ? MMSYSERR_BADDEVICEID : (input.client.open ? MMSYSERR_ALLOCATED : MMSYSERR_NOERROR);
            Note (port, "in open " + juce::String (result));

            if (result != MMSYSERR_NOERROR)
                return result;

            input.client = Client::Open (*description, (DWORD) param2);
            input.started = false;
            *reinterpret_cast<DWORD_PTR*> (user) = (DWORD_PTR) port + 1;
            const auto client = input.client;
            lock.unlock();
            Notify (client, MIM_OPEN, 0, 0);
            return MMSYSERR_NOERROR;
        }

        case MIDM_CLOSE:
        {
            const DWORD result = input.buffers.empty() ? MMSYSERR_NOERROR : MIDIERR_STILLPLAYING;
            Note (port, "in close " + juce::String (result));

            if (result != MMSYSERR_NOERROR)
                return result;

            const auto client = input.client;
            input = {};
            lock.unlock();
            Notify (client, MIM_CLOSE, 0, 0);
            WriteCapture (port);
            return MMSYSERR_NOERROR;
        }

        case MIDM_PREPARE:
        case MIDM_UNPREPARE:
        {
            auto* header = reinterpret_cast<MIDIHDR*> (param1);

            if (! IsValid (header, param2))
                return MMSYSERR_INVALPARAM;

            if (message == MIDM_PREPARE)
                header->dwFlags = (header->dwFlags | MHDR_PREPARED) & ~(DWORD) (MHDR_DONE | MHDR_INQUEUE);
            else if ((header->dwFlags & MHDR_INQUEUE) != 0)
                return MIDIERR_STILLPLAYING;
            else
                header->dwFlags &= ~(DWORD) MHDR_PREPARED;

            return MMSYSERR_NOERROR;
        }

        case MIDM_ADDBUFFER:
        {
            auto* header = reinterpret_cast<MIDIHDR*> (param1);

            if (! IsValid (header, param2) || (header->dwFlags & MHDR_PREPARED) == 0)
                return MIDIERR_UNPREPARED;

            if ((header->dwFlags & MHDR_INQUEUE) != 0)
                return MIDIERR_STILLPLAYING;

            header->dwFlags = (header->dwFlags & ~(DWORD) MHDR_DONE) | MHDR_INQUEUE;
            header->dwBytesRecorded = 0;
            input.buffers.push_back (header);
            return MMSYSERR_NOERROR;
        }

        case MIDM_START:
        case MIDM_STOP:
            input.started = message == MIDM_START;
            Note (port, input.started ? "in start" : "in stop");
            return MMSYSERR_NOERROR;

        case MIDM_RESET:
        {
            std::deque<MIDIHDR*> givenBack;
            givenBack.swap (input.buffers);
            input.started = false;
            Note (port, "in reset " + juce::String ((int) givenBack.size()));
            const auto client = input.client;
            lock.unlock();

            for (auto* header : givenBack)
            {
                header->dwFlags = (header->dwFlags & ~(DWORD) MHDR_INQUEUE) | MHDR_DONE;
                Notify (client, MIM_LONGDATA, reinterpret_cast<DWORD_PTR> (header), 0);
            }

            return MMSYSERR_NOERROR;
        }

        default:
            return MMSYSERR_NOTSUPPORTED;
    }
}

void WineQorvanDriver::SendToHost (EmulatedQorvan::Processor port, const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    const auto size = message.getRawDataSize();
    const auto timeMs = (DWORD_PTR) (NowMs() - mStartMs);
    std::unique_lock<std::mutex> lock (mLock);
    auto& input = mInputs[(size_t) port];

    if (mGone || ! input.client.open || ! input.started || size <= 0)
        return;

    const auto client = input.client;

    if (! message.isSysEx())
    {
        DWORD packed = 0;

        for (int i = 0; i < juce::jmin (size, 3); ++i)
            packed |= (DWORD) data[i] << (8 * i);

        lock.unlock();
        Notify (client, MIM_DATA, packed, timeMs);
        return;
    }

    // A SysEx fills the buffers in the order they were added; without one, the bytes are lost.
    std::vector<MIDIHDR*> filled;

    for (int offset = 0; offset < size;)
    {
        if (input.buffers.empty())
        {
            Note (port, "in lost " + juce::String (size - offset));
            break;
        }

        auto* header = input.buffers.front();
        input.buffers.pop_front();
        const auto count = juce::jmin ((int) header->dwBufferLength, size - offset);
        std::memcpy (header->lpData, data + offset, (size_t) count);
        header->dwBytesRecorded = (DWORD) count;
        header->dwFlags = (header->dwFlags & ~(DWORD) MHDR_INQUEUE) | MHDR_DONE;
        filled.push_back (header);
        offset += count;
    }

    lock.unlock();

    for (auto* header : filled)
        Notify (client, MIM_LONGDATA, reinterpret_cast<DWORD_PTR> (header), timeMs);
}

// The model is never told to unplug itself: the driver's own mode takes the device away.
void WineQorvanDriver::Unplug (EmulatedQorvan::Processor)
{
}

//==============================================================================
bool WineQorvanDriver::WriteFiles (const juce::File& directory, int port, const Record& record, bool withCalls)
{
    const CaptureFiles files (directory);
    const auto stem = StemOf (port);
    const auto calls = record.calls.joinIntoString ("\n") + "\n";
    juce::String error;

    return files.Write (stem + ".bin", record.bytes.data(), record.bytes.size(), error)
           && files.WriteSends (stem, record.sends, error)
           && (! withCalls || files.Write (stem + ".calls", calls.toRawUTF8(), calls.getNumBytesAsUTF8(), error));
}

void WineQorvanDriver::WriteCapture (int port)
{
    Record record;

    {
        const std::lock_guard<std::mutex> lock (mLock);
        record = mRecords[(size_t) port];
    }

    // (Written on the closer's thread: a program that ends after its closes leaves them whole.)
    WriteFiles (mFolder, port, record, true);
}

void WineQorvanDriver::WriteRecords()
{
    std::vector<std::pair<int, Record>> due;

    {
        const std::lock_guard<std::mutex> lock (mLock);
        const auto now = NowMs();

        for (int i = 0; i < EmulatedQorvan::smNumProcessors; ++i)
        {
            auto& record = mRecords[(size_t) i];

            if (record.changed && now - record.changedAtMs >= quietMs)
            {
                due.emplace_back (i, record);
                record.changed = false;
            }
        }
    }

    if (due.empty())
        return;

    for (const auto& [port, record] : due)
        WriteFiles (mFolder, port, record, true);

    EmulatorReport::Write (mDevice, mFolder, [] (EmulatedQorvan::Processor, juce::DynamicObject&) {});
}

bool WineQorvanDriver::Command (const juce::String& command)
{
    const auto word = command.upToFirstOccurrenceOf (" ", false, false);
    const juce::File directory (command.fromFirstOccurrenceOf (" ", false, false));

    if (word == "clear")
    {
        mDevice.ClearRecords();
        const std::lock_guard<std::mutex> lock (mLock);

        for (auto& record : mRecords)
            record = {};

        return true;
    }

    if (word == "report")
        return EmulatorReport::Write (mDevice, directory, [] (EmulatedQorvan::Processor, juce::DynamicObject&) {});

    if (word == "capture")
    {
        std::array<Record, EmulatedQorvan::smNumProcessors> records;

        {
            const std::lock_guard<std::mutex> lock (mLock);
            records = mRecords;
        }

        for (int i = 0; i < EmulatedQorvan::smNumProcessors; ++i)
            if (! WriteFiles (directory, i, records[(size_t) i], false))
                return false;

        return true;
    }

    return false;
}
