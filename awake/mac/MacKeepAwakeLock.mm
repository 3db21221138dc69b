#include "awake/mac/MacKeepAwakeLock.h"

#import <Foundation/Foundation.h>

MacKeepAwakeLock::MacKeepAwakeLock (const juce::String& reason)
    : mReason (reason)
{
}

MacKeepAwakeLock::~MacKeepAwakeLock()
{
    Release();
}

void MacKeepAwakeLock::Acquire()
{
    if (mActivity != nullptr)
        return;

    @autoreleasepool
    {
        // The token is not ours until retained; CFBridgingRetain does that with or without ARC.
        const NSActivityOptions options = NSActivityUserInitiated | NSActivityLatencyCritical;
        mActivity = CFBridgingRetain ([[NSProcessInfo processInfo] beginActivityWithOptions: options
                                                                                    reason: [NSString stringWithUTF8String: mReason.toRawUTF8()]]);
    }
}

void MacKeepAwakeLock::Release()
{
    if (mActivity == nullptr)
        return;

    @autoreleasepool
    {
        [[NSProcessInfo processInfo] endActivity: CFBridgingRelease (mActivity)];
    }

    mActivity = nullptr;
}

juce::String MacKeepAwakeLock::Describe() const
{
    return mActivity != nullptr ? "activity user initiated, latency critical" : "nothing";
}
