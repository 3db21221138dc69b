#pragma once

#include "awake/KeepAwakeLock.h"

#include <string>

/**
    The keep-awake lock on Windows: a power request that the system is needed (or, where that is
    refused, the thread's execution state), and the process taken out of power throttling, so that
    Windows 11 neither lowers the 1 ms timer resolution JUCE asks for nor slows the process while
    its window is minimized or hidden. The throttling goes back to the system's choice at the end.
    Every call may fail (Wine's do): what fails is left out.
*/
class WindowsKeepAwakeLock : public KeepAwakeLock
{
public:
    explicit WindowsKeepAwakeLock (const juce::String& reason);
    ~WindowsKeepAwakeLock() override;

    void Acquire() override;
    void Release() override;
    juce::String Describe() const override;

private:
    std::wstring mReason;
    void* mPowerRequest = nullptr;
    bool mExecutionStateSet = false;
    bool mUnthrottled = false;
    bool mHeld = false;
};
