/*
 * Simulates the MIDI ports of the Windows multimedia API inside the process, with faults that can
 * be switched on. An output buffer enters through LongMessage, reaches the receiver of its device
 * and is given back by Complete, at once, from a thread, or at a reset or removal, depending on
 * the mode. Bytes from a device go the other way: the input thread splits them into events and
 * fills the buffers the caller has queued. Headers stay the caller's, and MHDR_INQUEUE marks those
 * the driver holds. One mutex guards ports and devices, and it is released before receivers and
 * callbacks run, because they may call back in.
 */
#include "StandInWinMmDriver.h"

#include "StandInWinMmSplitter.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace
{
// Taken from the steady clock, so a change of the system time cannot stretch or cut a busy spell
// or a linger. The value has no meaning of its own; only differences and comparisons count.
double NowMs()
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

/** Handles are pointers, identifiers small numbers: what the caps calls tell apart. */
constexpr UINT_PTR firstHandleValue = 0x10000;
} // namespace

//==============================================================================
StandInWinMmDriver& StandInWinMmDriver::Get()
{
    // Built on first use and shared by the whole process, so devices, modes and handed records
    // carry over from one user to the next until they are removed or reset.
    static StandInWinMmDriver driver;
    return driver;
}

StandInWinMmDriver::StandInWinMmDriver() = default;
StandInWinMmDriver::~StandInWinMmDriver() = default;

// Port numbers start at 0 for each direction, while the keys in mPorts run on across devices. With
// two outputs and one input, and mNextPort at n, the outputs get keys n and n+1 with numbers 0 and
// 1, and the input gets key n+2 with number 0.
int StandInWinMmDriver::AddDevice (const std::vector<std::string>& outputNames, const std::vector<std::string>& inputNames, Receiver receiver)
{
    const std::lock_guard<std::mutex> lock (mLock);
    const auto device = mNextDevice++;
    auto& added = mDevices[device];
    added.receiver = std::move (receiver);

    for (const bool input : { false, true })
    {
        const auto& names = input ? inputNames : outputNames;

        for (size_t i = 0; i < names.size(); ++i)
        {
            Port port;
            port.device = device;
            port.number = (int) i;
            port.input = input;
            // One place is left for the terminating zero that GetCaps writes, so with a
            // MAXPNAMELEN of 32 a longer name keeps its first 31 characters. The handed records
            // are filed under this shortened name, and ports of the same name share one record.
            port.name = names[i].substr (0, MAXPNAMELEN - 1);
            added.ports.push_back (mNextPort);
            mPorts.emplace (mNextPort++, std::move (port));
        }
    }

    return device;
}

void StandInWinMmDriver::RemoveDevice (int device)
{
    // Stalled headers are collected under the lock and completed after it is released, because
    // Complete takes mLock itself and then calls the caller's callback.
    std::vector<std::pair<int, MIDIHDR*>> dropped;

    {
        const std::lock_guard<std::mutex> lock (mLock);
        const auto found = mDevices.find (device);

        if (found == mDevices.end())
            return;

        for (auto id : found->second.ports)
        {
            auto& port = mPorts.at (id);
            // The port is marked, not erased, so that an open handle still resolves and the caller
            // can get its headers back and close it. It leaves ListPorts at once, which moves
            // later identifiers down: with ports A and B at 0 and 1, removing A puts B at 0.
            port.present = false;

            // What it had not taken is given back done, and is lost.
            for (auto* header : port.stalled)
                dropped.push_back ({ id, header });

            port.stalled.clear();
        }

        mDevices.erase (found);
    }

    for (const auto& [port, header] : dropped)
        Complete (port, header, false);
}

void StandInWinMmDriver::SendFromDevice (int device, int number, const std::vector<BYTE>& bytes)
{
    int id = 0;

    {
        const std::lock_guard<std::mutex> lock (mLock);

        for (const auto& [ref, port] : mPorts)
            if (port.device == device && port.input && port.number == number && port.present)
                id = ref;
    }

    // Zero stands for no matching port, and the bytes are then dropped. Otherwise they are only
    // queued here, so a caller that needs them delivered has to wait with WaitUntilIdle.
    if (id != 0)
        DeliverToInput (id, bytes);
}

void StandInWinMmDriver::SetMode (Mode mode)
{
    const std::lock_guard<std::mutex> lock (mLock);
    mMode = mode;
}

StandInWinMmDriver::Mode StandInWinMmDriver::GetMode() const
{
    const std::lock_guard<std::mutex> lock (mLock);
    return mMode;
}

void StandInWinMmDriver::SetCallDelayMs (int delayMs)
{
    const std::lock_guard<std::mutex> lock (mLock);
    mCallDelayMs = delayMs;
}

void StandInWinMmDriver::SetBusySpell (int everyBuffers, int forMs)
{
    const std::lock_guard<std::mutex> lock (mLock);
    // Zero or a negative count is raised to 1, which makes each buffer taken in Busy mode start a
    // new spell.
    mBusyEvery = std::max (1, everyBuffers);
    mBusyForMs = forMs;
}

void StandInWinMmDriver::SetResetReturnDelayMs (int delayMs)
{
    const std::lock_guard<std::mutex> lock (mLock);
    mResetReturnDelayMs = delayMs;
}

void StandInWinMmDriver::SetCloseLingerMs (int lingerMs)
{
    const std::lock_guard<std::mutex> lock (mLock);
    mCloseLingerMs = lingerMs;
}

void StandInWinMmDriver::FailCalls (int count, MMRESULT status)
{
    const std::lock_guard<std::mutex> lock (mLock);
    // Consumed by LongMessage alone, and only after the handle, the header and the device have
    // passed their checks, so a call refused for one of those reasons does not use up a failure.
    mFailCalls.FailNext (count, status);
}

void StandInWinMmDriver::SetHeldByOtherProgram (int device, int number, bool held)
{
    const std::lock_guard<std::mutex> lock (mLock);

    // Affects later opens only: TakePort looks at the flag, while a handle that is already open
    // keeps working.
    for (auto& [ref, port] : mPorts)
        if (port.device == device && ! port.input && port.number == number)
            port.held = held;
}

void StandInWinMmDriver::SetInputDelayMs (int delayMs)
{
    mInputThread.SetDelayMs (delayMs);
}

void StandInWinMmDriver::ChangeBeforeNextOpen (std::function<void()> change)
{
    const std::lock_guard<std::mutex> lock (mLock);
    mChangeBeforeOpen = std::move (change);
}

// Both open calls run this before they take mLock and look up the identifier, so the change may
// add or remove devices. An identifier chosen earlier is then read against the new list: if the
// change removes the port at 0, an open of 1 gets the port that was at 2.
void StandInWinMmDriver::RunChangeBeforeOpen()
{
    std::function<void()> change;

    {
        const std::lock_guard<std::mutex> lock (mLock);
        // Swapping with an empty function takes the change out under the lock, so it runs for one
        // open and not for the next.
        std::swap (change, mChangeBeforeOpen);
    }

    if (change)
        change();
}

// Besides the fault settings, this clears the handed records and erases the ports of removed
// devices together with their handles. A handle still kept for such a port is unknown afterwards;
// ports of devices still there stay open.
void StandInWinMmDriver::ResetFaults()
{
    mInputThread.SetDelayMs (0);
    const std::lock_guard<std::mutex> lock (mLock);
    mMode = Mode::Synchronous;
    mCallDelayMs = 0;
    mBusyEvery = 16;
    mBusyForMs = 20;
    mTakenSinceBusy = 0;
    mBusyUntilMs = 0.0;
    mBusyAnswers = 0;
    mFailCalls.Reset();
    mHanded.Clear();
    mChangeBeforeOpen = {};
    mResetReturnDelayMs = 0;
    mCloseLingerMs = 0;

    for (auto it = mPorts.begin(); it != mPorts.end();)
    {
        if (it->second.present)
        {
            ++it;
            continue;
        }

        // The port keeps its handle as an untyped pointer, so it has to be deleted as the type it
        // was created with, which depends on the direction. For a port that is not open the
        // pointer is null and the delete does nothing.
        if (it->second.input)
            delete static_cast<HMIDIIN> (it->second.handle);
        else
            delete static_cast<HMIDIOUT> (it->second.handle);

        it = mPorts.erase (it);
    }
}

// Must be called without mLock, since the queued work takes it. The output thread comes before the
// input thread so that bytes a receiver sends back while handling a message are waited for too.
void StandInWinMmDriver::WaitUntilIdle()
{
    mOutputThread.WaitUntilIdle();
    mInputThread.WaitUntilIdle();
    mReturnThread.WaitUntilIdle();
}

StandInWinMmDriver::Handed StandInWinMmDriver::GetHanded (const std::string& outputName) const
{
    const std::lock_guard<std::mutex> lock (mLock);
    return mHanded.Get (outputName);
}

void StandInWinMmDriver::ClearHanded()
{
    const std::lock_guard<std::mutex> lock (mLock);
    mHanded.Clear();
}

int StandInWinMmDriver::GetNumBusyAnswers() const
{
    const std::lock_guard<std::mutex> lock (mLock);
    return mBusyAnswers;
}

int StandInWinMmDriver::GetNumOpenHandles() const
{
    const std::lock_guard<std::mutex> lock (mLock);
    // Ports of removed devices count as well until their handles are closed, so a handle left open
    // after a removal still shows up here.
    return (int) std::count_if (mPorts.begin(), mPorts.end(), [] (const auto& entry)
                                { return entry.second.handle != nullptr; });
}

//==============================================================================
std::vector<int> StandInWinMmDriver::ListPorts (bool input) const
{
    // The caller holds mLock. A position in the result is the identifier callers pass, and the
    // value there is the key in mPorts: for a result of 7 and 9, identifier 1 means the port with
    // key 9.
    std::vector<int> ports;

    for (const auto& [ref, port] : mPorts)
        if (port.input == input && port.present)
            ports.push_back (ref);

    return ports;
}

// The caller holds mLock and may use the returned pointer only while it does. The handle is
// compared by address and not read through, so one that was closed before can be looked up without
// touching its freed memory. The null test matters because closed ports have a null handle and
// would match.
StandInWinMmDriver::Port* StandInWinMmDriver::FindOpen (const void* handle)
{
    for (auto& [ref, port] : mPorts)
        if (handle != nullptr && port.handle == handle)
            return &port;

    return nullptr;
}

// A port of a device that has gone is forgotten once closed.
void StandInWinMmDriver::ForgetIfGone (const Port* port)
{
    if (port->present)
        return;

    for (auto it = mPorts.begin(); it != mPorts.end(); ++it)
        if (&it->second == port)
        {
            // The erase leaves both the iterator and the caller's port pointer dangling, so the
            // search stops here, and the close functions make this call their last use of the
            // port.
            mPorts.erase (it);
            return;
        }
}

const StandInWinMmDriver::Port* StandInWinMmDriver::FindByHandleValue (UINT_PTR value) const
{
    for (const auto& [ref, port] : mPorts)
        if (port.handle != nullptr && reinterpret_cast<UINT_PTR> (port.handle) == value)
            return &port;

    return nullptr;
}

UINT StandInWinMmDriver::GetNumPorts (bool input) const
{
    const std::lock_guard<std::mutex> lock (mLock);
    return (UINT) ListPorts (input).size();
}

MMRESULT StandInWinMmDriver::GetCaps (bool input, UINT_PTR idOrHandle, WCHAR* name, int& manufacturer) const
{
    const std::lock_guard<std::mutex> lock (mLock);
    const Port* port = nullptr;

    // The caps calls take an identifier or an open handle in the same parameter. Values from
    // 0x10000 up are looked up as handles; smaller ones index the current list. A handle of the
    // other direction is invalid, while one whose device has gone gets MMSYSERR_NODRIVER.
    if (idOrHandle >= firstHandleValue)
    {
        port = FindByHandleValue (idOrHandle);

        if (port == nullptr || port->input != input)
            return MMSYSERR_INVALHANDLE;

        if (! port->present)
            return MMSYSERR_NODRIVER;
    }
    else
    {
        const auto ports = ListPorts (input);

        if (idOrHandle >= ports.size())
            return MMSYSERR_BADDEVICEID;

        port = &mPorts.at (ports[idOrHandle]);
    }

    // Windows' names are UTF-16; the devices here have ASCII names.
    size_t i = 0;

    // Stops one short of MAXPNAMELEN to keep room for the zero, so name must have space for
    // MAXPNAMELEN characters. The step through unsigned char avoids sign extension: a byte 0xE9
    // becomes 0x00E9 and not 0xFFE9.
    for (; i < port->name.size() && i + 1 < (size_t) MAXPNAMELEN; ++i)
        name[i] = (WCHAR) (unsigned char) port->name[i];

    name[i] = 0;
    manufacturer = 0xffff;
    return MMSYSERR_NOERROR;
}

//==============================================================================
MMRESULT StandInWinMmDriver::TakePort (bool input, UINT id, DWORD_PTR callback, DWORD_PTR instance, DWORD flags, int& taken)
{
    // The caller holds mLock, and on success must set the port's handle before releasing it: a
    // null handle is what marks the port as free, so a second open could otherwise take it too.
    // The parameter taken is written only on success.
    if (flags != CALLBACK_NULL && flags != CALLBACK_FUNCTION)
        return MMSYSERR_INVALPARAM;

    const auto ports = ListPorts (input);

    if (id >= ports.size())
        return MMSYSERR_BADDEVICEID;

    auto& port = mPorts.at (ports[id]);

    // Only an output can be held by another program here.
    if ((! input && port.held) || port.handle != nullptr)
        return MMSYSERR_ALLOCATED;

    // Zero means no callback wherever the port is used later, so a pointer passed along with
    // CALLBACK_NULL is discarded.
    port.callback = flags == CALLBACK_FUNCTION ? callback : 0;
    port.instance = instance;
    taken = ports[id];
    return MMSYSERR_NOERROR;
}

MMRESULT StandInWinMmDriver::OpenOutput (HMIDIOUT* handle, UINT id, DWORD_PTR callback, DWORD_PTR instance, DWORD flags)
{
    if (handle == nullptr)
        return MMSYSERR_INVALPARAM;

    RunChangeBeforeOpen();
    const std::lock_guard<std::mutex> lock (mLock);
    int taken = 0;

    if (const auto result = TakePort (false, id, callback, instance, flags, taken); result != MMSYSERR_NOERROR)
        return result;

    auto& port = mPorts.at (taken);
    // The handle object carries the port's key in mPorts, which LongMessage and ResetOutput read
    // back from it. It belongs to the port and is deleted at the close, or by ResetFaults once the
    // device has gone.
    port.handle = new HMIDIOUT__ { taken };
    *handle = static_cast<HMIDIOUT> (port.handle);
    return MMSYSERR_NOERROR;
}

MMRESULT StandInWinMmDriver::CloseOutput (HMIDIOUT handle)
{
    const std::lock_guard<std::mutex> lock (mLock);
    auto* port = FindOpen (handle);

    if (port == nullptr)
        return MMSYSERR_INVALHANDLE;

    // The port stays open while a header is still out, and for the linger time after the last one
    // came back. With a linger of 50 ms and a header given back at 1000 ms, closing succeeds from
    // 1050 ms on; until then the caller has to try again.
    if (! port->out.empty() || NowMs() < port->lingerUntilMs)
        return MIDIERR_STILLPLAYING;

    delete static_cast<HMIDIOUT> (port->handle);
    port->handle = nullptr;
    port->callback = 0;

    ForgetIfGone (port);

    return MMSYSERR_NOERROR;
}

MMRESULT StandInWinMmDriver::PrepareOutput (HMIDIOUT handle, MIDIHDR* header, UINT size, bool prepare)
{
    return PrepareHeader (handle, header, size, prepare);
}

// Serves both directions. A header in the queue cannot be unprepared, because the driver still
// uses its memory.
MMRESULT StandInWinMmDriver::PrepareHeader (const void* handle, MIDIHDR* header, UINT size, bool prepare)
{
    const std::lock_guard<std::mutex> lock (mLock);

    if (FindOpen (handle) == nullptr)
        return MMSYSERR_INVALHANDLE;

    if (header == nullptr || size != sizeof (MIDIHDR) || (prepare && header->lpData == nullptr))
        return MMSYSERR_INVALPARAM;

    if (! prepare && (header->dwFlags & MHDR_INQUEUE) != 0)
        return MIDIERR_STILLPLAYING;

    // Only the prepared bit changes. A finished header with MHDR_DONE (1) and MHDR_PREPARED (2)
    // set has flags 3 and keeps 1 when unprepared; preparing it twice changes nothing more.
    header->dwFlags = prepare ? (header->dwFlags | MHDR_PREPARED) : (header->dwFlags & ~MHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

// Checks and records the buffer under the lock, then finishes according to the mode with the lock
// released. A refused call leaves the header as it was, so the caller can send the same one again.
MMRESULT StandInWinMmDriver::LongMessage (HMIDIOUT handle, MIDIHDR* header, UINT size)
{
    Mode mode;
    int delayMs = 0;
    int id = 0;

    {
        const std::lock_guard<std::mutex> lock (mLock);
        auto* port = FindOpen (handle);

        if (port == nullptr)
            return MMSYSERR_INVALHANDLE;

        if (header == nullptr || size != sizeof (MIDIHDR) || header->lpData == nullptr)
            return MMSYSERR_INVALPARAM;

        if ((header->dwFlags & MHDR_PREPARED) == 0)
            return MIDIERR_UNPREPARED;

        if ((header->dwFlags & MHDR_INQUEUE) != 0)
            return MIDIERR_STILLPLAYING;

        if (! port->present)
            return MMSYSERR_NODRIVER;

        // Comes before the data is recorded and the header queued, so a call made to fail leaves
        // no trace in the handed bytes.
        if (const auto failure = mFailCalls.TakeFailure())
        {
            mBusyAnswers += *failure == MIDIERR_NOTREADY ? 1 : 0;
            return *failure;
        }

        if (mMode == Mode::Busy)
        {
            const auto now = NowMs();

            if (now < mBusyUntilMs)
            {
                ++mBusyAnswers;
                return MIDIERR_NOTREADY;
            }

            // The buffer that completes the count is still taken and starts the spell. With 16
            // buffers and 20 ms, sixteen calls succeed, those in the next 20 ms get
            // MIDIERR_NOTREADY, and the first after that counts as 1. The count is shared by all
            // outputs.
            if (++mTakenSinceBusy >= mBusyEvery)
            {
                mTakenSinceBusy = 0;
                mBusyUntilMs = now + mBusyForMs;
            }
        }

        id = handle->port;
        auto& handed = mHanded.Of (port->name);
        // Copied when the call is accepted, since the caller may reuse its buffer once it is given
        // back. The record therefore also holds messages that a reset or a removal later drops
        // before they reach the device.
        handed.bytes.insert (handed.bytes.end(), header->lpData, header->lpData + header->dwBufferLength);
        handed.calls.push_back (header->dwBufferLength);

        // Has to be set before the header is passed on, because Complete ignores a header that is
        // not marked as queued.
        header->dwFlags = (header->dwFlags & ~MHDR_DONE) | MHDR_INQUEUE;
        port->out.push_back (header);
        mode = mMode;
        delayMs = mCallDelayMs;

        if (mode == Mode::Stalled || mode == Mode::Blocking)
            port->stalled.push_back (header);

        if (mode == Mode::Stalled)
            return MMSYSERR_NOERROR;
    }

    if (mode == Mode::Blocking)
    {
        std::unique_lock<std::mutex> lock (mLock);
        // Ends when ResetOutput or RemoveDevice gives the header back from another thread; waiting
        // releases mLock so that they can get in. The condition looks at this call's own header,
        // as the notification wakes all waiting calls for whichever header came back.
        mGivenBack.wait (lock, [header]
                         { return (header->dwFlags & MHDR_INQUEUE) == 0; });
        return MMSYSERR_NOERROR;
    }

    if (mode == Mode::Synchronous)
    {
        if (delayMs > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (delayMs));

        // The receiver and the MOM_DONE callback run on the caller's thread, before the call
        // returns.
        Complete (id, header, true);
        return MMSYSERR_NOERROR;
    }

    // The modes left, Busy among them, return at once: the delay is passed to the output thread
    // instead of holding up the caller.
    mOutputThread.SetDelayMs (delayMs);
    mOutputThread.Push ([this, id, header]
                        { Complete (id, header, true); });
    return MMSYSERR_NOERROR;
}

// Gives an output header back, first passing its data to the device if deliver is set. Must be
// called without mLock. A header no longer marked as queued, or whose port has been erased, is
// left alone.
void StandInWinMmDriver::Complete (int id, MIDIHDR* header, bool deliver)
{
    Receiver receiver;
    int number = 0;
    Port snapshot;

    {
        const std::lock_guard<std::mutex> lock (mLock);
        const auto found = mPorts.find (id);

        if (found == mPorts.end() || (header->dwFlags & MHDR_INQUEUE) == 0)
            return;

        if (deliver && found->second.present)
            if (const auto device = mDevices.find (found->second.device); device != mDevices.end())
                receiver = device->second.receiver;

        number = found->second.number;
        // The callback runs after the lock is released, when the port may already be closed or
        // erased, so it works from this copy.
        snapshot = found->second;
    }

    if (receiver)
        receiver (number, reinterpret_cast<const BYTE*> (header->lpData), header->dwBufferLength);

    {
        const std::lock_guard<std::mutex> lock (mLock);
        // Marked done only after the receiver has returned, because from then on the caller may
        // reuse or free the data. Flag and list are both updated before the callback, so a
        // callback finds the header finished and can unprepare it.
        header->dwFlags = (header->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;

        if (const auto found = mPorts.find (id); found != mPorts.end())
        {
            auto& out = found->second.out;
            out.erase (std::remove (out.begin(), out.end(), header), out.end());
            found->second.lingerUntilMs = NowMs() + mCloseLingerMs;
        }
    }

    mGivenBack.notify_all();
    CallOutput (snapshot, MOM_DONE, reinterpret_cast<DWORD_PTR> (header));
}

void StandInWinMmDriver::CallOutput (const Port& port, UINT message, DWORD_PTR param)
{
    if (port.callback != 0)
        reinterpret_cast<OutputProc> (port.callback) (static_cast<HMIDIOUT> (port.handle), message, port.instance, param, 0);
}

// The reset delay chooses how stalled headers come back: 0 gives them back before the call
// returns, a positive value later on the return thread, and a negative one leaves them until the
// device is removed or a later reset returns them.
MMRESULT StandInWinMmDriver::ResetOutput (HMIDIOUT handle)
{
    std::vector<MIDIHDR*> returned;
    int id = 0;
    int returnDelayMs = 0;

    {
        const std::lock_guard<std::mutex> lock (mLock);
        auto* port = FindOpen (handle);

        if (port == nullptr)
            return MMSYSERR_INVALHANDLE;

        ++mHanded.Of (port->name).resets;
        id = handle->port;
        returnDelayMs = mResetReturnDelayMs;

        // Given back late, or never: held until then, as the device's going finds them.
        if (returnDelayMs == 0)
        {
            returned = std::move (port->stalled);
            port->stalled.clear();
        }
        else
        {
            // A copy, so the headers stay in the stalled list, where RemoveDevice can still find
            // them. They also stay in the port's out list, so CloseOutput answers
            // MIDIERR_STILLPLAYING in the meantime.
            returned = port->stalled;
        }
    }

    // What the driver's thread still has is done first; then what never was.
    mOutputThread.WaitUntilIdle();

    if (returnDelayMs == 0)
    {
        for (auto* header : returned)
            Complete (id, header, false);
    }
    else if (returnDelayMs > 0)
    {
        mReturnThread.Push ([this, id, returned, returnDelayMs]
                            {
                                std::this_thread::sleep_for (std::chrono::milliseconds (returnDelayMs));

                                for (auto* header : returned)
                                    if (TakeStalled (id, header))
                                        Complete (id, header, false); });
    }

    return MMSYSERR_NOERROR;
}

// Settles who gives a stalled header back when a late return meets a device removal or another
// reset: whoever takes it off the list under the lock does, and the other gets false. The header
// is compared by address and not read, since its owner may have freed it by then.
bool StandInWinMmDriver::TakeStalled (int id, MIDIHDR* header)
{
    const std::lock_guard<std::mutex> lock (mLock);
    const auto found = mPorts.find (id);

    if (found == mPorts.end())
        return false;

    auto& stalled = found->second.stalled;
    const auto it = std::find (stalled.begin(), stalled.end(), header);

    if (it == stalled.end())
        return false;

    stalled.erase (it);
    return true;
}

//==============================================================================
MMRESULT StandInWinMmDriver::OpenInput (HMIDIIN* handle, UINT id, DWORD_PTR callback, DWORD_PTR instance, DWORD flags)
{
    if (handle == nullptr)
        return MMSYSERR_INVALPARAM;

    RunChangeBeforeOpen();
    const std::lock_guard<std::mutex> lock (mLock);
    int taken = 0;

    if (const auto result = TakePort (true, id, callback, instance, flags, taken); result != MMSYSERR_NOERROR)
        return result;

    auto& port = mPorts.at (taken);
    port.handle = new HMIDIIN__ { taken };
    // An opened input is stopped, and what the device sends before StartInput is dropped, not kept
    // for later.
    port.started = false;
    *handle = static_cast<HMIDIIN> (port.handle);
    return MMSYSERR_NOERROR;
}

MMRESULT StandInWinMmDriver::CloseInput (HMIDIIN handle)
{
    {
        const std::lock_guard<std::mutex> lock (mLock);
        auto* port = FindOpen (handle);

        if (port == nullptr)
            return MMSYSERR_INVALHANDLE;

        if (! port->buffers.empty())
            return MIDIERR_STILLPLAYING;

        // Deliveries that look up the port from here on find no callback. One that has already
        // copied the old callback is finished by the wait below, which needs the lock released,
        // and only then is the handle deleted.
        port->callback = 0;
    }

    // No delivery to it is under way once it is closed.
    mInputThread.WaitUntilIdle();

    const std::lock_guard<std::mutex> lock (mLock);
    auto* port = FindOpen (handle);
    delete static_cast<HMIDIIN> (port->handle);
    port->handle = nullptr;

    ForgetIfGone (port);

    return MMSYSERR_NOERROR;
}

MMRESULT StandInWinMmDriver::PrepareInput (HMIDIIN handle, MIDIHDR* header, UINT size, bool prepare)
{
    return PrepareHeader (handle, header, size, prepare);
}

MMRESULT StandInWinMmDriver::AddInputBuffer (HMIDIIN handle, MIDIHDR* header, UINT size)
{
    const std::lock_guard<std::mutex> lock (mLock);
    auto* port = FindOpen (handle);

    if (port == nullptr)
        return MMSYSERR_INVALHANDLE;

    if (header == nullptr || size != sizeof (MIDIHDR))
        return MMSYSERR_INVALPARAM;

    if ((header->dwFlags & MHDR_PREPARED) == 0)
        return MIDIERR_UNPREPARED;

    if ((header->dwFlags & MHDR_INQUEUE) != 0)
        return MIDIERR_STILLPLAYING;

    header->dwFlags = (header->dwFlags & ~MHDR_DONE) | MHDR_INQUEUE;
    // Delivery appends at dwBytesRecorded, so a reused buffer has to start from zero. Buffers are
    // filled in the order they were added, and may be added while the input is stopped.
    header->dwBytesRecorded = 0;
    port->buffers.push_back (header);
    return MMSYSERR_NOERROR;
}

MMRESULT StandInWinMmDriver::StartInput (HMIDIIN handle, bool start)
{
    const std::lock_guard<std::mutex> lock (mLock);
    auto* port = FindOpen (handle);

    if (port == nullptr)
        return MMSYSERR_INVALHANDLE;

    // Stopping leaves the buffers queued, a partly filled one included; ResetInput is what returns
    // them.
    port->started = start;
    return MMSYSERR_NOERROR;
}

MMRESULT StandInWinMmDriver::ResetInput (HMIDIIN handle)
{
    // What the input thread is delivering ends first; then every buffer comes back, with what it
    // holds, before the call returns.
    mInputThread.WaitUntilIdle();

    std::deque<MIDIHDR*> returned;
    DWORD_PTR callback = 0, instance = 0;

    {
        const std::lock_guard<std::mutex> lock (mLock);
        auto* port = FindOpen (handle);

        if (port == nullptr)
            return MMSYSERR_INVALHANDLE;

        port->started = false;
        // Takes the whole queue out, so a buffer the callback adds again lands in the emptied one
        // and is not visited by the loop below. Buffers that received nothing come back too, with
        // a recorded length of 0.
        returned = std::move (port->buffers);
        port->buffers.clear();
        callback = port->callback;
        instance = port->instance;

        for (auto* header : returned)
            header->dwFlags = (header->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
    }

    for (auto* header : returned)
        if (callback != 0)
            reinterpret_cast<InputProc> (callback) (handle, MIM_LONGDATA, instance, reinterpret_cast<DWORD_PTR> (header), 0);

    return MMSYSERR_NOERROR;
}

void StandInWinMmDriver::DeliverToInput (int id, std::vector<BYTE> bytes)
{
    // The bytes move into the job because it runs after this call has returned. The port is looked
    // up again for each short message and each buffer, since a stop, close or removal can land
    // between two of them.
    mInputThread.Push ([this, id, bytes = std::move (bytes)]
                       {
                           const auto started = NowMs();

                           for (const auto& event : StandInWinMmSplitter::Split (bytes))
                           {
                               if (! event.sysex)
                               {
                                   DWORD packed = 0;

                                   // The first byte goes lowest, as MIM_DATA expects: 90 3C 64
                                   // becomes 0x643C90.
                                   for (size_t i = 0; i < event.bytes.size(); ++i)
                                       packed |= (DWORD) event.bytes[i] << (8 * i);

                                   DWORD_PTR callback = 0, instance = 0;
                                   HMIDIIN handle = nullptr;

                                   {
                                       const std::lock_guard<std::mutex> lock (mLock);
                                       const auto found = mPorts.find (id);

                                       if (found == mPorts.end() || ! found->second.started)
                                           continue;

                                       callback = found->second.callback;
                                       instance = found->second.instance;
                                       handle = static_cast<HMIDIIN> (found->second.handle);
                                   }

                                   if (callback != 0)
                                       reinterpret_cast<InputProc> (callback) (handle, MIM_DATA, instance, packed, (DWORD_PTR) (NowMs() - started));

                                   continue;
                               }

                               // SysEx bytes go into the buffers, each handed back when full or at F7.
                               for (size_t i = 0; i < event.bytes.size();)
                               {
                                   DWORD_PTR callback = 0, instance = 0;
                                   HMIDIIN handle = nullptr;
                                   MIDIHDR* filled = nullptr;
                                   bool lost = false, cutShort = false;

                                   {
                                       const std::lock_guard<std::mutex> lock (mLock);
                                       const auto found = mPorts.find (id);

                                       if (found == mPorts.end() || ! found->second.started)
                                           break;

                                       auto& port = found->second;
                                       callback = port.callback;
                                       instance = port.instance;
                                       handle = static_cast<HMIDIIN> (port.handle);

                                       if (port.buffers.empty())
                                       {
                                           // With no buffer queued, the rest of this SysEx is
                                           // skipped and reported by one MIM_LONGERROR without a
                                           // header. Ten bytes with a single 4-byte buffer give 4
                                           // bytes as MIM_LONGDATA and then the error, unless the
                                           // callback adds a buffer in between.
                                           lost = true;
                                           i = event.bytes.size();
                                       }
                                       else
                                       {
                                           auto* header = port.buffers.front();

                                           while (i < event.bytes.size() && header->dwBytesRecorded < header->dwBufferLength)
                                           {
                                               const auto byte = event.bytes[i++];
                                               header->lpData[header->dwBytesRecorded++] = (CHAR) byte;

                                               if (byte == 0xf7)
                                                   break;
                                           }

                                           const bool ended = header->dwBytesRecorded > 0 && (BYTE) header->lpData[header->dwBytesRecorded - 1] == 0xf7;

                                           // True only once the last byte of a cut message is
                                           // placed, so earlier full buffers still come back as
                                           // normal data. Six bytes cut short, in 4-byte buffers,
                                           // give 4 as MIM_LONGDATA and 2 as MIM_LONGERROR.
                                           const bool cutHere = event.cut && i == event.bytes.size();

                                           // Ten bytes ending in F7 come back from 4-byte buffers
                                           // as 4, 4 and 2. If none of these conditions holds, the
                                           // buffer stays at the front and the next SysEx bytes
                                           // continue in it.
                                           if (ended || cutHere || header->dwBytesRecorded == header->dwBufferLength)
                                           {
                                               port.buffers.pop_front();
                                               header->dwFlags = (header->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
                                               filled = header;
                                               cutShort = cutHere && ! ended;
                                           }
                                       }
                                   }

                                   // Without a callback the buffers are still filled and marked
                                   // MHDR_DONE, which the caller can look for itself.
                                   if (callback == 0)
                                       continue;

                                   // A SysEx a status byte cut short comes back as an error, its bytes in
                                   // the buffer as far as they came.
                                   if (lost)
                                       reinterpret_cast<InputProc> (callback) (handle, MIM_LONGERROR, instance, 0, 0);
                                   else if (filled != nullptr)
                                       reinterpret_cast<InputProc> (callback) (handle, cutShort ? MIM_LONGERROR : MIM_LONGDATA, instance, reinterpret_cast<DWORD_PTR> (filled), 0);
                               }
                           } });
}
