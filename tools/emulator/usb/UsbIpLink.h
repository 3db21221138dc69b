#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

/**
    A USB device's side of a USB/IP connection to the kernel's virtual host controller (vhci-hcd),
    with no network: one end of a socket pair is handed to the controller through sysfs, the other
    carries the URB protocol (48-byte headers, big-endian). Attaching plugs the device in; closing
    the socket unplugs it.

    A thread of the link reads the host's commands and hands each submitted URB to the handler;
    the handler answers it with Complete, on any thread, at any time, or never.
*/
class UsbIpLink : private juce::Thread
{
public:
    static constexpr int smConnectionReset = -104; // -ECONNRESET: an unlinked URB
    static constexpr int smStall = -32; // -EPIPE

    struct Urb
    {
        juce::uint32 seqnum = 0;
        int endpoint = 0;
        bool in = false;

        /** Bytes the host's buffer holds (IN) or sends (OUT). */
        int length = 0;
        std::array<juce::uint8, 8> setup {};
        std::vector<juce::uint8> data;
    };

    class Handler
    {
    public:
        virtual ~Handler() = default;

        /** A URB to answer with Complete; called on the link's thread. */
        virtual void HandleSubmit (Urb urb) = 0;

        /** The host gives up a URB. True when it was still unanswered: it must never be
            completed then. */
        virtual bool HandleUnlink (juce::uint32 seqnum) = 0;
    };

    explicit UsbIpLink (Handler& handler);
    ~UsbIpLink() override;

    /** Plugs the device into a port of the virtual host controller (root only). Speed 2 is full
        speed. Retries for a while when the port is still busy with the last device. */
    bool Attach (int port, juce::uint32 deviceId, int speed, juce::String& error);

    /** Answers a URB: status 0 or a negative errno, the bytes done, and for IN the data. */
    bool Complete (juce::uint32 seqnum, int status, int actualLength, const juce::uint8* data = nullptr);

    /** Unplugs: the kernel sees the connection close. Never blocks; callable from any thread. */
    void Shutdown();

    /** Unplugs and waits for the link's thread to end. Not from within the handler. */
    void Close();

    bool IsOpen() const noexcept { return mOpen.load(); }

private:
    void run() override;
    bool ReadFully (void* buffer, size_t size);
    bool WriteFully (const void* buffer, size_t size);
    void Answer (const juce::uint8* header, const juce::uint8* data, int size);

    Handler& mHandler;
    int mSocket = -1;
    std::atomic<bool> mOpen { false };
    juce::CriticalSection mWriteLock;
    std::array<juce::uint8, 65536> mReadBuffer {};
    size_t mReadStart = 0, mReadEnd = 0;

    JUCE_DECLARE_NON_COPYABLE (UsbIpLink)
};
