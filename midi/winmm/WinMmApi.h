#pragma once

/*
    WinMM for the code that calls it: on Windows the system's own, declared by MinGW-w64's headers;
    elsewhere, and in the stand-in's own copy of the platform on Windows (QV2_WINMM_STANDIN), the
    stand-in that the tests and the rehearsal run that code on (tools/standins/winmm, whose include
    folder only its own library has).
*/

#if _WIN32 && ! QV2_WINMM_STANDIN
    #include <windows.h>

    #include <mmsystem.h>
#else
    #include <WinMmStandIn.h>
#endif
