#pragma once

#include "awake/KeepAwakeLock.h"

/** Keeps nothing awake: where the system has no lock of ours, and for the tests that need none. */
class InertKeepAwakeLock : public KeepAwakeLock
{
public:
    void Acquire() override;
    void Release() override;
    juce::String Describe() const override;
};
