#include "awake/windows/WindowsKeepAwakeLock.h"

#include <windows.h>

namespace
{
// As Microsoft documents them. MinGW-w64 declares the power requests only for _WIN32_WINNT 0x0601
// and the process information only for 0x0602, above the 0x0600 JUCE builds for; and an older
// Windows has none of them: each is looked up in kernel32 when it is needed.
using PowerCreateRequestFunction = HANDLE (WINAPI*) (REASON_CONTEXT* context);
using PowerSetRequestFunction = BOOL (WINAPI*) (HANDLE powerRequest, POWER_REQUEST_TYPE requestType);
using PowerClearRequestFunction = BOOL (WINAPI*) (HANDLE powerRequest, POWER_REQUEST_TYPE requestType);
using SetProcessInformationFunction = BOOL (WINAPI*) (HANDLE process, PROCESS_INFORMATION_CLASS informationClass, LPVOID information, DWORD informationSize);

template <typename Function>
Function FindInKernel32 (const char* name)
{
    const auto kernel32 = GetModuleHandleW (L"kernel32.dll");

    if (kernel32 == nullptr)
        return nullptr;

    // Through void (*)(), the one function type GCC lets any other be cast from unremarked.
    return reinterpret_cast<Function> (reinterpret_cast<void (*)()> (GetProcAddress (kernel32, name)));
}

bool SetPowerThrottling (ULONG controlMask)
{
    const auto setProcessInformation = FindInKernel32<SetProcessInformationFunction> ("SetProcessInformation");

    if (setProcessInformation == nullptr)
        return false;

    // A flag in the control mask with its state bit clear: the process is never throttled that
    // way. An empty control mask gives the choice back to the system.
    PROCESS_POWER_THROTTLING_STATE state {};
    state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
    state.ControlMask = controlMask;
    state.StateMask = 0;

    return setProcessInformation (GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof (state)) != FALSE;
}
} // namespace

WindowsKeepAwakeLock::WindowsKeepAwakeLock (const juce::String& reason)
    : mReason (reason.toWideCharPointer())
{
}

WindowsKeepAwakeLock::~WindowsKeepAwakeLock()
{
    Release();
}

void WindowsKeepAwakeLock::Acquire()
{
    if (mHeld)
        return;

    mHeld = true;

    const auto create = FindInKernel32<PowerCreateRequestFunction> ("PowerCreateRequest");
    const auto set = FindInKernel32<PowerSetRequestFunction> ("PowerSetRequest");

    if (create != nullptr && set != nullptr)
    {
        // powercfg /requests shows the reason beside the program.
        REASON_CONTEXT context {};
        context.Version = POWER_REQUEST_CONTEXT_VERSION;
        context.Flags = POWER_REQUEST_CONTEXT_SIMPLE_STRING;
        context.Reason.SimpleReasonString = mReason.data();

        const auto request = create (&context);

        if (request != nullptr && request != INVALID_HANDLE_VALUE)
        {
            if (set (request, PowerRequestSystemRequired) != FALSE)
                mPowerRequest = request;
            else
                CloseHandle (request);
        }
    }

    if (mPowerRequest == nullptr)
        mExecutionStateSet = SetThreadExecutionState (ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0;

    mUnthrottled = SetPowerThrottling (PROCESS_POWER_THROTTLING_EXECUTION_SPEED | PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION);
}

void WindowsKeepAwakeLock::Release()
{
    if (! mHeld)
        return;

    mHeld = false;

    if (mPowerRequest != nullptr)
    {
        if (const auto clear = FindInKernel32<PowerClearRequestFunction> ("PowerClearRequest"))
            clear (mPowerRequest, PowerRequestSystemRequired);

        CloseHandle (mPowerRequest);
        mPowerRequest = nullptr;
    }

    // The execution state is the thread's: set and cleared on the message thread.
    if (mExecutionStateSet)
        SetThreadExecutionState (ES_CONTINUOUS);

    if (mUnthrottled)
        SetPowerThrottling (0);

    mExecutionStateSet = false;
    mUnthrottled = false;
}

juce::String WindowsKeepAwakeLock::Describe() const
{
    juce::StringArray granted;

    if (mPowerRequest != nullptr)
        granted.add ("power request system required");

    if (mExecutionStateSet)
        granted.add ("execution state system required");

    if (mUnthrottled)
        granted.add ("no power throttling");

    return granted.isEmpty() ? juce::String ("nothing") : granted.joinIntoString (", ");
}
