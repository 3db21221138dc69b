# Signs one Windows program or installer in place with the maker's Authenticode certificate (a
# PKCS#12 file), SHA-256, with osslsigncode; with a time-stamp server the signature outlives the
# certificate.
#   cmake -DFILE=<exe> -DCERTIFICATE=<file.p12> [-DPASSWORD_FILE=<file>] [-DTIMESTAMP_URL=<url>]
#         -P cmake/SignWindowsFile.cmake
# The password is read from its file by osslsigncode itself: it is on no command line, so no log,
# failure message or process list shows it.
foreach (required FILE CERTIFICATE)
    if (NOT ${required})
        message (FATAL_ERROR "SignWindowsFile.cmake: -D${required}= is missing")
    endif()
endforeach()

find_program (QV2_OSSLSIGNCODE osslsigncode REQUIRED)
set (command ${QV2_OSSLSIGNCODE} sign -pkcs12 ${CERTIFICATE} -h sha256 -n "Velkor QorvanII Firmware Updater")
if (PASSWORD_FILE)
    list (APPEND command -readpass ${PASSWORD_FILE})
endif()
if (TIMESTAMP_URL)
    list (APPEND command -ts ${TIMESTAMP_URL})
endif()

# osslsigncode writes a new file; the signed one replaces the original only when whole.
file (REMOVE ${FILE}.signed)
execute_process (COMMAND ${command} -in ${FILE} -out ${FILE}.signed RESULT_VARIABLE result OUTPUT_QUIET)
if (NOT result EQUAL 0)
    file (REMOVE ${FILE}.signed)
    message (FATAL_ERROR "Signing ${FILE} with ${CERTIFICATE} failed (osslsigncode's message above)")
endif()
file (RENAME ${FILE}.signed ${FILE})
message (STATUS "Signed: ${FILE}")
