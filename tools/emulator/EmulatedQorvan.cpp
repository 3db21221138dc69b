/*
 * Emulates the device's three MIDI ports: ReceiveBytes queues each piece, and one work thread
 * parses the pieces in order into identity requests, which it answers, and other SysEx messages,
 * which it checks as firmware images and records. The queue and its counters are guarded by
 * mQueueLock, the ports and records by mLock, and the transport pointer by mTransportLock. Replies
 * are collected under mLock but handed to the transport after its release, at once or through the
 * reply thread when a delay is set. Getters and setters of port state first wait for the pieces
 * received so far, so callers see a settled state.
 */
#include "tools/emulator/EmulatedQorvan.h"

#include "engine/Controller.h"
#include "tools/emulator/IntelHexRecords.h"

#include <BinaryData.h>
#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <deque>

namespace
{
juce::String DigestOf (const void* data, size_t size)
{
    return juce::SHA256 (data, size).toHexString();
}

// Pads to two digits, so 0x0a gives 0A in the error texts.
juce::String Hex (juce::uint8 byte)
{
    return juce::String::toHexString ((int) byte).paddedLeft ('0', 2).toUpperCase();
}

/** Data bytes that follow a status byte outside a SysEx. */
int DataBytesAfter (juce::uint8 status)
{
    // The mask joins the two message types with a single data byte, C0 to DF: 0xC5 & 0xE0 is 0xC0
    // and gives 1, while 0x93 & 0xE0 is 0x80 and gives 2.
    if (status < 0xf0)
        return (status & 0xe0) == 0xc0 ? 1 : 2;

    switch (status)
    {
        case 0xf1:
        case 0xf3:
            return 1;
        case 0xf2:
            return 2;
        default:
            return 0;
    }
}
} // namespace

//==============================================================================
/** Sends replies once their time has come. */
class EmulatedQorvan::ReplyThread : public juce::Thread
{
public:
    explicit ReplyThread (EmulatedQorvan& owner)
        : juce::Thread ("Emulated QorvanII replies"),
          mOwner (owner)
    {
    }

    // Stops the thread here, before the members that run() uses are destroyed. The limit of -1
    // waits as long as a delivery takes; replies not yet due are dropped.
    ~ReplyThread() override { stopThread (-1); }

    void Add (std::vector<Outgoing> out, double dueMs)
    {
        {
            const juce::ScopedLock sl (mLock);
            mPending.push_back ({ dueMs, std::move (out) });
        }

        // Wakes run(), which sleeps without limit while nothing is pending.
        notify();
    }

private:
    struct Pending
    {
        double dueMs;
        std::vector<Outgoing> out;
    };

    void run() override
    {
        while (! threadShouldExit())
        {
            std::vector<Outgoing> due;
            // Three cases: -1 sleeps until notify(), 0 means a batch was taken and the loop goes
            // round at once, and a positive value is the time left for the front batch.
            int waitMs = -1;

            {
                const juce::ScopedLock sl (mLock);
                const auto now = juce::Time::getMillisecondCounterHiRes();

                if (! mPending.empty())
                {
                    if (mPending.front().dueMs <= now)
                    {
                        due = std::move (mPending.front().out);
                        mPending.pop_front();
                        waitMs = 0;
                    }
                    else
                    {
                        // The cast cuts fractions off, so 0.4 ms left would become 0, which means
                        // "batch taken" below and would make the loop spin. At least 1 keeps it
                        // sleeping.
                        waitMs = juce::jmax (1, (int) (mPending.front().dueMs - now));
                    }
                }
            }

            // Delivered with mLock released, so Add() is not held up by a slow transport.
            if (! due.empty())
                mOwner.Deliver (due);
            else if (waitMs != 0)
                wait (waitMs);
        }
    }

    EmulatedQorvan& mOwner;
    juce::CriticalSection mLock;

    // Every reply waits the same time, so the earliest is always in front.
    std::deque<Pending> mPending;
};

//==============================================================================
/** Processes what ReceiveBytes took, in order. */
class EmulatedQorvan::WorkThread : public juce::Thread
{
public:
    explicit WorkThread (EmulatedQorvan& owner)
        : juce::Thread ("Emulated QorvanII"),
          mOwner (owner)
    {
    }

    // The thread sleeps on mQueueChanged, which stopThread does not signal. The owner must
    // therefore set mStopping and notify before destroying this object, or the unlimited wait here
    // would not end.
    ~WorkThread() override { stopThread (-1); }

private:
    void run() override { mOwner.ProcessReceived(); }

    EmulatedQorvan& mOwner;
};

//==============================================================================
EmulatedQorvan::EmulatedQorvan()
{
    struct Embedded
    {
        Processor port;
        int kind;
        const char* data;
        int size;
    };

    const Embedded embedded[] = {
        { Audio, Application, BinaryData::QV2_appap_syx, BinaryData::QV2_appap_syxSize },
        { Audio, Assets, BinaryData::QV2_assetsap_syx, BinaryData::QV2_assetsap_syxSize },
        { Graphics, Application, BinaryData::QV2_appga_syx, BinaryData::QV2_appga_syxSize },
        { Graphics, Assets, BinaryData::QV2_assetsga_syx, BinaryData::QV2_assetsga_syxSize },
        { Control, ControlFirmware, BinaryData::QV2_apptr_syx, BinaryData::QV2_apptr_syxSize },
    };

    // The data pointers refer to the embedded resources without copying them. Digests are left
    // empty and computed by ExpectedFor on first use.
    for (auto& e : embedded)
    {
        auto& expected = mPorts[(size_t) e.port].expected[(size_t) e.kind];
        expected.data = reinterpret_cast<const juce::uint8*> (e.data);
        expected.size = (size_t) e.size;
    }

    // A port reports versionBefore until an application or control firmware image has been
    // verified on it, then versionAfter.
    mPorts[Control].versionBefore = { 0, 0, 3, 9 };
    mPorts[Control].versionAfter = { 0, 0, 4, 1 };

    for (auto port : { Audio, Graphics })
    {
        mPorts[(size_t) port].versionBefore = { 0, 3, 1, 4 };
        mPorts[(size_t) port].versionAfter = { 0, 3, 2, 7 };
    }

    mWorkThread = std::make_unique<WorkThread> (*this);
    mWorkThread->startThread();
}

EmulatedQorvan::~EmulatedQorvan()
{
    {
        const std::lock_guard<std::mutex> ql (mQueueLock);
        // Set under the queue lock, so that a waiting thread cannot check its condition, miss the
        // change and then sleep through the notification.
        mStopping = true;
    }

    mQueueChanged.notify_all();
    // The work thread goes first because it can still schedule replies, which would use or create
    // the reply thread. Pieces still queued are not processed.
    mWorkThread = nullptr;
    mReplyThread = nullptr;
}

void EmulatedQorvan::SetTransport (Transport* transport)
{
    // Deliver holds the same lock while it calls the transport. Once this returns, no other thread
    // is still inside the old transport, and its owner can destroy it.
    const juce::ScopedLock tl (mTransportLock);
    mTransport = transport;
}

juce::String EmulatedQorvan::GetPortName (Processor port)
{
    switch (port)
    {
        case Control:
            return "Qorvan mkII Control";
        case Audio:
            return "Qorvan mkII Audio";
        case Graphics:
            return "Qorvan mkII Graphics";
    }

    return {};
}

juce::uint8 EmulatedQorvan::GetProcessorCode (Processor port)
{
    // The code is the port's number in the high half of the byte, so port 2 gives 0x20.
    return (juce::uint8) (port * 0x10);
}

//==============================================================================
void EmulatedQorvan::ReceiveBytes (Processor port, const juce::uint8* data, int size)
{
    // Taken before queueing, so the recorded arrival time does not include the wait for the work
    // thread.
    const auto timeMs = juce::Time::getMillisecondCounterHiRes();

    {
        const std::lock_guard<std::mutex> ql (mQueueLock);
        // The bytes are copied, so the caller can reuse its buffer as soon as this returns.
        mQueue.push_back ({ port, std::vector<juce::uint8> (data, data + size), timeMs });
        ++mNumReceived;
    }

    mQueueChanged.notify_all();

    // The sender's next look at the ports must find them gone, as it would with a real unplug.
    if (mUnplugArmed)
        WaitUntilProcessed();
}

bool EmulatedQorvan::WaitUntilProcessed (int timeoutMs) const
{
    // A transport called from the work thread may come back here through a getter. Waiting would
    // then never end, since the current piece is counted only after its delivery returns.
    if (juce::Thread::getCurrentThread() == mWorkThread.get())
        return true;

    std::unique_lock<std::mutex> ql (mQueueLock);
    // A snapshot, so later pieces do not prolong the wait: with 7 received, it ends once 7 are
    // processed even if an eighth has arrived. Stopping ends it too, because the work thread then
    // leaves the rest of the queue.
    const auto target = mNumReceived;
    const auto done = [this, target]
    { return mNumProcessed >= target || mStopping; };

    // A negative limit waits as long as needed; otherwise the result is false when time runs out
    // first.
    if (timeoutMs < 0)
    {
        mQueueChanged.wait (ql, done);
        return true;
    }

    return mQueueChanged.wait_for (ql, std::chrono::milliseconds (timeoutMs), done);
}

void EmulatedQorvan::ProcessReceived()
{
    for (;;)
    {
        Received received;

        {
            std::unique_lock<std::mutex> ql (mQueueLock);
            mQueueChanged.wait (ql, [this]
                                { return mStopping || ! mQueue.empty(); });

            if (mStopping)
                return;

            received = std::move (mQueue.front());
            mQueue.pop_front();
        }

        // Runs without the queue lock, so senders can go on queueing while a large piece is
        // parsed.
        Process (received);

        {
            const std::lock_guard<std::mutex> ql (mQueueLock);
            // Counted only after Process has returned. Whoever waits for this piece therefore
            // finds its records complete and its undelayed replies already delivered.
            ++mNumProcessed;
        }

        // Notifies all, because callers of WaitUntilProcessed share this condition with the work
        // thread.
        mQueueChanged.notify_all();
    }
}

void EmulatedQorvan::Process (const Received& received)
{
    const auto port = received.port;
    const auto* data = received.bytes.data();
    const auto size = (int) received.bytes.size();
    std::vector<Outgoing> replies, unplugs;
    int delayMs;

    {
        const juce::ScopedLock sl (mLock);
        auto& p = mPorts[(size_t) port];
        // The position of this piece in everything the port took since the last ClearRecords.
        // Images and errors carry offsets on this scale.
        const auto offset = (juce::int64) p.bytes.size();

        // Must precede the parsing: TakeByte and EndSysex take the last entry of pieces as the
        // current one.
        p.pieces.push_back ({ offset, size, received.timeMs });
        p.bytes.insert (p.bytes.end(), data, data + size);

        for (int i = 0; i < size;)
        {
            // The data bytes of a SysEx in one go: a firmware image is millions of them.
            if (p.inSysex)
            {
                int end = i;

                while (end < size && data[end] < 0x80)
                    ++end;

                p.sysex.insert (p.sysex.end(), data + i, data + end);
                i = end;

                // The piece ended within the SysEx. inSysex and sysex stay in the port, so the
                // next piece continues the same message.
                if (i == size)
                    break;
            }

            TakeByte (port, data[i], offset + i, replies);
            ++i;
        }

        if (p.unplugAfter >= 0 && (int) p.pieces.size() >= p.unplugAfter)
        {
            // Disarms this port, so the unplug fires once. Another port may still be armed, hence
            // the fresh look at all of them for mUnplugArmed.
            p.unplugAfter = -1;
            mUnplugArmed = std::any_of (mPorts.begin(), mPorts.end(), [] (const Port& other)
                                        { return other.unplugAfter >= 0; });

            for (int other = 0; other < smNumProcessors; ++other)
                if (p.unplugAll || other == port)
                    unplugs.push_back ({ (Processor) other, {}, true });
        }

        delayMs = mReplyDelayMs;
    }

    // mLock is released by now, so the transport is not called under it. Without a delay the
    // replies go out before the unplugs, and the host still gets the answer to the last piece;
    // delayed replies come after them.
    if (delayMs > 0 && ! replies.empty())
        Schedule (std::move (replies), delayMs);
    else
        Deliver (replies);

    Deliver (unplugs);
}

void EmulatedQorvan::TakeByte (Processor port, juce::uint8 byte, juce::int64 offset, std::vector<Outgoing>& out)
{
    auto& p = mPorts[(size_t) port];

    // A status byte ends a run of stray data, so the next stray byte is reported as a new error.
    if (byte >= 0x80)
        p.inStrayData = false;

    if (p.inSysex)
    {
        if (byte < 0x80)
        {
            p.sysex.push_back (byte);
            return;
        }

        if (byte == 0xf7)
        {
            p.sysex.push_back (byte);
            EndSysex (port, true, out);
            return;
        }

        AddError (port, offset, byte == 0xf0 ? juce::String ("a second F0 inside a SysEx: its F7 is missing") : "status byte " + Hex (byte) + " inside a SysEx");
        // Closes the broken message, then falls through so that the byte itself still counts. In
        // F0 01 02 F0 the first three bytes become an incomplete image and the second F0 opens a
        // new SysEx.
        EndSysex (port, false, out);
    }

    if (byte == 0xf0)
    {
        p.inSysex = true;
        p.sysex.assign (1, byte);
        p.sysexOffset = offset;
        // Process has already added the current piece, so its index is the size less one.
        p.sysexFirstPiece = (int) p.pieces.size() - 1;
        p.runningStatus = 0;
        p.dataBytesExpected = 0;
        return;
    }

    if (byte == 0xf7)
    {
        AddError (port, offset, "F7 outside a SysEx");
        return;
    }

    // Real-time bytes change neither the running status nor the data count. In 90 3C F8 64 the
    // count goes from 2 to 1, stays there over F8 and reaches 0 with 64.
    if (byte >= 0xf8)
        return;

    if (byte >= 0x80)
    {
        // Only channel messages set a running status; F1 to F6 clear it, so data beyond their own
        // is stray.
        p.runningStatus = byte < 0xf0 ? byte : 0;
        p.dataBytesExpected = DataBytesAfter (byte);
        return;
    }

    // Running status: a data byte after a complete channel message starts another of the same
    // kind. In 90 3C 64 3E 64 the count is 0 at 3E, is set to 2 again and drops to 1.
    if (p.dataBytesExpected == 0 && p.runningStatus != 0)
        p.dataBytesExpected = DataBytesAfter (p.runningStatus);

    if (p.dataBytesExpected == 0)
    {
        // One error for a run of them, not one per byte.
        if (! p.inStrayData)
            AddError (port, offset, "data byte " + Hex (byte) + " outside any message");

        p.inStrayData = true;
        return;
    }

    --p.dataBytesExpected;
}

void EmulatedQorvan::EndSysex (Processor port, bool complete, std::vector<Outgoing>& out)
{
    auto& p = mPorts[(size_t) port];
    p.inSysex = false;

    const auto& s = p.sysex;
    // Matches F0 7E, any device number, 06 01 F7. The device number in s[2] is deliberately left
    // out of the test, and an interrupted message does not qualify.
    const bool isIdentityRequest = complete && s.size() == 6 && s[1] == 0x7e && s[3] == 0x06 && s[4] == 0x01;

    if (isIdentityRequest)
    {
        ++p.identityRequests;
        AddReply (port, out);
        p.sysex.clear();
        return;
    }

    Image image;
    image.offset = p.sysexOffset;
    image.bytes = std::move (p.sysex);
    // The kind follows F0 and the four header bytes. A shorter message gets -1, which ExpectedFor
    // turns down.
    image.kind = image.bytes.size() > 5 ? image.bytes[5] : -1;
    image.complete = complete;
    image.firstPiece = p.sysexFirstPiece;
    // The piece with the closing F7, or with the status byte that cut the message off.
    image.lastPiece = (int) p.pieces.size() - 1;
    image.firstTimeMs = p.pieces[(size_t) image.firstPiece].timeMs;
    image.lastTimeMs = p.pieces.back().timeMs;
    p.sysex = {};

    if (complete)
    {
        Decode (port, image);
    }
    else
    {
        // TakeByte has already recorded the error. The expected digest is still filled in for
        // readers of the image, while its own digest stays unset.
        image.problem = "ended without its F7";

        if (auto* expected = ExpectedFor (port, image.kind))
            image.expectedDigest = expected->digest;
    }

    // Assets do not change the reported version, even when verified.
    if (image.verified && (image.kind == Application || image.kind == ControlFirmware))
        p.updated = true;

    p.images.push_back (std::move (image));
}

void EmulatedQorvan::Decode (Processor port, Image& image)
{
    const auto& b = image.bytes;
    // Computed before any check, over the whole message with F0 and F7, so a rejected image has
    // its digest too.
    image.digest = DigestOf (b.data(), b.size());

    // Turns a position in the image into one in the port's stream: byte 3 of an image starting at
    // 1000 is reported at 1003.
    auto fail = [&] (size_t at, const juce::String& what)
    {
        image.problem = what + " at byte offset " + juce::String (image.offset + (juce::int64) at);
        AddError (port, image.offset + (juce::int64) at, "image: " + what);
    };

    auto* expected = ExpectedFor (port, image.kind);

    if (expected != nullptr)
        image.expectedDigest = expected->digest;

    const juce::uint8 header[] = { 0xf0, 0x00, Controller::smManufacturerIdByte2, Controller::smManufacturerIdByte3, Controller::smFamilyByte };

    // Seven bytes are F0, four header bytes, the kind and F7. This check also keeps the
    // subtraction of 7 below from wrapping, and lets an image with no records through to the
    // record check.
    if (b.size() < 7)
        return fail (0, "too short for our header");

    // Starts at 1 because TakeByte opens each SysEx with F0.
    for (size_t i = 1; i < 5; ++i)
        if (b[i] != header[i])
            return fail (i, "header byte " + Hex (b[i]) + " is not " + Hex (header[i]));

    if (expected == nullptr)
        return fail (5, "kind " + Hex (b[5]) + " is not for this port");

    // The records between our header and the F7.
    const auto records = IntelHexRecords::Check (b.data() + 6, b.size() - 7);

    // The record check counts from the first byte after the kind, so 6 is added to get back to a
    // position in the image.
    if (! records.valid)
        return fail (6 + records.offset, records.problem);

    // Set before the digest is compared: well-formed records with other contents are decoded but
    // not verified.
    image.decoded = true;

    if (image.digest != image.expectedDigest)
    {
        image.problem = "digest differs from the expected image";
        AddError (port, image.offset, "image: digest differs from the expected image");
        return;
    }

    image.verified = true;
}

EmulatedQorvan::Expected* EmulatedQorvan::ExpectedFor (Processor port, int kind)
{
    if (! juce::isPositiveAndBelow (kind, 4))
        return nullptr;

    auto& expected = mPorts[(size_t) port].expected[(size_t) kind];

    // Not every port has an image for each kind; an empty slot means the kind does not belong to
    // this port.
    if (expected.data == nullptr)
        return nullptr;

    // Hashes the expected image once and keeps the result. This writes to the port, so callers
    // must hold mLock.
    if (expected.digest.isEmpty())
        expected.digest = DigestOf (expected.data, expected.size);

    return &expected;
}

void EmulatedQorvan::AddError (Processor port, juce::int64 offset, const juce::String& what)
{
    mErrors.push_back ({ port, offset, what });
}

//==============================================================================
juce::MidiMessage EmulatedQorvan::CreateIdentityReply (Processor port) const
{
    WaitUntilProcessed();
    const juce::ScopedLock sl (mLock);
    // Asks for no fault, so the reply is the correct one even when SetReplyFault has set another
    // for this port.
    return CreateReply (port, ReplyFault::None);
}

juce::MidiMessage EmulatedQorvan::CreateReply (Processor port, ReplyFault fault) const
{
    const auto& p = mPorts[(size_t) port];
    const auto& version = p.updated ? p.versionAfter : p.versionBefore;

    // The data between F0 and F7: 35 bytes.
    std::vector<juce::uint8> d (35, 0);
    // Positions here are one less than in the finished message, since createSysExMessage puts F0
    // in front and F7 behind: 35 bytes become 37. Bytes not set below stay 0.
    d[0] = 0x7e;
    d[1] = 0x7f;
    d[2] = 0x06;
    d[3] = 0x02;
    d[4] = 0x00;
    d[5] = Controller::smManufacturerIdByte2;
    d[6] = Controller::smManufacturerIdByte3;
    d[7] = Controller::smFamilyByte;

    for (size_t i = 0; i < 4; ++i)
        d[10 + i] = version[i];

    d[14] = GetProcessorCode (port);

    // Each fault spoils one property and leaves the rest valid. Flipping the lowest bit always
    // gives a different value that is still a data byte, and 0x30 lies beyond the codes 0x00, 0x10
    // and 0x20 of the three ports.
    switch (fault)
    {
        case ReplyFault::WrongManufacturer:
            d[6] ^= 0x01;
            break;
        case ReplyFault::WrongFamily:
            d[7] ^= 0x01;
            break;
        case ReplyFault::NotAReply:
            d[3] = 0x01;
            break;
        case ReplyFault::OneByteShort:
            d.pop_back();
            break;
        case ReplyFault::OneByteLong:
            d.push_back (0);
            break;
        case ReplyFault::UnknownProcessor:
            d[14] = 0x30;
            break;
        case ReplyFault::None:
        case ReplyFault::NoReply:
            break;
    }

    return juce::MidiMessage::createSysExMessage (d.data(), (int) d.size());
}

void EmulatedQorvan::AddReply (Processor port, std::vector<Outgoing>& out)
{
    auto& p = mPorts[(size_t) port];

    // Neither noise nor a reply goes out, and repliesSent stays as it is, though EndSysex has
    // already counted the request.
    if (p.fault == ReplyFault::NoReply)
        return;

    // The noise goes in front, so the host has to find the reply among other messages.
    for (auto& noise : CreateNoise (port, mNoiseBeforeReplies))
        out.push_back (std::move (noise));

    out.push_back ({ port, CreateReply (port, p.fault) });
    ++p.repliesSent;
}

std::vector<EmulatedQorvan::Outgoing> EmulatedQorvan::CreateNoise (Processor port, int count)
{
    std::vector<Outgoing> out;

    // The seed carries over from call to call, so a burst also depends on the noise made before
    // it. Callers hold mLock because of that.
    for (int i = 0; i < count; ++i)
    {
        // xorshift32: the same burst on every run.
        mNoiseSeed ^= mNoiseSeed << 13;
        mNoiseSeed ^= mNoiseSeed >> 17;
        mNoiseSeed ^= mNoiseSeed << 5;

        // Channel, value and controller value come from different bits. A seed of 0x12345678 gives
        // channel 9, value 86 and controller value 52.
        const int channel = 1 + (int) (mNoiseSeed % 16);
        const auto value = (juce::uint8) ((mNoiseSeed >> 8) & 0x7f);

        // Cycles through four messages: a count of 6 ends with a second note on and note off. A
        // note off draws its own channel and note, so it need not match the note on before it.
        switch (i % 4)
        {
            case 0:
                out.push_back ({ port, juce::MidiMessage::noteOn (channel, value, (juce::uint8) 100) });
                break;
            case 1:
                out.push_back ({ port, juce::MidiMessage::noteOff (channel, value) });
                break;
            case 2:
                out.push_back ({ port, juce::MidiMessage::controllerEvent (channel, value, (mNoiseSeed >> 16) & 0x7f) });
                break;
            default:
                out.push_back ({ port, juce::MidiMessage::midiClock() });
                break;
        }
    }

    return out;
}

void EmulatedQorvan::Deliver (const std::vector<Outgoing>& out)
{
    // Held for the whole batch, so batches from the work thread, the reply thread and
    // SendNoiseBurst do not mix. With no transport set, the batch is dropped.
    const juce::ScopedLock tl (mTransportLock);

    if (mTransport == nullptr)
        return;

    for (auto& o : out)
    {
        if (o.unplug)
            mTransport->Unplug (o.port);
        else
            mTransport->SendToHost (o.port, o.message);
    }
}

void EmulatedQorvan::Schedule (std::vector<Outgoing> out, int delayMs)
{
    const juce::ScopedLock sl (mLock);

    // The reply thread is created with the first delayed reply and then kept until destruction.
    if (mReplyThread == nullptr)
    {
        mReplyThread = std::make_unique<ReplyThread> (*this);
        mReplyThread->startThread();
    }

    mReplyThread->Add (std::move (out), juce::Time::getMillisecondCounterHiRes() + delayMs);
}

//==============================================================================
void EmulatedQorvan::SetVersions (Processor port, Version before, Version after)
{
    // As in the other setters, the wait makes the change apply only to pieces received after it.
    WaitUntilProcessed();
    const juce::ScopedLock sl (mLock);
    mPorts[(size_t) port].versionBefore = before;
    mPorts[(size_t) port].versionAfter = after;
}

EmulatedQorvan::Version EmulatedQorvan::GetReportedVersion (Processor port) const
{
    WaitUntilProcessed();
    const juce::ScopedLock sl (mLock);
    const auto& p = mPorts[(size_t) port];
    return p.updated ? p.versionAfter : p.versionBefore;
}

void EmulatedQorvan::SetExpectedImage (Processor port, int kind, const void* data, size_t size)
{
    WaitUntilProcessed();
    jassert (juce::isPositiveAndBelow (kind, 4));

    const juce::ScopedLock sl (mLock);
    auto& expected = mPorts[(size_t) port].expected[(size_t) kind];
    const auto* bytes = static_cast<const juce::uint8*> (data);
    // Keeps a copy, so the caller's data need not outlive the call. data is set after the
    // assignment, which may move the buffer, and the digest is emptied so that ExpectedFor
    // computes it anew.
    expected.owned.assign (bytes, bytes + size);
    expected.data = expected.owned.data();
    expected.size = size;
    expected.digest = {};
}

void EmulatedQorvan::UnplugAfterPieces (Processor port, int pieces, bool allPorts)
{
    WaitUntilProcessed();
    const juce::ScopedLock sl (mLock);
    mPorts[(size_t) port].unplugAfter = pieces;
    mPorts[(size_t) port].unplugAll = allPorts;
    // Makes ReceiveBytes wait for processing from now on. A negative count does not arm anything,
    // but leaves an unplug armed on another port in force.
    mUnplugArmed = mUnplugArmed || pieces >= 0;
}

void EmulatedQorvan::SetReplyFault (Processor port, ReplyFault fault)
{
    WaitUntilProcessed();
    const juce::ScopedLock sl (mLock);
    mPorts[(size_t) port].fault = fault;
}

void EmulatedQorvan::SetReplyDelayMs (int delayMs)
{
    WaitUntilProcessed();
    const juce::ScopedLock sl (mLock);
    mReplyDelayMs = delayMs;
}

void EmulatedQorvan::SendNoiseBurst (Processor port, int count)
{
    WaitUntilProcessed();
    std::vector<Outgoing> out;

    {
        const juce::ScopedLock sl (mLock);
        // Made under mLock because it advances the seed, then delivered on the caller's thread
        // after the release.
        out = CreateNoise (port, count);
    }

    Deliver (out);
}

void EmulatedQorvan::SetNoiseBeforeReplies (int count)
{
    WaitUntilProcessed();
    const juce::ScopedLock sl (mLock);
    mNoiseBeforeReplies = count;
}

//==============================================================================
std::vector<juce::uint8> EmulatedQorvan::GetBytesReceived (Processor port) const
{
    WaitUntilProcessed();
    const juce::ScopedLock sl (mLock);
    // Returns a copy made under the lock, so the caller can read it while more bytes arrive.
    return mPorts[(size_t) port].bytes;
}

std::vector<EmulatedQorvan::Piece> EmulatedQorvan::GetPieces (Processor port) const
{
    WaitUntilProcessed();
    const juce::ScopedLock sl (mLock);
    return mPorts[(size_t) port].pieces;
}

std::vector<EmulatedQorvan::Image> EmulatedQorvan::GetImages (Processor port) const
{
    WaitUntilProcessed();
    const juce::ScopedLock sl (mLock);
    // Holds finished messages only: a SysEx still waiting for its end is not among them, nor are
    // identity requests.
    return mPorts[(size_t) port].images;
}

int EmulatedQorvan::GetNumImagesVerified (Processor port) const
{
    WaitUntilProcessed();
    const juce::ScopedLock sl (mLock);
    int count = 0;

    // Counts transfers, so the same image sent and verified twice counts as 2.
    for (auto& image : mPorts[(size_t) port].images)
        if (image.verified)
            ++count;

    return count;
}

bool EmulatedQorvan::HasVerified (Processor port, int kind) const
{
    WaitUntilProcessed();
    const juce::ScopedLock sl (mLock);

    for (auto& image : mPorts[(size_t) port].images)
        if (image.verified && image.kind == kind)
            return true;

    return false;
}

std::vector<EmulatedQorvan::Error> EmulatedQorvan::GetErrors() const
{
    WaitUntilProcessed();
    const juce::ScopedLock sl (mLock);
    return mErrors;
}

int EmulatedQorvan::GetNumIdentityRequests (Processor port) const
{
    WaitUntilProcessed();
    const juce::ScopedLock sl (mLock);
    return mPorts[(size_t) port].identityRequests;
}

int EmulatedQorvan::GetNumRepliesSent (Processor port) const
{
    WaitUntilProcessed();
    const juce::ScopedLock sl (mLock);
    return mPorts[(size_t) port].repliesSent;
}

void EmulatedQorvan::ClearRecords()
{
    WaitUntilProcessed();
    const juce::ScopedLock sl (mLock);

    // Clears what was received, not how the device is set up: expected images, versions, faults
    // and the updated state remain, so an updated port goes on reporting its new version.
    for (auto& p : mPorts)
    {
        p.bytes.clear();
        p.pieces.clear();
        p.images.clear();
        // An open SysEx must be dropped together with the pieces, because sysexFirstPiece would
        // otherwise point into the emptied list. The rest of such a message then counts as stray
        // data.
        p.inSysex = false;
        p.sysex.clear();
        p.runningStatus = 0;
        p.dataBytesExpected = 0;
        p.inStrayData = false;
        p.identityRequests = 0;
        p.repliesSent = 0;
    }

    mErrors.clear();
}
