#include "bench/ReferenceSender.h"

#include <chrono>
#include <thread>

ReferenceSender::ReferenceSender (MidiPlatform& platform, const juce::OwnedArray<FirmwareUpdate>& catalogue, bool brisenMode)
    : juce::Thread ("Reference sender"),
      mPlatform (platform)
{
    // Applications and the control firmware first, the assets after them on the same port.
    for (const bool assets : { false, true })
    {
        for (auto* update : catalogue)
        {
            const bool isAssets = update->GetFirmwareUpdateName().contains ("Assets");

            if (isAssets != assets || (isAssets && brisenMode))
                continue;

            auto chain = std::find_if (mChains.begin(), mChains.end(), [update] (const Chain& c)
                                       { return c.portName == update->GetDeviceName(); });

            if (chain == mChains.end())
            {
                mChains.emplace_back();
                chain = mChains.end() - 1;
                chain->portName = update->GetDeviceName();
            }

            chain->images.push_back (update);
            mChunkDelayMs = update->GetChunkDelayTime();
        }
    }
}

ReferenceSender::~ReferenceSender()
{
    stopThread (-1);
}

int ReferenceSender::GetNumTicks() const
{
    int longest = 0;

    for (auto& chain : mChains)
    {
        int ticks = 0;

        for (auto* image : chain.images)
            ticks += (int) image->GetNumberOfChunks() + 1;

        longest = juce::jmax (longest, ticks);
    }

    return longest;
}

bool ReferenceSender::Tick (Chain& chain)
{
    if (chain.image >= chain.images.size())
        return false;

    auto* image = chain.images[chain.image];

    if (chain.chunk >= image->GetNumberOfChunks())
    {
        ++chain.image;
        chain.chunk = 0;
        return chain.image < chain.images.size();
    }

    const auto bytes = image->GetChunk (chain.chunk);
    const juce::MidiMessage message (bytes.getRawDataPointer(), bytes.size(), 0.0);

    const auto result = chain.output != nullptr ? chain.output->SendMessageNow (message)
                                                : MidiPlatform::SendResult::Failed;

    // A device with no room yet is offered the same piece next tick, as the updater does.
    if (result == MidiPlatform::SendResult::NotYet)
        return true;

    if (result != MidiPlatform::SendResult::Sent)
        ++mFailedSends;

    ++chain.chunk;
    return true;
}

void ReferenceSender::run()
{
    const auto names = mPlatform.GetOutputDeviceNames();

    for (auto& chain : mChains)
        chain.output = mPlatform.OpenOutputDevice (names.indexOf (chain.portName));

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto delay = std::chrono::milliseconds (mChunkDelayMs);
    bool running = true;

    for (int tick = 1; running && ! threadShouldExit(); ++tick)
    {
        std::this_thread::sleep_until (start + tick * delay);
        running = false;

        for (auto& chain : mChains)
            running = Tick (chain) || running;
    }

    mDurationSeconds = std::chrono::duration<double> (Clock::now() - start).count();

    for (auto& chain : mChains)
        chain.output.reset();
}
