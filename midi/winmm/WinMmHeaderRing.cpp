#include "midi/winmm/WinMmHeaderRing.h"

WinMmHeaderRing::WinMmHeaderRing (int numHeaders, double stallBoundMs)
    : mStates ((size_t) juce::jmax (1, numHeaders), State::Free),
      mQueuedSinceMs (mStates.size(), 0.0),
      mOrder (mStates.size(), 0),
      mHanded (mStates.size(), false),
      mGivenBack (mStates.size(), false),
      mStallBoundMs (stallBoundMs)
{
}

bool WinMmHeaderRing::HasFailed() const
{
    for (auto state : mStates)
        if (state == State::Stalled || state == State::Failed)
            return true;

    return false;
}

int WinMmHeaderRing::Take (double nowMs)
{
    if (HasFailed() || mStates[(size_t) mNext] != State::Free)
        return -1;

    const auto index = mNext;
    mStates[(size_t) index] = State::Queued;
    mQueuedSinceMs[(size_t) index] = nowMs;
    mOrder[(size_t) index] = ++mCount;
    mHanded[(size_t) index] = false;
    mGivenBack[(size_t) index] = false;
    mNext = (mNext + 1) % GetNumHeaders();
    return index;
}

void WinMmHeaderRing::MarkDone (int index)
{
    if (! juce::isPositiveAndBelow (index, GetNumHeaders()) || mStates[(size_t) index] == State::Free)
        return;

    mGivenBack[(size_t) index] = true;

    if (mStates[(size_t) index] == State::Queued)
        mStates[(size_t) index] = State::Done;
}

void WinMmHeaderRing::MarkFree (int index)
{
    if (juce::isPositiveAndBelow (index, GetNumHeaders()) && mStates[(size_t) index] == State::Done)
        mStates[(size_t) index] = State::Free;
}

void WinMmHeaderRing::MarkFailed (int index)
{
    if (juce::isPositiveAndBelow (index, GetNumHeaders()) && mStates[(size_t) index] == State::Queued)
        mStates[(size_t) index] = State::Failed;
}

void WinMmHeaderRing::FailAll()
{
    for (auto& state : mStates)
        if (state == State::Queued)
            state = State::Failed;

    // With none queued the failure must still stand.
    if (! HasFailed())
        mStates[(size_t) mNext] = State::Failed;
}

void WinMmHeaderRing::CheckStalls (double nowMs)
{
    for (size_t i = 0; i < mStates.size(); ++i)
        if (mStates[i] == State::Queued && nowMs - mQueuedSinceMs[i] > mStallBoundMs)
            mStates[i] = State::Stalled;
}

MidiPlatform::SendResult WinMmHeaderRing::GetRoom() const
{
    if (HasFailed())
        return MidiPlatform::SendResult::Failed;

    return mStates[(size_t) mNext] == State::Free ? MidiPlatform::SendResult::Sent : MidiPlatform::SendResult::NotYet;
}

MidiPlatform::SendResult WinMmHeaderRing::GetDrained() const
{
    if (HasFailed())
        return MidiPlatform::SendResult::Failed;

    for (auto state : mStates)
        if (state == State::Queued)
            return MidiPlatform::SendResult::NotYet;

    return MidiPlatform::SendResult::Sent;
}

int WinMmHeaderRing::GetNextToHand() const
{
    int oldest = -1;

    for (size_t i = 0; i < mStates.size(); ++i)
        if (mStates[i] == State::Queued && ! mHanded[i] && (oldest < 0 || mOrder[i] < mOrder[(size_t) oldest]))
            oldest = (int) i;

    return oldest;
}

void WinMmHeaderRing::MarkHanded (int index)
{
    // Also once stalled, or done within the call.
    if (juce::isPositiveAndBelow (index, GetNumHeaders()) && mStates[(size_t) index] != State::Free)
        mHanded[(size_t) index] = true;
}

void WinMmHeaderRing::MarkInCall (int index)
{
    mInCall = juce::isPositiveAndBelow (index, GetNumHeaders()) ? index : -1;
}

bool WinMmHeaderRing::IsCallWithDriver() const
{
    return mInCall >= 0 && ! mGivenBack[(size_t) mInCall];
}

int WinMmHeaderRing::GetNumWithDriver() const
{
    int count = 0;

    for (size_t i = 0; i < mStates.size(); ++i)
        count += (mHanded[i] || (int) i == mInCall) && ! mGivenBack[i] ? 1 : 0;

    return count;
}

std::vector<int> WinMmHeaderRing::GetDone() const
{
    std::vector<int> done;

    for (size_t i = 0; i < mStates.size(); ++i)
        if (mStates[i] == State::Done)
            done.push_back ((int) i);

    return done;
}
