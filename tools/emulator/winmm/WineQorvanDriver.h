#pragma once

#include "tools/emulator/EmulatedQorvan.h"

#ifndef WIN32_LEAN_AND_MEAN
    #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <mmsystem.h>

#include <mmddk.h>
#include <mmreg.h>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

/**
    The emulated QorvanII as a MIDI driver that Wine's winmm loads (wineqv2.drv): three outputs and
    three inputs named as Windows' USB audio driver names the device's ports ("Qorvan mkII",
    "MIDIOUT2 (Qorvan mkII)", "MIDIOUT3 (Qorvan mkII)", inputs "MIDIIN2 (...)"), in the cable order.
    What a program hands winmm.dll reaches modMessage and midMessage call by call; each output's
    buffers go to the model's port as they came, its replies come back as MIM_LONGDATA.

    Set from the environment of the program that loads it:
    - QV2_WINE_DEVICE: the folder of its records (a Windows path, or a Unix one, which Wine has on
      drive Z:). Unset, the driver tells mmdevapi it cannot run, and winmm has no MIDI at all.
    - QV2_WINE_DEVICE_MODE: how the outputs take buffers (default synchronous):
      synchronous   done inside midiOutLongMsg, as Wine's own driver does;
      queued        done later on the driver's thread, one after the other, a millisecond each;
      busy          queued, and MIDIERR_NOTREADY for 20 ms after every 16 buffers;
      stalled       a piece of the update is taken and never done, until a reset gives it back;
      stalled-call  the first piece of the update holds its midiOutLongMsg for a minute;
      unplugged:N   once the audio output has taken N pieces of the update, the device is gone:
                    every call fails from then on (the caps of a handle too);
      held          another program holds the outputs: midiOutOpen answers MMSYSERR_ALLOCATED.
      A piece of the update is any buffer other than the identity request.
    While FOLDER/away exists the device is not plugged in: its ports answer no caps and cannot be
    opened (winmm counts a driver's ports once, when it loads it).

    Records, per port (Control, Audio, Graphics), in the folder: PORT.bin, the bytes of every buffer
    an output took, in order; PORT.sends, one line per such call, its byte count; PORT.calls, every
    call of the port's output (open, prepare, long, short, reset, unprepare, close, with their
    results) and of its input ("in ..."); and the device's own report.json and N.bin
    (EmulatorReport). They are written whole at every close and once a port has been quiet for a
    moment.
*/
class WineQorvanDriver : private EmulatedQorvan::Transport
{
public:
    /** The driver of this process, made on first use; null when the environment names no folder. */
    static WineQorvanDriver* Get();

    DWORD OutputMessage (UINT id, UINT message, DWORD_PTR user, DWORD_PTR param1, DWORD_PTR param2);
    DWORD InputMessage (UINT id, UINT message, DWORD_PTR user, DWORD_PTR param1, DWORD_PTR param2);

    /** From a program that has the driver loaded (the rehearsal): "clear" forgets the records so
        far; "capture DIR" writes PORT.bin and PORT.sends there; "report DIR" the device's report.
        False when the command is unknown or a file cannot be written. */
    bool Command (const juce::String& command);

    enum class Mode
    {
        Synchronous,
        Queued,
        Busy,
        Stalled,
        StalledCall,
        Unplugged,
        Held
    };

private:
    struct Client
    {
        static Client Open (const MIDIOPENDESC& description, DWORD flags)
        {
            return { true, reinterpret_cast<HDRVR> (description.hMidi), description.dwCallback, description.dwInstance, flags };
        }

        bool open = false;
        HDRVR handle = nullptr;
        DWORD_PTR callback = 0;
        DWORD_PTR instance = 0;
        DWORD flags = 0;
    };

    struct Output
    {
        Client client;
        std::deque<MIDIHDR*> queued;
    };

    struct Input
    {
        Client client;
        bool started = false;
        std::deque<MIDIHDR*> buffers;
    };

    struct Record
    {
        std::vector<juce::uint8> bytes;
        std::vector<size_t> sends;
        juce::StringArray calls;
        bool changed = false;
        double changedAtMs = 0.0;
    };

    class PeriodicThread;

    WineQorvanDriver (const juce::File& folder, const juce::String& mode);

    void SendToHost (EmulatedQorvan::Processor port, const juce::MidiMessage& message) override;
    void Unplug (EmulatedQorvan::Processor port) override;

    DWORD LongData (int port, MIDIHDR* header);
    DWORD ShortData (int port, DWORD message);
    DWORD Reset (int port);
    void TakeFromQueue();
    void Deliver (int port, const juce::uint8* data, int size);
    bool IsPresent();
    void Note (int port, const juce::String& call);
    void WriteCapture (int port);
    void WriteRecords();
    static bool WriteFiles (const juce::File& directory, int port, const Record& record, bool withCalls);
    static void Notify (const Client& client, UINT message, DWORD_PTR param1, DWORD_PTR param2);

    const juce::File mFolder;
    Mode mMode = Mode::Synchronous;
    int mUnplugAfter = 0;
    bool mModeKnown = true;

    std::mutex mLock;
    std::array<Output, EmulatedQorvan::smNumProcessors> mOutputs;
    std::array<Input, EmulatedQorvan::smNumProcessors> mInputs;
    std::array<Record, EmulatedQorvan::smNumProcessors> mRecords;
    bool mPlugged = false;
    bool mGone = false;
    bool mStallTaken = false;
    int mUpdatePiecesOnAudio = 0;
    int mTakenSinceBusy = 0;
    int mNextQueuePort = 0;
    double mBusyUntilMs = 0.0;
    double mStartMs = 0.0;

    EmulatedQorvan mDevice;
    std::unique_ptr<PeriodicThread> mQueueThread;
    std::unique_ptr<PeriodicThread> mRecordThread;

    JUCE_DECLARE_NON_COPYABLE (WineQorvanDriver)
};
