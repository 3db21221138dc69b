# Signs the built updater's bundle and checks the signature. The bundle holds one program and no
# nested code, so signing the bundle signs the program and seals its resources (no --deep).
#   cmake -DAPP=<bundle> [-DIDENTITY=-|<identity>] [-DDRY_RUN=ON] -P cmake/SignBundle.cmake
# "-" (or nothing) signs ad hoc: no identity, enough for the Mac that built it (Apple silicon runs
# nothing unsigned). An identity from the keychain ("Developer ID Application: ...") signs with the
# hardened runtime and a secure time stamp, which notarization requires. The program needs no
# entitlement under the hardened runtime: CoreMIDI is not among what it restricts, and the program
# records no audio.
include (${CMAKE_CURRENT_LIST_DIR}/RunStep.cmake)

if (NOT APP)
    message (FATAL_ERROR "SignBundle.cmake: give the bundle as -DAPP=<path>")
endif()

if (NOT IDENTITY OR IDENTITY STREQUAL "-")
    qv2_run (codesign --force --sign - ${APP})
else()
    qv2_run (codesign --force --options runtime --timestamp --sign ${IDENTITY} ${APP})
endif()

qv2_run (codesign --verify --strict --verbose=2 ${APP})
