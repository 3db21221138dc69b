#pragma once

#include "tools/emulator/EmulatedQorvan.h"
#include "tools/emulator/usb/DrainModel.h"
#include "tools/emulator/usb/PieceSplitter.h"
#include "tools/emulator/usb/UsbIpLink.h"
#include "tools/emulator/usb/UsbMidiFunction.h"

#include <array>
#include <deque>
#include <memory>

/**
    The emulated QorvanII on the kernel's USB bus: the device model behind a USB MIDI function on a
    USB/IP link. Bulk OUT transfers are taken at the pace the drain model allows (until then the
    URB stays unanswered, as a device that NAKs), each cable's bytes are cut back into the host's
    pieces and handed to the model's port of the same number. The model's replies leave as event
    packets on the pending bulk IN URBs. The model's unplug closes the link: the kernel removes the
    card, and the device takes nothing more.

    What each cable took is kept, and with a record folder also written to cable-N.bin there as it
    is taken, for a comparison that does not rely on the model.
*/
class UsbQorvanDevice : public EmulatedQorvan::Transport,
                        private UsbIpLink::Handler,
                        private juce::Thread
{
public:
    explicit UsbQorvanDevice (EmulatedQorvan& device, int hostPort = 0);
    ~UsbQorvanDevice() override;

    /** Attaches to the virtual host controller and waits until the kernel has set it up. */
    bool Plug (juce::String& error);

    /** Goes away from the bus and comes back as a restarted device. */
    bool Replug (juce::String& error);

    bool IsPlugged() const noexcept;

    /** Writes cable-N.bin into the folder from now on (appending to what is there). */
    bool SetRecordFolder (const juce::File& folder);

    /** The pace of bulk OUT; counts start again from ClearRecords. */
    void SetDrainRate (double bytesPerSecond, int cable = -1);
    void SetPauses (double pauseMs, juce::int64 everyBytes);
    void StopTakingAfter (juce::int64 bytes);

    /** The drain counts start again; the cables' records stay (they hold the whole session). */
    void ClearRecords();

    /** The shortest time in which the pace set lets the device take what it took since
        ClearRecords (DrainModel::GetLimitMs). */
    double GetLimitMs() const;

    std::vector<juce::uint8> GetCableBytes (int cable) const;

    void SendToHost (EmulatedQorvan::Processor port, const juce::MidiMessage& message) override;
    void Unplug (EmulatedQorvan::Processor port) override;

private:
    struct PendingOut
    {
        UsbIpLink::Urb urb;
        double dueMs = 0.0;
    };

    void HandleSubmit (UsbIpLink::Urb urb) override;
    bool HandleUnlink (juce::uint32 seqnum) override;
    void run() override;

    void TakeOut (const UsbIpLink::Urb& urb);
    void SendReplies();
    static DrainModel::CableBytes CountMidiBytes (const std::vector<juce::uint8>& packets);

    EmulatedQorvan& mDevice;
    const int mHostPort;
    std::unique_ptr<UsbIpLink> mLink;
    UsbMidiFunction mFunction;

    // Bulk OUT: the URBs not answered yet, in order, and the pace (taken in this order of locks).
    mutable juce::CriticalSection mOutLock;
    std::deque<PendingOut> mOut;
    DrainModel mDrain;
    std::array<PieceSplitter, UsbMidiFunction::smNumCables> mSplitters;
    std::atomic<bool> mUnplugged { false };
    juce::WaitableEvent mOutChanged;

    // Bulk IN: the host's URBs waiting for replies, and the replies' packets waiting for URBs.
    juce::CriticalSection mInLock;
    std::deque<UsbIpLink::Urb> mIn;
    std::deque<juce::uint8> mReplies;

    mutable juce::CriticalSection mRecordLock;
    std::array<std::vector<juce::uint8>, UsbMidiFunction::smNumCables> mCableBytes;
    std::array<std::unique_ptr<juce::FileOutputStream>, UsbMidiFunction::smNumCables> mRecordFiles;

    JUCE_DECLARE_NON_COPYABLE (UsbQorvanDevice)
};
