#pragma once

/*
    WinMM for the code that calls it: on Windows the system's own, declared by MinGW-w64's headers;
    elsewhere the stand-in that the tests and the rehearsal run that code on
    (tools/winmm-standin, whose include folder only its own library has).
*/

#if _WIN32
    #include <windows.h>

    #include <mmsystem.h>
#else
    #include <WinMmStandIn.h>
#endif
