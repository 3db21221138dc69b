#pragma once

#include "StandInDeliveryThread.h"
#include "StandInFailSwitch.h"
#include "StandInHandedRecords.h"

#include <WinMmStandIn.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

/** What a handle of the stand-in stands for: an open port, by its number in the driver. */
struct HMIDIOUT__
{
    int port;
};

struct HMIDIIN__
{
    int port;
};

/**
    What stands behind the WinMM stand-in: a MIDI driver in this process with devices whose ports
    are listed as Windows lists them (outputs and inputs, identifiers counted from zero in the
    order the ports came, shifting as devices come and go), and the emulated device's side of each.

    Each port may be opened once at a time, as Windows' USB audio driver allows: a second open, or
    one of a port another program holds, answers MMSYSERR_ALLOCATED.

    The output side has the modes a driver may have:
    - Synchronous: midiOutLongMsg returns once the device took the buffer, and the buffer is done
      before the call returns (Windows 11's layer); each call holds the caller for the call delay;
    - Queued: the call returns at once, the buffer is taken and done on the driver's thread, one
      after the other, each after the call delay (older drivers);
    - Busy: as Queued, but after every few buffers the driver answers MIDIERR_NOTREADY for a while;
    - Stalled: buffers are taken and never done, until a reset gives them back;
    - Blocking: as Stalled, and midiOutLongMsg keeps the call until the buffer is given back
      (Windows 11's layer with a device that takes nothing).
    A reset gives back what the driver holds before it returns, or later (SetResetReturnDelayMs);
    while a buffer is out, midiOutClose and midiOutUnprepareHeader answer MIDIERR_STILLPLAYING.
    A device taken away (RemoveDevice: unplugged) leaves the lists; calls with its handles answer
    MMSYSERR_NODRIVER, and the buffers it had not taken are given back done, as a driver that
    drops them does: what it was given no one can see on WinMM's side.

    Inputs get what a device sends on the input thread: short messages (MIM_DATA, each with its own
    status; a data byte without one is dropped, StandInWinMmSplitter) and SysEx bytes in the
    buffers added (MIM_LONGDATA, cut wherever a buffer is full); a SysEx that a status byte cuts
    short comes back in MIM_LONGERROR, its buffer holding it as far as it came; with no buffer
    there, the bytes are lost and MIM_LONGERROR without a buffer tells so. A reset hands back
    every buffer still added, with what it holds, before it returns.

    Everything a client handed to midiOutLongMsg and the driver took is kept per port name, as
    handed, for the tests and the capture.
*/
class StandInWinMmDriver
{
public:
    static StandInWinMmDriver& Get();

    enum class Mode
    {
        Synchronous,
        Queued,
        Busy,
        Stalled,
        Blocking
    };

    /** What a device's output port was given: port, bytes. Called on the caller's thread in
        the synchronous mode, on the driver's thread otherwise; never under the driver's lock. */
    using Receiver = std::function<void (int port, const BYTE* data, size_t size)>;

    /** A device as the USB audio driver adds it: its output and input ports by name, in order.
        Answers the device's number. */
    int AddDevice (const std::vector<std::string>& outputNames, const std::vector<std::string>& inputNames, Receiver receiver);

    /** Unplugs the device; may be called from inside its receiver. */
    void RemoveDevice (int device);

    /** From the device's input port of that number to the host. */
    void SendFromDevice (int device, int port, const std::vector<BYTE>& bytes);

    //==============================================================================
    void SetMode (Mode mode);
    Mode GetMode() const;

    /** How long a buffer takes: the caller waits that long in the synchronous mode, the driver's
        thread in the others. */
    void SetCallDelayMs (int delayMs);

    /** Busy mode: after every so many buffers taken, MIDIERR_NOTREADY for so long. */
    void SetBusySpell (int everyBuffers, int forMs);

    /** A reset returns at once and gives back what it stopped that much later, on a thread of the
        driver's; below 0 never (only the device's going does). */
    void SetResetReturnDelayMs (int delayMs);

    /** A buffer is let go that long after it is done: midiOutClose answers MIDIERR_STILLPLAYING
        meanwhile, as a driver whose queue counts a buffer a while after MOM_DONE. */
    void SetCloseLingerMs (int lingerMs);

    /** The next count calls of midiOutLongMsg answer status and take nothing. */
    void FailCalls (int count, MMRESULT status);

    /** Another program holds the device's output port: it cannot be opened. */
    void SetHeldByOtherProgram (int device, int port, bool held);

    /** Each delivery on the input thread waits that long first. */
    void SetInputDelayMs (int delayMs);

    /** The next midiOutOpen or midiInOpen first runs change (a device coming or going, say), so
        that an identifier listed before names another port by the time it is opened. */
    void ChangeBeforeNextOpen (std::function<void()> change);

    /** Back to the synchronous mode with no delay and no faults; records cleared; the ports of
        devices gone forgotten, also those whose handles a client gave up without closing. */
    void ResetFaults();

    /** Returns once the driver's threads have done what was queued before (unless called on one);
        stalled buffers are not waited for. */
    void WaitUntilIdle();

    //==============================================================================
    /** What clients handed to the output of one name and the driver took, as handed. */
    struct Handed
    {
        std::vector<BYTE> bytes;

        /** The bytes of each call, in order. */
        std::vector<size_t> calls;

        /** midiOutReset calls: each turns every note off, bytes of the driver's own. */
        int resets = 0;
    };

    Handed GetHanded (const std::string& outputName) const;
    void ClearHanded();

    /** NOTREADY answers given since ResetFaults. */
    int GetNumBusyAnswers() const;

    /** Handles open now, outputs and inputs. */
    int GetNumOpenHandles() const;

    //==============================================================================
    // The calls behind the stand-in's functions.
    UINT GetNumPorts (bool input) const;
    MMRESULT GetCaps (bool input, UINT_PTR idOrHandle, WCHAR* name, int& manufacturer) const;
    MMRESULT OpenOutput (HMIDIOUT* handle, UINT id, DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
    MMRESULT CloseOutput (HMIDIOUT handle);
    MMRESULT PrepareOutput (HMIDIOUT handle, MIDIHDR* header, UINT size, bool prepare);
    MMRESULT LongMessage (HMIDIOUT handle, MIDIHDR* header, UINT size);
    MMRESULT ResetOutput (HMIDIOUT handle);
    MMRESULT OpenInput (HMIDIIN* handle, UINT id, DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
    MMRESULT CloseInput (HMIDIIN handle);
    MMRESULT PrepareInput (HMIDIIN handle, MIDIHDR* header, UINT size, bool prepare);
    MMRESULT AddInputBuffer (HMIDIIN handle, MIDIHDR* header, UINT size);
    MMRESULT StartInput (HMIDIIN handle, bool start);
    MMRESULT ResetInput (HMIDIIN handle);

private:
    using OutputProc = void (*) (HMIDIOUT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR);
    using InputProc = void (*) (HMIDIIN, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR);

    struct Port
    {
        int device = 0;
        int number = 0;
        bool input = false;
        std::string name;
        bool present = true;
        bool held = false;

        // Open: the handle and its callback.
        void* handle = nullptr;
        DWORD_PTR callback = 0;
        DWORD_PTR instance = 0;
        bool started = false;
        std::deque<MIDIHDR*> buffers;
        std::vector<MIDIHDR*> stalled;

        /** Output buffers taken and not yet done, and until when the last done one lingers. */
        std::vector<MIDIHDR*> out;
        double lingerUntilMs = 0.0;
    };

    struct Device
    {
        Receiver receiver;
        std::vector<int> ports;
    };

    StandInWinMmDriver();
    ~StandInWinMmDriver();

    Port* FindOpen (const void* handle);
    /** Checks an open of the port at that position of the list and takes its callback; under mLock. */
    MMRESULT TakePort (bool input, UINT id, DWORD_PTR callback, DWORD_PTR instance, DWORD flags, int& taken);
    MMRESULT PrepareHeader (const void* handle, MIDIHDR* header, UINT size, bool prepare);
    void ForgetIfGone (const Port* port);
    const Port* FindByHandleValue (UINT_PTR value) const;
    std::vector<int> ListPorts (bool input) const;
    void Complete (int port, MIDIHDR* header, bool deliver);
    void CallOutput (const Port& port, UINT message, DWORD_PTR param);
    void DeliverToInput (int port, std::vector<BYTE> bytes);
    void RunChangeBeforeOpen();
    /** Whether the header is still among the port's stalled ones; takes it out if so. */
    bool TakeStalled (int port, MIDIHDR* header);

    mutable std::mutex mLock;
    std::map<int, Port> mPorts;
    std::map<int, Device> mDevices;
    int mNextPort = 1;
    int mNextDevice = 1;

    Mode mMode = Mode::Synchronous;
    int mCallDelayMs = 0;
    int mBusyEvery = 16;
    int mBusyForMs = 20;
    int mTakenSinceBusy = 0;
    double mBusyUntilMs = 0.0;
    int mBusyAnswers = 0;
    StandInFailSwitch<MMRESULT> mFailCalls;
    StandInHandedRecords<Handed> mHanded;
    std::function<void()> mChangeBeforeOpen;

    int mResetReturnDelayMs = 0;
    int mCloseLingerMs = 0;
    std::condition_variable mGivenBack;

    StandInDeliveryThread mOutputThread, mInputThread, mReturnThread;
};
