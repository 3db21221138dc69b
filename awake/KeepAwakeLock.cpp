#include "awake/KeepAwakeLock.h"

#include "awake/inert/InertKeepAwakeLock.h"

#if JUCE_LINUX
    #include "awake/linux/LinuxKeepAwakeLock.h"
#elif JUCE_MAC
    #include "awake/mac/MacKeepAwakeLock.h"
#elif JUCE_WINDOWS
    #include "awake/windows/WindowsKeepAwakeLock.h"
#endif

const char* const KeepAwakeLock::smReason = "A firmware update is in progress: the device has no valid firmware until it ends";

std::unique_ptr<KeepAwakeLock> KeepAwakeLock::CreateDefault (const juce::String& who)
{
#if JUCE_LINUX
    return std::make_unique<LinuxKeepAwakeLock> (who, smReason);
#elif JUCE_MAC
    juce::ignoreUnused (who);
    return std::make_unique<MacKeepAwakeLock> (smReason);
#elif JUCE_WINDOWS
    juce::ignoreUnused (who);
    return std::make_unique<WindowsKeepAwakeLock> (smReason);
#else
    juce::ignoreUnused (who);
    return std::make_unique<InertKeepAwakeLock>();
#endif
}

std::unique_ptr<KeepAwakeLock> KeepAwakeLock::CreateInert()
{
    return std::make_unique<InertKeepAwakeLock>();
}
