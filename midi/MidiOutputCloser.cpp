#include "midi/MidiOutputCloser.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

// Shared with the threads, which may outlive the closer.
struct MidiOutputCloser::State
{
    mutable std::mutex mutex;
    mutable std::condition_variable ended;
    juce::StringArray closing;
};

MidiOutputCloser::MidiOutputCloser (int waitOnDestructionMs)
    : mState (std::make_shared<State>()),
      mWaitOnDestructionMs (waitOnDestructionMs)
{
}

MidiOutputCloser::~MidiOutputCloser()
{
    WaitUntilIdle (mWaitOnDestructionMs);
}

void MidiOutputCloser::Close (const juce::String& port, std::function<void()> close)
{
    {
        const std::lock_guard<std::mutex> lock (mState->mutex);
        mState->closing.add (port);
    }

    auto run = [state = mState, port, close = std::move (close)]
    {
        close();

        const std::lock_guard<std::mutex> lock (state->mutex);
        // One entry per close: a port may be closing twice at once.
        state->closing.remove (state->closing.indexOf (port));
        state->ended.notify_all();
    };

    try
    {
        std::thread (run).detach();
    }
    catch (const std::system_error&)
    {
        run();
    }
}

void MidiOutputCloser::CloseNowOrLater (const juce::String& port, bool willWait, std::function<void()> close)
{
    if (willWait)
        Close (port, std::move (close));
    else
        close();
}

bool MidiOutputCloser::IsClosing (const juce::String& port) const
{
    const std::lock_guard<std::mutex> lock (mState->mutex);
    return mState->closing.contains (port);
}

int MidiOutputCloser::GetNumClosing() const
{
    const std::lock_guard<std::mutex> lock (mState->mutex);
    return mState->closing.size();
}

bool MidiOutputCloser::WaitUntilIdle (int timeoutMs) const
{
    std::unique_lock<std::mutex> lock (mState->mutex);
    return mState->ended.wait_for (lock, std::chrono::milliseconds (juce::jmax (0, timeoutMs)), [this]
                                   { return mState->closing.isEmpty(); });
}
