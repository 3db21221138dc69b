#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

/**
    A model of the QorvanII as its three processors behave towards the host, apart from any MIDI
    transport: bytes come in per port through ReceiveBytes, messages go out per port through the
    Transport.

    Each port takes its bytes as a MIDI byte-stream receiver does and checks them: one SysEx at a
    time, F0 first, only data bytes until F7. A second F0 or any other status byte inside a SysEx
    (so also a new message before the F7) is an error at its byte offset in the port's stream. Every
    SysEx other than the identity request is taken for a firmware image and decoded: our header
    after F0 (00 6A 51 32 kind), Intel HEX records with their checksums and addresses, the EOF
    record last. An image is verified when it arrived whole, decoded cleanly and its digest equals
    the digest of the image the port expects for its kind. A processor that has verified its
    application image (the control firmware on the control port) reports the version it carries
    from then on.

    Faults on demand: unplugging after a number of pieces, no replies, damaged replies, bursts of
    unrelated MIDI and slow replies. Every method may be called from any thread.

    The model does its work on a thread of its own, as the device does: ReceiveBytes only notes the
    bytes and their time of arrival, so the sender's thread is not held up by decoding and digests.
    Each method that reads or sets the model's state first waits until what was received before
    the call has been processed, so
    a caller sees the records, versions and replies of everything it has sent.
*/
class EmulatedQorvan
{
public:
    /** The three processors, each on a port of its own; the values match Controller::FirmwareTypes. */
    enum Processor
    {
        Control = 0,
        Audio = 1,
        Graphics = 2
    };

    static constexpr int smNumProcessors = 3;

    /** Image kinds, the byte after our header's family byte. */
    enum ImageKind
    {
        Application = 0x01,
        Assets = 0x02,
        ControlFirmware = 0x03
    };

    /** How identity replies go wrong. */
    enum class ReplyFault
    {
        None,
        NoReply,
        WrongManufacturer,
        WrongFamily,
        NotAReply,
        OneByteShort,
        OneByteLong,
        UnknownProcessor
    };

    /** The MIDI connection beneath the model. */
    class Transport
    {
    public:
        virtual ~Transport() = default;

        /** A message from the processor's port to the host. */
        virtual void SendToHost (Processor port, const juce::MidiMessage& message) = 0;

        /** The port, its input and its output, goes away. */
        virtual void Unplug (Processor port) = 0;
    };

    /** One message received from the host on a port. */
    struct Piece
    {
        juce::int64 offset = 0;
        int size = 0;
        double timeMs = 0.0;
    };

    /** One SysEx other than the identity request, as received on a port. */
    struct Image
    {
        int kind = -1;
        juce::int64 offset = 0;
        std::vector<juce::uint8> bytes;
        int firstPiece = 0;
        int lastPiece = 0;
        double firstTimeMs = 0.0;
        double lastTimeMs = 0.0;

        /** Ended with its F7. */
        bool complete = false;

        /** The header and every record decoded cleanly. */
        bool decoded = false;

        /** Complete, decoded, and its digest equals the expected image's. */
        bool verified = false;

        /** SHA-256 of every byte from F0 to F7, in hex; empty until complete. */
        juce::String digest;

        /** SHA-256 of the image this port expects for the kind; empty if none is expected. */
        juce::String expectedDigest;

        /** The first problem found decoding it; empty when none. */
        juce::String problem;
    };

    /** A fault in a port's byte stream. */
    struct Error
    {
        Processor port = Control;

        /** Byte offset in the port's stream. */
        juce::int64 offset = 0;
        juce::String what;
    };

    EmulatedQorvan();
    ~EmulatedQorvan();

    /** Where replies go; null detaches. The transport must outlive its attachment. */
    void SetTransport (Transport* transport);

    /** Bytes of one message from the host on a port, exactly as the port delivered them. Returns
        at once unless an unplug is armed (UnplugAfterPieces), which then happens before it returns. */
    void ReceiveBytes (Processor port, const juce::uint8* data, int size);

    /** Waits until everything received before the call has been processed and its replies handed to
        the transport (delayed replies excepted). False if that took longer than timeoutMs (below 0:
        no limit). Answers true at once on the model's own thread, from inside a transport call. */
    bool WaitUntilProcessed (int timeoutMs = -1) const;

    static juce::String GetPortName (Processor port);
    static juce::uint8 GetProcessorCode (Processor port);

    /** The identity reply the processor would send now, with no fault. */
    juce::MidiMessage CreateIdentityReply (Processor port) const;

    //==============================================================================
    using Version = std::array<juce::uint8, 4>;

    /** The version reported before an update, and the one after its image was verified. */
    void SetVersions (Processor port, Version before, Version after);
    Version GetReportedVersion (Processor port) const;

    /** The image this port expects for a kind, in place of the embedded one. Copied. */
    void SetExpectedImage (Processor port, int kind, const void* data, size_t size);

    //==============================================================================
    /** After that many pieces on the port, unplug the port (or, with allPorts, all three). */
    void UnplugAfterPieces (Processor port, int pieces, bool allPorts);

    void SetReplyFault (Processor port, ReplyFault fault);

    /** Replies wait that long before they go out (0: at once). */
    void SetReplyDelayMs (int delayMs);

    /** Sends that many unrelated messages (notes, controllers, clock) on the port now. */
    void SendNoiseBurst (Processor port, int count);

    /** Each identity reply is preceded by that many unrelated messages. */
    void SetNoiseBeforeReplies (int count);

    //==============================================================================
    std::vector<juce::uint8> GetBytesReceived (Processor port) const;
    std::vector<Piece> GetPieces (Processor port) const;
    std::vector<Image> GetImages (Processor port) const;
    int GetNumImagesVerified (Processor port) const;
    bool HasVerified (Processor port, int kind) const;
    std::vector<Error> GetErrors() const;
    int GetNumIdentityRequests (Processor port) const;
    int GetNumRepliesSent (Processor port) const;

    /** Forgets what was received, the images and the errors; versions stay. */
    void ClearRecords();

private:
    class ReplyThread;
    class WorkThread;

    // Bytes as ReceiveBytes took them, waiting for the model's thread.
    struct Received
    {
        Processor port;
        std::vector<juce::uint8> bytes;
        double timeMs;
    };

    // A message to send, or the port to unplug.
    struct Outgoing
    {
        Processor port;
        juce::MidiMessage message;
        bool unplug = false;
    };

    struct Expected
    {
        const juce::uint8* data = nullptr;
        size_t size = 0;
        std::vector<juce::uint8> owned;
        juce::String digest;
    };

    struct Port
    {
        std::vector<juce::uint8> bytes;
        std::vector<Piece> pieces;
        std::vector<Image> images;
        bool inSysex = false;
        std::vector<juce::uint8> sysex;
        juce::int64 sysexOffset = 0;
        int sysexFirstPiece = 0;
        juce::uint8 runningStatus = 0;
        int dataBytesExpected = 0;
        bool inStrayData = false;
        int identityRequests = 0;
        int repliesSent = 0;
        Version versionBefore {};
        Version versionAfter {};
        bool updated = false;
        ReplyFault fault = ReplyFault::None;
        int unplugAfter = -1;
        bool unplugAll = false;
        std::array<Expected, 4> expected;
    };

    void ProcessReceived();
    void Process (const Received& received);
    void TakeByte (Processor port, juce::uint8 byte, juce::int64 offset, std::vector<Outgoing>& out);
    void EndSysex (Processor port, bool complete, std::vector<Outgoing>& out);
    void Decode (Processor port, Image& image);
    Expected* ExpectedFor (Processor port, int kind);
    void AddError (Processor port, juce::int64 offset, const juce::String& what);
    void AddReply (Processor port, std::vector<Outgoing>& out);
    juce::MidiMessage CreateReply (Processor port, ReplyFault fault) const;
    std::vector<Outgoing> CreateNoise (Processor port, int count);
    void Deliver (const std::vector<Outgoing>& out);
    void Schedule (std::vector<Outgoing> out, int delayMs);

    // What ReceiveBytes took and the model's thread has not yet processed; counted both ways so
    // that a waiter knows when its own sends are done.
    mutable std::mutex mQueueLock;
    mutable std::condition_variable mQueueChanged;
    std::deque<Received> mQueue;
    juce::uint64 mNumReceived = 0;
    juce::uint64 mNumProcessed = 0;
    bool mStopping = false;
    std::atomic<bool> mUnplugArmed { false };
    std::unique_ptr<WorkThread> mWorkThread;

    mutable juce::CriticalSection mLock;
    std::array<Port, smNumProcessors> mPorts;
    std::vector<Error> mErrors;
    int mReplyDelayMs = 0;
    int mNoiseBeforeReplies = 0;
    juce::uint32 mNoiseSeed = 1;

    juce::CriticalSection mTransportLock;
    Transport* mTransport = nullptr;
    std::unique_ptr<ReplyThread> mReplyThread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmulatedQorvan)
};
