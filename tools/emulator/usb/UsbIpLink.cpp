/*
 * Carries USB requests between the kernel's virtual host controller and a handler over a socket
 * pair. Attach passes one end to the kernel and starts the thread, whose loop in run decodes
 * commands and calls the handler; answers go back through Complete, possibly from other threads.
 * Reading belongs to the link's thread alone, while mWriteLock keeps answers whole and guards the
 * closing of the socket. Shutdown ends the connection but leaves the descriptor, which Close
 * releases once the thread has ended.
 */
#include "tools/emulator/usb/UsbIpLink.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
constexpr juce::uint32 cmdSubmit = 1;
constexpr juce::uint32 cmdUnlink = 2;
constexpr juce::uint32 retSubmit = 3;
constexpr juce::uint32 retUnlink = 4;
constexpr int headerSize = 48;

juce::uint32 Get32 (const juce::uint8* at)
{
    return ((juce::uint32) at[0] << 24) | ((juce::uint32) at[1] << 16) | ((juce::uint32) at[2] << 8) | (juce::uint32) at[3];
}

void Put32 (juce::uint8* at, juce::uint32 value)
{
    at[0] = (juce::uint8) (value >> 24);
    at[1] = (juce::uint8) (value >> 16);
    at[2] = (juce::uint8) (value >> 8);
    at[3] = (juce::uint8) value;
}
} // namespace

UsbIpLink::UsbIpLink (Handler& handler)
    : juce::Thread ("USB/IP link"),
      mHandler (handler)
{
}

UsbIpLink::~UsbIpLink()
{
    Close();
}

bool UsbIpLink::Attach (int port, juce::uint32 deviceId, int speed, juce::String& error)
{
    Close();
    // Bytes left over from an earlier connection would be taken for the start of the first header.
    // The thread that uses the buffer has ended by now.
    mReadStart = mReadEnd = 0;

    int ends[2];

    if (socketpair (AF_UNIX, SOCK_STREAM, 0, ends) != 0)
    {
        error = "no socket pair";
        return false;
    }

    // The kernel looks up the socket by its descriptor number in the writing process, so ends[1]
    // has to stay open until the write is done.
    const auto line = juce::String (port) + " " + juce::String (ends[1]) + " " + juce::String (deviceId) + " " + juce::String (speed);
    int result = -1;

    // After an unplug the controller frees its port a moment later.
    for (int attempt = 0; attempt < 50 && result != 0; ++attempt)
    {
        if (attempt > 0)
            juce::Thread::sleep (100);

        const auto fd = open ("/sys/devices/platform/vhci_hcd.0/attach", O_WRONLY);

        if (fd < 0)
        {
            error = "no virtual host controller: " + juce::String (std::strerror (errno));
            break;
        }

        result = write (fd, line.toRawUTF8(), (size_t) line.getNumBytesAsUTF8()) == (ssize_t) line.getNumBytesAsUTF8() ? 0 : errno;
        close (fd);

        if (result != 0)
            error = "attach refused: " + juce::String (std::strerror (result));

        // Only a busy port is worth another try; 50 attempts with 100 ms between them give up
        // after about five seconds.
        if (result != 0 && result != EBUSY)
            break;
    }

    // The controller holds its own reference to its end.
    close (ends[1]);

    if (result != 0)
    {
        close (ends[0]);
        return false;
    }

    error.clear();
    mSocket = ends[0];
    // Has to precede the thread: Answer drops everything while mOpen is false, and the first
    // request may come at once.
    mOpen = true;
    startThread();
    return true;
}

void UsbIpLink::Shutdown()
{
    // The lock is re-entrant, which Answer relies on when it calls this after a failed write.
    const juce::ScopedLock sl (mWriteLock);

    if (mOpen.exchange (false))
        shutdown (mSocket, SHUT_RDWR);
}

void UsbIpLink::Close()
{
    Shutdown();
    // The shutdown has woken a blocked recv, so the thread can end. Closing the descriptor before
    // that could leave the thread reading from a reused number.
    stopThread (-1);

    const juce::ScopedLock sl (mWriteLock);

    if (mSocket >= 0)
        close (mSocket);

    mSocket = -1;
}

// Fills the whole buffer or returns false, when the connection has ended or failed; part of the
// buffer may be written by then.
bool UsbIpLink::ReadFully (void* buffer, size_t size)
{
    auto* at = static_cast<juce::uint8*> (buffer);

    while (size > 0)
    {
        // What the host has sent is read in as much as there is: one call for many URBs.
        if (mReadStart == mReadEnd)
        {
            const auto got = recv (mSocket, mReadBuffer.data(), mReadBuffer.size(), 0);

            if (got < 0 && errno == EINTR)
                continue;

            if (got <= 0)
                return false;

            mReadStart = 0;
            mReadEnd = (size_t) got;
        }

        const auto part = juce::jmin (size, mReadEnd - mReadStart);
        std::memcpy (at, mReadBuffer.data() + mReadStart, part);
        mReadStart += part;
        at += part;
        size -= part;
    }

    return true;
}

bool UsbIpLink::WriteFully (const void* buffer, size_t size)
{
    const auto* at = static_cast<const char*> (buffer);

    while (size > 0)
    {
        // With MSG_NOSIGNAL a connection closed by the other end gives an error here instead of a
        // SIGPIPE that would end the process.
        const auto sent = send (mSocket, at, size, MSG_NOSIGNAL);

        if (sent < 0 && errno == EINTR)
            continue;

        if (sent <= 0)
            return false;

        at += sent;
        size -= (size_t) sent;
    }

    return true;
}

void UsbIpLink::Answer (const juce::uint8* header, const juce::uint8* data, int size)
{
    // Held across header and data, since answers from two threads must not mix in the one stream.
    const juce::ScopedLock sl (mWriteLock);

    if (! mOpen.load())
        return;

    // A partly written answer leaves the stream out of step, so the connection is given up.
    if (! WriteFully (header, headerSize) || (size > 0 && ! WriteFully (data, (size_t) size)))
        Shutdown();
}

bool UsbIpLink::Complete (juce::uint32 seqnum, int status, int actualLength, const juce::uint8* data)
{
    juce::uint8 header[headerSize] = {};
    Put32 (header, retSubmit);
    Put32 (header + 4, seqnum);
    Put32 (header + 20, (juce::uint32) status);
    Put32 (header + 24, (juce::uint32) actualLength);
    // An OUT answer reports its length but carries no data.
    Answer (header, data, data != nullptr ? actualLength : 0);
    return mOpen.load();
}

void UsbIpLink::run()
{
    juce::uint8 header[headerSize];

    while (! threadShouldExit() && ReadFully (header, sizeof (header)))
    {
        const auto command = Get32 (header);
        const auto seqnum = Get32 (header + 4);

        if (command == cmdSubmit)
        {
            Urb urb;
            urb.seqnum = seqnum;
            // The direction field is 0 for OUT and 1 for IN.
            urb.in = Get32 (header + 12) != 0;
            urb.endpoint = (int) Get32 (header + 16);
            urb.length = (int) Get32 (header + 24);
            std::memcpy (urb.setup.data(), header + 40, 8);
            const auto isoPackets = (int) Get32 (header + 32);

            // OUT data follows its header directly and has to be read even if nobody wants it, or
            // the next header would be read from the middle of it.
            if (! urb.in && urb.length > 0)
            {
                urb.data.resize ((size_t) urb.length);

                if (! ReadFully (urb.data.data(), urb.data.size()))
                    break;
            }

            // Isochronous descriptors follow; this device has no such endpoint, so skip them.
            if (isoPackets > 0)
            {
                std::vector<juce::uint8> skipped ((size_t) isoPackets * 16);

                if (! ReadFully (skipped.data(), skipped.size()))
                    break;
            }

            mHandler.HandleSubmit (std::move (urb));
        }
        else if (command == cmdUnlink)
        {
            // Offset 20 names the URB given up; seqnum is the unlink command's own number, and the
            // answer goes under that.
            const bool pending = mHandler.HandleUnlink (Get32 (header + 20));

            juce::uint8 answer[headerSize] = {};
            Put32 (answer, retUnlink);
            Put32 (answer + 4, seqnum);
            Put32 (answer + 20, (juce::uint32) (pending ? smConnectionReset : 0));
            Answer (answer, nullptr, 0);
        }
        else
        {
            // Without knowing the command there is no telling where the next header starts.
            break;
        }
    }

    // Also reached when the host hangs up, so that IsOpen turns false without a call of Close.
    Shutdown();
}
