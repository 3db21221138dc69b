// The stand-in's WinMM types and constants against MinGW-w64's, which the Windows build uses:
// compiled by the cross compiler only (the WinMm.StandInMatchesMinGw test), never linked.

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace StandIn
{
#include <WinMmStandIn.h>

// The values, taken before MinGW-w64's macros of the same names exist.
#define QV2_WINMM_CONSTANTS(X) \
    X (MAXPNAMELEN)            \
    X (MMSYSERR_NOERROR)       \
    X (MMSYSERR_ERROR)         \
    X (MMSYSERR_BADDEVICEID)   \
    X (MMSYSERR_NOTENABLED)    \
    X (MMSYSERR_ALLOCATED)     \
    X (MMSYSERR_INVALHANDLE)   \
    X (MMSYSERR_NODRIVER)      \
    X (MMSYSERR_NOMEM)         \
    X (MMSYSERR_INVALFLAG)     \
    X (MMSYSERR_INVALPARAM)    \
    X (MIDIERR_UNPREPARED)     \
    X (MIDIERR_STILLPLAYING)   \
    X (MIDIERR_NOTREADY)       \
    X (MIDIERR_NODEVICE)       \
    X (CALLBACK_NULL)          \
    X (CALLBACK_FUNCTION)      \
    X (MIM_OPEN)               \
    X (MIM_CLOSE)              \
    X (MIM_DATA)               \
    X (MIM_LONGDATA)           \
    X (MIM_ERROR)              \
    X (MIM_LONGERROR)          \
    X (MOM_OPEN)               \
    X (MOM_CLOSE)              \
    X (MOM_DONE)               \
    X (MHDR_DONE)              \
    X (MHDR_PREPARED)          \
    X (MHDR_INQUEUE)

#define QV2_TAKE(name) constexpr long long standIn_##name = (long long) name;
QV2_WINMM_CONSTANTS (QV2_TAKE)
} // namespace StandIn

#undef CALLBACK
#undef WINAPI

#include <windows.h>

#include <mmsystem.h>

#define QV2_CHECK(name) static_assert (StandIn::standIn_##name == (long long) (name), #name);
QV2_WINMM_CONSTANTS (QV2_CHECK)

// The types the calls take, by size and signedness.
#define QV2_SAME_TYPE(type) \
    static_assert (sizeof (StandIn::type) == sizeof (::type) && ((StandIn::type) -1 > 0) == ((::type) -1 > 0), #type);
QV2_SAME_TYPE (BYTE)
QV2_SAME_TYPE (WORD)
QV2_SAME_TYPE (DWORD)
QV2_SAME_TYPE (UINT)
QV2_SAME_TYPE (UINT_PTR)
QV2_SAME_TYPE (DWORD_PTR)
QV2_SAME_TYPE (MMRESULT)
QV2_SAME_TYPE (MMVERSION)
static_assert (sizeof (StandIn::WCHAR) == sizeof (::WCHAR), "WCHAR");
static_assert (sizeof (StandIn::HMIDIOUT) == sizeof (::HMIDIOUT) && sizeof (StandIn::HMIDIIN) == sizeof (::HMIDIIN), "handles");

// The structures, member by member.
#define QV2_SAME_MEMBER(type, member)                                                \
    static_assert (offsetof (StandIn::type, member) == offsetof (::type, member)     \
                       && sizeof (StandIn::type::member) == sizeof (::type::member), \
                   #type "::" #member);
#define QV2_SAME_SIZE(type) static_assert (sizeof (StandIn::type) == sizeof (::type) && alignof (StandIn::type) == alignof (::type), #type);

QV2_SAME_SIZE (MIDIHDR)
QV2_SAME_MEMBER (MIDIHDR, lpData)
QV2_SAME_MEMBER (MIDIHDR, dwBufferLength)
QV2_SAME_MEMBER (MIDIHDR, dwBytesRecorded)
QV2_SAME_MEMBER (MIDIHDR, dwUser)
QV2_SAME_MEMBER (MIDIHDR, dwFlags)
QV2_SAME_MEMBER (MIDIHDR, lpNext)
QV2_SAME_MEMBER (MIDIHDR, reserved)
QV2_SAME_MEMBER (MIDIHDR, dwOffset)
QV2_SAME_MEMBER (MIDIHDR, dwReserved)

QV2_SAME_SIZE (MIDIOUTCAPSW)
QV2_SAME_MEMBER (MIDIOUTCAPSW, wMid)
QV2_SAME_MEMBER (MIDIOUTCAPSW, wPid)
QV2_SAME_MEMBER (MIDIOUTCAPSW, vDriverVersion)
QV2_SAME_MEMBER (MIDIOUTCAPSW, szPname)
QV2_SAME_MEMBER (MIDIOUTCAPSW, wTechnology)
QV2_SAME_MEMBER (MIDIOUTCAPSW, wVoices)
QV2_SAME_MEMBER (MIDIOUTCAPSW, wNotes)
QV2_SAME_MEMBER (MIDIOUTCAPSW, wChannelMask)
QV2_SAME_MEMBER (MIDIOUTCAPSW, dwSupport)

QV2_SAME_SIZE (MIDIINCAPSW)
QV2_SAME_MEMBER (MIDIINCAPSW, wMid)
QV2_SAME_MEMBER (MIDIINCAPSW, wPid)
QV2_SAME_MEMBER (MIDIINCAPSW, vDriverVersion)
QV2_SAME_MEMBER (MIDIINCAPSW, szPname)
QV2_SAME_MEMBER (MIDIINCAPSW, dwSupport)

// Each call the platform makes, with the stand-in's types put for MinGW-w64's: the same shape.
// A type of MinGW-w64's stands for itself.
template <typename T>
struct Mapped
{
    using Type = T;
};

#define QV2_MAP(type)            \
    template <>                  \
    struct Mapped<StandIn::type> \
    {                            \
        using Type = ::type;     \
    };
QV2_MAP (HMIDIOUT)
QV2_MAP (HMIDIIN)
QV2_MAP (LPHMIDIOUT)
QV2_MAP (LPHMIDIIN)
QV2_MAP (LPMIDIHDR)
QV2_MAP (LPMIDIOUTCAPSW)
QV2_MAP (LPMIDIINCAPSW)

// Integers by size and signedness: DWORD is unsigned long on Windows, a 32-bit unsigned int here
// (the same type as UINT), which passes the same to a call.
template <int Size, bool Signed>
struct Integer
{
};

template <typename T, bool = std::is_integral_v<T>>
struct Kind
{
    using Type = typename Mapped<T>::Type;
};

template <typename T>
struct Kind<T, true>
{
    using Type = Integer<(int) sizeof (T), std::is_signed_v<T>>;
};

template <typename Function>
struct Signature;

template <typename Result, typename... Arguments>
struct Signature<Result (*) (Arguments...)>
{
    using Type = typename Kind<Result>::Type (*) (typename Kind<Arguments>::Type...);
};

#define QV2_SAME_CALL(call) \
    static_assert (std::is_same_v<Signature<decltype (&StandIn::call)>::Type, Signature<decltype (&::call)>::Type>, #call);
QV2_SAME_CALL (midiOutGetNumDevs)
QV2_SAME_CALL (midiOutGetDevCapsW)
QV2_SAME_CALL (midiOutOpen)
QV2_SAME_CALL (midiOutClose)
QV2_SAME_CALL (midiOutPrepareHeader)
QV2_SAME_CALL (midiOutUnprepareHeader)
QV2_SAME_CALL (midiOutLongMsg)
QV2_SAME_CALL (midiOutReset)
QV2_SAME_CALL (midiInGetNumDevs)
QV2_SAME_CALL (midiInGetDevCapsW)
QV2_SAME_CALL (midiInOpen)
QV2_SAME_CALL (midiInClose)
QV2_SAME_CALL (midiInPrepareHeader)
QV2_SAME_CALL (midiInUnprepareHeader)
QV2_SAME_CALL (midiInAddBuffer)
QV2_SAME_CALL (midiInStart)
QV2_SAME_CALL (midiInStop)
QV2_SAME_CALL (midiInReset)
