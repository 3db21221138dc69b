#include "tools/emulator/usb/UsbQorvanDevice.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace
{
constexpr juce::uint32 deviceId = (1 << 16) | 2; // bus 1, device 2
constexpr int fullSpeed = 2;

bool CardIsListed()
{
    std::ifstream cards ("/proc/asound/cards");
    std::stringstream text;
    text << cards.rdbuf();
    return text.str().find ("Qorvan mkII") != std::string::npos;
}
} // namespace

UsbQorvanDevice::UsbQorvanDevice (EmulatedQorvan& device, int hostPort)
    : juce::Thread ("USB emulated QorvanII"),
      mDevice (device),
      mHostPort (hostPort)
{
    mDevice.SetTransport (this);
    startThread();
}

UsbQorvanDevice::~UsbQorvanDevice()
{
    mDevice.SetTransport (nullptr);

    if (mLink != nullptr)
        mLink->Close();

    stopThread (-1);
}

bool UsbQorvanDevice::Plug (juce::String& error)
{
    {
        const juce::ScopedLock sl (mOutLock);
        mOut.clear();

        for (auto& splitter : mSplitters)
            splitter.Reset();

        mFunction.Reset();
        mUnplugged = false;
    }

    {
        const juce::ScopedLock sl (mInLock);
        mIn.clear();
        mReplies.clear();
    }

    if (mLink == nullptr)
        mLink = std::make_unique<UsbIpLink> (static_cast<UsbIpLink::Handler&> (*this));

    if (! mLink->Attach (mHostPort, deviceId, fullSpeed, error))
        return false;

    // Enumeration, then the sound card with its ports: about half a second.
    for (int i = 0; i < 200; ++i)
    {
        if (mFunction.IsConfigured() && CardIsListed())
            return true;

        juce::Thread::sleep (50);
    }

    error = mFunction.IsConfigured() ? "configured, but the kernel made no sound card of it" : "the kernel did not configure the device";
    return false;
}

bool UsbQorvanDevice::Replug (juce::String& error)
{
    if (mLink != nullptr)
        mLink->Close();

    // Gone long enough for the host to see it go, as a restart takes a moment.
    for (int i = 0; i < 100 && CardIsListed(); ++i)
        juce::Thread::sleep (50);

    juce::Thread::sleep (500);
    return Plug (error);
}

bool UsbQorvanDevice::IsPlugged() const noexcept
{
    return mLink != nullptr && mLink->IsOpen();
}

bool UsbQorvanDevice::SetRecordFolder (const juce::File& folder)
{
    if (! folder.createDirectory())
        return false;

    const juce::ScopedLock sl (mRecordLock);

    for (size_t i = 0; i < mRecordFiles.size(); ++i)
    {
        mRecordFiles[i] = std::make_unique<juce::FileOutputStream> (folder.getChildFile ("cable-" + juce::String (i) + ".bin"));

        if (mRecordFiles[i]->failedToOpen())
            return false;
    }

    return true;
}

void UsbQorvanDevice::SetDrainRate (double bytesPerSecond, int cable)
{
    const juce::ScopedLock sl (mOutLock);
    mDrain.SetRate (bytesPerSecond, cable);
}

void UsbQorvanDevice::SetPauses (double pauseMs, juce::int64 everyBytes)
{
    const juce::ScopedLock sl (mOutLock);
    mDrain.SetPauses (pauseMs, everyBytes);
}

void UsbQorvanDevice::StopTakingAfter (juce::int64 bytes)
{
    const juce::ScopedLock sl (mOutLock);
    mDrain.StopAfter (bytes);
}

void UsbQorvanDevice::ClearRecords()
{
    const juce::ScopedLock sl (mOutLock);
    mDrain.Reset();
}

double UsbQorvanDevice::GetLimitMs() const
{
    const juce::ScopedLock sl (mOutLock);
    return mDrain.GetLimitMs();
}

std::vector<juce::uint8> UsbQorvanDevice::GetCableBytes (int cable) const
{
    const juce::ScopedLock sl (mRecordLock);
    return mCableBytes[(size_t) cable];
}

//==============================================================================
DrainModel::CableBytes UsbQorvanDevice::CountMidiBytes (const std::vector<juce::uint8>& packets)
{
    DrainModel::CableBytes counts {};
    UsbMidiFunction::DecodePackets (packets.data(), (int) packets.size(), [&counts] (int cable, const juce::uint8*, int size)
                                    {
                                        if (juce::isPositiveAndBelow (cable, (int) counts.size()))
                                            counts[(size_t) cable] += size; });
    return counts;
}

void UsbQorvanDevice::HandleSubmit (UsbIpLink::Urb urb)
{
    if (urb.endpoint == 0)
    {
        const auto answer = mFunction.AnswerControl (urb.setup);

        if (answer.stall)
            mLink->Complete (urb.seqnum, UsbIpLink::smStall, 0);
        else
            mLink->Complete (urb.seqnum, 0, urb.in ? (int) answer.data.size() : urb.length, urb.in ? answer.data.data() : nullptr);

        return;
    }

    if (urb.in && urb.endpoint == UsbMidiFunction::smInEndpoint)
    {
        {
            const juce::ScopedLock sl (mInLock);
            mIn.push_back (std::move (urb));
        }

        SendReplies();
        return;
    }

    if (! urb.in && urb.endpoint == UsbMidiFunction::smOutEndpoint)
    {
        const juce::ScopedLock sl (mOutLock);
        const auto now = juce::Time::getMillisecondCounterHiRes();
        const auto due = mDrain.Take (CountMidiBytes (urb.data), now);

        // Taken at once when nothing waits ahead of it: a hop to the drain thread would cost the
        // emulated bus more than the device's own pace.
        if (mOut.empty() && due >= 0.0 && due <= now)
        {
            TakeOut (urb);
            mLink->Complete (urb.seqnum, 0, urb.length);
            return;
        }

        mOut.push_back ({ std::move (urb), due });
        mOutChanged.signal();
        return;
    }

    mLink->Complete (urb.seqnum, UsbIpLink::smStall, 0);
}

bool UsbQorvanDevice::HandleUnlink (juce::uint32 seqnum)
{
    // Under the lock the OUT transfer being taken is either still listed or already answered.
    {
        const juce::ScopedLock sl (mOutLock);

        for (auto i = mOut.begin(); i != mOut.end(); ++i)
        {
            if (i->urb.seqnum == seqnum)
            {
                mOut.erase (i);
                return true;
            }
        }
    }

    const juce::ScopedLock sl (mInLock);

    for (auto i = mIn.begin(); i != mIn.end(); ++i)
    {
        if (i->seqnum == seqnum)
        {
            mIn.erase (i);
            return true;
        }
    }

    return false;
}

void UsbQorvanDevice::run()
{
    while (! threadShouldExit())
    {
        int waitMs = 100;

        {
            const juce::ScopedLock sl (mOutLock);

            if (! mOut.empty() && mOut.front().dueMs >= 0.0)
            {
                const auto now = juce::Time::getMillisecondCounterHiRes();

                if (mOut.front().dueMs <= now)
                {
                    TakeOut (mOut.front().urb);
                    mLink->Complete (mOut.front().urb.seqnum, 0, mOut.front().urb.length);
                    mOut.pop_front();
                    continue;
                }

                waitMs = juce::jmin (100, (int) (mOut.front().dueMs - now));
            }
        }

        // The last part of a millisecond is slept, so that a transfer is taken when its time
        // comes and not up to a millisecond later, which would slow the device below its pace.
        if (waitMs <= 0)
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        else
            mOutChanged.wait (waitMs);
    }
}

void UsbQorvanDevice::TakeOut (const UsbIpLink::Urb& urb)
{
    UsbMidiFunction::DecodePackets (urb.data.data(), (int) urb.data.size(), [this] (int cable, const juce::uint8* bytes, int size)
                                    {
                                        if (! juce::isPositiveAndBelow (cable, UsbMidiFunction::smNumCables))
                                            return;

                                        mSplitters[(size_t) cable].Add (bytes, size, [this, cable] (const juce::uint8* piece, int pieceSize)
                                                                        {
                                                                            // Once unplugged the device takes nothing, not even the rest of this transfer.
                                                                            if (mUnplugged.load())
                                                                                return;

                                                                            {
                                                                                const juce::ScopedLock rl (mRecordLock);
                                                                                auto& record = mCableBytes[(size_t) cable];
                                                                                record.insert (record.end(), piece, piece + pieceSize);

                                                                                if (auto& file = mRecordFiles[(size_t) cable])
                                                                                {
                                                                                    file->write (piece, (size_t) pieceSize);
                                                                                    file->flush();
                                                                                }
                                                                            }

                                                                            mDevice.ReceiveBytes ((EmulatedQorvan::Processor) cable, piece, pieceSize);
                                                                        }); });
}

//==============================================================================
void UsbQorvanDevice::SendToHost (EmulatedQorvan::Processor port, const juce::MidiMessage& message)
{
    const auto packets = UsbMidiFunction::EncodeMessage ((int) port, message.getRawData(), message.getRawDataSize());

    {
        const juce::ScopedLock sl (mInLock);
        mReplies.insert (mReplies.end(), packets.begin(), packets.end());
    }

    SendReplies();
}

void UsbQorvanDevice::SendReplies()
{
    const juce::ScopedLock sl (mInLock);

    while (! mIn.empty() && ! mReplies.empty() && mLink != nullptr)
    {
        const auto& urb = mIn.front();
        const auto size = (size_t) juce::jmin ((int) mReplies.size(), urb.length / 4 * 4, UsbMidiFunction::smMaxPacketSize);
        std::vector<juce::uint8> transfer (mReplies.begin(), mReplies.begin() + (long) size);
        mReplies.erase (mReplies.begin(), mReplies.begin() + (long) size);
        mLink->Complete (urb.seqnum, 0, (int) size, transfer.data());
        mIn.pop_front();
    }
}

void UsbQorvanDevice::Unplug (EmulatedQorvan::Processor)
{
    mUnplugged = true;

    if (mLink != nullptr)
        mLink->Shutdown();
}
