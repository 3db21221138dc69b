/*
 * Implements the WinMM MIDI functions as thin calls into the driver that StandInWinMmDriver::Get
 * returns; no state is held at this level. Paired calls share one driver method, where a bool
 * tells input from output, prepare from unprepare, or start from stop. Only the capability queries
 * do work of their own, in GetCaps.
 */
#include "StandInWinMmDriver.h"

#include <cstring>

namespace
{
StandInWinMmDriver& Driver()
{
    return StandInWinMmDriver::Get();
}

// Serves both capability structures, which differ in layout but share szPname and wMid, the fields
// filled here.
template <typename Caps>
MMRESULT GetCaps (bool input, UINT_PTR idOrHandle, Caps* caps, UINT size)
{
    // A larger size is accepted, yet only sizeof (Caps) bytes are written; with a smaller one the
    // copy below would run past the caller's buffer.
    if (caps == nullptr || size < sizeof (Caps))
        return MMSYSERR_INVALPARAM;

    // Zeroed first, so fields the driver is not asked for, such as wPid and dwSupport, reach the
    // caller as 0.
    Caps filled {};
    int manufacturer = 0;
    const auto result = Driver().GetCaps (input, idOrHandle, filled.szPname, manufacturer);

    // On failure the caller's structure stays untouched.
    if (result == MMSYSERR_NOERROR)
    {
        filled.wMid = (WORD) manufacturer;
        std::memcpy (caps, &filled, sizeof (Caps));
    }

    return result;
}
} // namespace

UINT WINAPI midiOutGetNumDevs()
{
    return Driver().GetNumPorts (false);
}

MMRESULT WINAPI midiOutGetDevCapsW (UINT_PTR uDeviceID, LPMIDIOUTCAPSW pmoc, UINT cbmoc)
{
    // The identifier goes on at full UINT_PTR width, since a handle may stand in its place.
    return GetCaps (false, uDeviceID, pmoc, cbmoc);
}

MMRESULT WINAPI midiOutOpen (LPHMIDIOUT phmo, UINT uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen)
{
    return Driver().OpenOutput (phmo, uDeviceID, dwCallback, dwInstance, fdwOpen);
}

MMRESULT WINAPI midiOutClose (HMIDIOUT hmo)
{
    return Driver().CloseOutput (hmo);
}

MMRESULT WINAPI midiOutPrepareHeader (HMIDIOUT hmo, LPMIDIHDR pmh, UINT cbmh)
{
    return Driver().PrepareOutput (hmo, pmh, cbmh, true);
}

MMRESULT WINAPI midiOutUnprepareHeader (HMIDIOUT hmo, LPMIDIHDR pmh, UINT cbmh)
{
    return Driver().PrepareOutput (hmo, pmh, cbmh, false);
}

MMRESULT WINAPI midiOutLongMsg (HMIDIOUT hmo, LPMIDIHDR pmh, UINT cbmh)
{
    return Driver().LongMessage (hmo, pmh, cbmh);
}

MMRESULT WINAPI midiOutReset (HMIDIOUT hmo)
{
    return Driver().ResetOutput (hmo);
}

UINT WINAPI midiInGetNumDevs()
{
    return Driver().GetNumPorts (true);
}

MMRESULT WINAPI midiInGetDevCapsW (UINT_PTR uDeviceID, LPMIDIINCAPSW pmic, UINT cbmic)
{
    return GetCaps (true, uDeviceID, pmic, cbmic);
}

MMRESULT WINAPI midiInOpen (LPHMIDIIN phmi, UINT uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen)
{
    return Driver().OpenInput (phmi, uDeviceID, dwCallback, dwInstance, fdwOpen);
}

MMRESULT WINAPI midiInClose (HMIDIIN hmi)
{
    return Driver().CloseInput (hmi);
}

MMRESULT WINAPI midiInPrepareHeader (HMIDIIN hmi, LPMIDIHDR pmh, UINT cbmh)
{
    return Driver().PrepareInput (hmi, pmh, cbmh, true);
}

MMRESULT WINAPI midiInUnprepareHeader (HMIDIIN hmi, LPMIDIHDR pmh, UINT cbmh)
{
    return Driver().PrepareInput (hmi, pmh, cbmh, false);
}

MMRESULT WINAPI midiInAddBuffer (HMIDIIN hmi, LPMIDIHDR pmh, UINT cbmh)
{
    return Driver().AddInputBuffer (hmi, pmh, cbmh);
}

MMRESULT WINAPI midiInStart (HMIDIIN hmi)
{
    return Driver().StartInput (hmi, true);
}

MMRESULT WINAPI midiInStop (HMIDIIN hmi)
{
    return Driver().StartInput (hmi, false);
}

MMRESULT WINAPI midiInReset (HMIDIIN hmi)
{
    return Driver().ResetInput (hmi);
}
