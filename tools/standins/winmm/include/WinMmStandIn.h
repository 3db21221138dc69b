#pragma once

/*
    The WinMM calls that WinMmPlatform makes, for systems without Windows: the tests and the
    rehearsal run that file here on this stand-in. Declared from Microsoft's published reference
    of the multimedia API (types, layouts, constants and signatures as documented); the behaviour
    behind them is StandInWinMmDriver's. CheckAgainstMinGw.cpp holds these declarations against
    MinGW-w64's, compiled by the cross compiler.

    Kept as documented: the structures are packed to single bytes; device identifiers count from zero and shift as devices come and go; a
    handle cast to UINT_PTR may stand for the identifier in the caps calls; a header is prepared
    before it is handed over and unprepared once it is done; dwBufferLength is what an output
    sends, dwBytesRecorded what an input filled; MOM_DONE and MIM_LONGDATA come on a thread of the
    driver's, MIM_LONGDATA also for every buffer a reset hands back.
*/

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using UINT_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using WCHAR = char16_t;
using CHAR = char;
using LPSTR = CHAR*;
using MMRESULT = UINT;
using MMVERSION = UINT;

#define CALLBACK
#define WINAPI

struct HMIDIOUT__;
struct HMIDIIN__;
using HMIDIOUT = HMIDIOUT__*;
using HMIDIIN = HMIDIIN__*;
using LPHMIDIOUT = HMIDIOUT*;
using LPHMIDIIN = HMIDIIN*;

constexpr int MAXPNAMELEN = 32;

//==============================================================================
// Results

constexpr MMRESULT MMSYSERR_BASE = 0;
constexpr MMRESULT MIDIERR_BASE = 64;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = MMSYSERR_BASE + 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = MMSYSERR_BASE + 2;
constexpr MMRESULT MMSYSERR_NOTENABLED = MMSYSERR_BASE + 3;
constexpr MMRESULT MMSYSERR_ALLOCATED = MMSYSERR_BASE + 4;
constexpr MMRESULT MMSYSERR_INVALHANDLE = MMSYSERR_BASE + 5;
constexpr MMRESULT MMSYSERR_NODRIVER = MMSYSERR_BASE + 6;
constexpr MMRESULT MMSYSERR_NOMEM = MMSYSERR_BASE + 7;
constexpr MMRESULT MMSYSERR_INVALFLAG = MMSYSERR_BASE + 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = MMSYSERR_BASE + 11;

constexpr MMRESULT MIDIERR_UNPREPARED = MIDIERR_BASE + 0;
constexpr MMRESULT MIDIERR_STILLPLAYING = MIDIERR_BASE + 1;
constexpr MMRESULT MIDIERR_NOTREADY = MIDIERR_BASE + 3;
constexpr MMRESULT MIDIERR_NODEVICE = MIDIERR_BASE + 4;

//==============================================================================
// Opening and the callback's messages

constexpr DWORD CALLBACK_NULL = 0x00000000;
constexpr DWORD CALLBACK_FUNCTION = 0x00030000;

constexpr UINT MIM_OPEN = 0x3c1;
constexpr UINT MIM_CLOSE = 0x3c2;
constexpr UINT MIM_DATA = 0x3c3;
constexpr UINT MIM_LONGDATA = 0x3c4;
constexpr UINT MIM_ERROR = 0x3c5;
constexpr UINT MIM_LONGERROR = 0x3c6;
constexpr UINT MOM_OPEN = 0x3c7;
constexpr UINT MOM_CLOSE = 0x3c8;
constexpr UINT MOM_DONE = 0x3c9;

//==============================================================================
// Buffers and capabilities

constexpr DWORD MHDR_DONE = 0x00000001;
constexpr DWORD MHDR_PREPARED = 0x00000002;
constexpr DWORD MHDR_INQUEUE = 0x00000004;

// WinMM's structures are packed to single bytes, as its header has them.
#pragma pack(push, 1)
struct MIDIHDR
{
    LPSTR lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    MIDIHDR* lpNext;
    DWORD_PTR reserved;
    DWORD dwOffset;
    DWORD_PTR dwReserved[8];
};

using LPMIDIHDR = MIDIHDR*;

struct MIDIOUTCAPSW
{
    WORD wMid;
    WORD wPid;
    MMVERSION vDriverVersion;
    WCHAR szPname[MAXPNAMELEN];
    WORD wTechnology;
    WORD wVoices;
    WORD wNotes;
    WORD wChannelMask;
    DWORD dwSupport;
};

struct MIDIINCAPSW
{
    WORD wMid;
    WORD wPid;
    MMVERSION vDriverVersion;
    WCHAR szPname[MAXPNAMELEN];
    DWORD dwSupport;
};
#pragma pack(pop)

using LPMIDIOUTCAPSW = MIDIOUTCAPSW*;
using LPMIDIINCAPSW = MIDIINCAPSW*;

//==============================================================================
// Output

UINT WINAPI midiOutGetNumDevs();
MMRESULT WINAPI midiOutGetDevCapsW (UINT_PTR uDeviceID, LPMIDIOUTCAPSW pmoc, UINT cbmoc);
MMRESULT WINAPI midiOutOpen (LPHMIDIOUT phmo, UINT uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen);
MMRESULT WINAPI midiOutClose (HMIDIOUT hmo);
MMRESULT WINAPI midiOutPrepareHeader (HMIDIOUT hmo, LPMIDIHDR pmh, UINT cbmh);
MMRESULT WINAPI midiOutUnprepareHeader (HMIDIOUT hmo, LPMIDIHDR pmh, UINT cbmh);
MMRESULT WINAPI midiOutLongMsg (HMIDIOUT hmo, LPMIDIHDR pmh, UINT cbmh);
MMRESULT WINAPI midiOutReset (HMIDIOUT hmo);

//==============================================================================
// Input

UINT WINAPI midiInGetNumDevs();
MMRESULT WINAPI midiInGetDevCapsW (UINT_PTR uDeviceID, LPMIDIINCAPSW pmic, UINT cbmic);
MMRESULT WINAPI midiInOpen (LPHMIDIIN phmi, UINT uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen);
MMRESULT WINAPI midiInClose (HMIDIIN hmi);
MMRESULT WINAPI midiInPrepareHeader (HMIDIIN hmi, LPMIDIHDR pmh, UINT cbmh);
MMRESULT WINAPI midiInUnprepareHeader (HMIDIIN hmi, LPMIDIHDR pmh, UINT cbmh);
MMRESULT WINAPI midiInAddBuffer (HMIDIIN hmi, LPMIDIHDR pmh, UINT cbmh);
MMRESULT WINAPI midiInStart (HMIDIIN hmi);
MMRESULT WINAPI midiInStop (HMIDIIN hmi);
MMRESULT WINAPI midiInReset (HMIDIIN hmi);
