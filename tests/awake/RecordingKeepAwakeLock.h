#pragma once

#include "awake/KeepAwakeLock.h"

#include <functional>
#include <memory>

/** A keep-awake lock that keeps nothing awake and writes down when it was taken and let go. */
class RecordingKeepAwakeLock : public KeepAwakeLock
{
public:
    /** What the lock went through; shared, so that it can be read after the lock's owner has
        deleted the lock. */
    struct Record
    {
        bool held = false;
        int taken = 0;
        int released = 0;

        /** Acquire while held: no owner of the lock should need it. */
        int takenWhileHeld = 0;

        /** Called at each change, true for taken. */
        std::function<void (bool)> onChange;
    };

    explicit RecordingKeepAwakeLock (std::shared_ptr<Record> record);
    ~RecordingKeepAwakeLock() override;

    void Acquire() override;
    void Release() override;
    juce::String Describe() const override;

private:
    const std::shared_ptr<Record> mRecord;
};
