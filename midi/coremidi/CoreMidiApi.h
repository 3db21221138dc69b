#pragma once

/*
    CoreMIDI for the code that calls it: the system's framework on macOS; elsewhere the stand-in
    that the tests and the rehearsal run that code on (tools/standins/coremidi, whose include folder
    only its own library has).

    QV2_COREMIDI_HAS_EVENT_LISTS is the condition of the run-time check for the calls of macOS 11
    (event lists), and QV2_COREMIDI_EVENT_LISTS marks code that makes them, so that the compiler
    checks each such call is behind that test.
*/

#if __APPLE__
    #include <CoreMIDI/CoreMIDI.h>

    #define QV2_COREMIDI_HAS_EVENT_LISTS __builtin_available(macOS 11.0, *)
    #define QV2_COREMIDI_EVENT_LISTS API_AVAILABLE (macos (11.0))
#else
    #include <CoreMidiStandIn.h>

    #define QV2_COREMIDI_HAS_EVENT_LISTS CoreMidiStandInHasEventLists()
    #define QV2_COREMIDI_EVENT_LISTS
#endif
