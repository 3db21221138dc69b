// What Wine's mmdevapi and winmm look up in wineqv2.drv: mmdevapi chooses the driver named in
// HKCU\Software\Wine\Drivers "Audio" by its priority and asks it for audio endpoints (it has none);
// winmm then opens the same module as an installable driver (DriverProc) and sends every MIDI call
// to modMessage and midMessage.
#include "WineQorvanDriver.h"

#include <audioclient.h>
#include <audiopolicy.h>
#include <mmdeviceapi.h>

namespace
{
// mmdevapi's ranking of its drivers: unavailable, low, neutral, preferred.
constexpr int priorityUnavailable = 0;
constexpr int priorityPreferred = 3;
} // namespace

extern "C"
{
    LRESULT WINAPI DriverProc (DWORD_PTR, HDRVR, UINT message, LPARAM, LPARAM)
    {
        switch (message)
        {
            case DRV_LOAD:
            case DRV_FREE:
            case DRV_OPEN:
            case DRV_CLOSE:
            case DRV_ENABLE:
            case DRV_DISABLE:
            case DRV_INSTALL:
            case DRV_REMOVE:
                return 1;
            default:
                return 0;
        }
    }

    DWORD WINAPI modMessage (UINT id, UINT message, DWORD_PTR user, DWORD_PTR param1, DWORD_PTR param2)
    {
        auto* driver = WineQorvanDriver::Get();
        return driver != nullptr ? driver->OutputMessage (id, message, user, param1, param2) : (DWORD) MMSYSERR_NODRIVER;
    }

    DWORD WINAPI midMessage (UINT id, UINT message, DWORD_PTR user, DWORD_PTR param1, DWORD_PTR param2)
    {
        auto* driver = WineQorvanDriver::Get();
        return driver != nullptr ? driver->InputMessage (id, message, user, param1, param2) : (DWORD) MMSYSERR_NODRIVER;
    }

    // Without the environment that names its folder, the driver is not chosen, and Wine has no sound
    // and no MIDI at all in that program.
    int WINAPI GetPriority()
    {
        return WineQorvanDriver::Get() != nullptr ? priorityPreferred : priorityUnavailable;
    }

    HRESULT WINAPI GetEndpointIDs (EDataFlow, WCHAR*** ids, GUID** guids, UINT* count, UINT* defaultIndex)
    {
        *ids = nullptr;
        *guids = nullptr;
        *count = 0;
        *defaultIndex = (UINT) -1;
        return S_OK;
    }

    HRESULT WINAPI GetAudioEndpoint (void*, IMMDevice*, IAudioClient** client)
    {
        *client = nullptr;
        return AUDCLNT_E_DEVICE_INVALIDATED;
    }

    HRESULT WINAPI GetAudioSessionManager (IMMDevice*, IAudioSessionManager2** manager)
    {
        *manager = nullptr;
        return AUDCLNT_E_DEVICE_INVALIDATED;
    }

    // For a program that has the driver loaded (the rehearsal): see WineQorvanDriver::Command.
    BOOL WINAPI QV2DriverCommand (const char* command)
    {
        auto* driver = WineQorvanDriver::Get();
        return driver != nullptr && driver->Command (juce::String::fromUTF8 (command));
    }
}
