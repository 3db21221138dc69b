# Makes the Windows installer of a built updater with NSIS (makensis): the program under Program
# Files, a Start-menu entry, an uninstaller among the installed programs, the GPL as the licence
# page (packaging/qv2-firmware-updater.nsi).
#   cmake -DPROGRAM=<updater .exe> -DBUILD_DIR=<build tree> -DINSTALLER=<Setup .exe> -DVERSION=<x.y.z>
#         [-DSTRIP=<the toolchain's strip>] [-DQV2_TEST_PACKAGE=ON] [-DCOMPRESSOR=zlib]
#         -P cmake/MakeInstaller.cmake
# The build keeps its debugging information (three quarters of the program); the installer carries
# the program stripped, as the Debian package does.
# With the maker's certificate the program is signed before it is packed, the uninstaller as it is
# written out and the installer last (cmake/SignWindowsFile.cmake). The certificate comes from the
# environment, never from the cache, so that no build tree keeps where its password is:
#   QV2_WINDOWS_CERTIFICATE                 the PKCS#12 file (.pfx/.p12); unset: nothing is signed
#   QV2_WINDOWS_CERTIFICATE_PASSWORD_FILE   a file holding its password, or
#   QV2_WINDOWS_CERTIFICATE_PASSWORD        the password itself
#   QV2_WINDOWS_TIMESTAMP_URL               (optional) an RFC 3161 time-stamp server
# A build of stand-in images is no installer for a user: the device erases its firmware before it
# takes one. The refusal is cpack's own check (the build's PackageProjectConfig.cmake), so the rule
# and its message are the same as for the other packages, and so is the switch for tests.
foreach (required PROGRAM BUILD_DIR INSTALLER VERSION)
    if (NOT ${required})
        message (FATAL_ERROR "MakeInstaller.cmake: -D${required}= is missing")
    endif()
endforeach()

foreach (path PROGRAM BUILD_DIR INSTALLER)
    get_filename_component (${path} ${${path}} ABSOLUTE)
endforeach()

include (${BUILD_DIR}/PackageProjectConfig.cmake)
# That file names a build of stand-ins in the summary it gives such a package.
set (test_build OFF)
if (CPACK_PACKAGE_DESCRIPTION_SUMMARY)
    set (test_build ON)
endif()

if (NOT EXISTS ${PROGRAM})
    message (FATAL_ERROR "No updater at ${PROGRAM}: build it first (scripts/build --windows)")
endif()
find_program (QV2_MAKENSIS makensis)
find_program (QV2_MAGICK NAMES magick convert)
if (NOT QV2_MAKENSIS OR NOT QV2_MAGICK)
    message (FATAL_ERROR "The installer needs NSIS's makensis and ImageMagick (scripts/setup installs both)")
endif()
get_filename_component (source ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# What goes in, staged in a folder only its owner reads: it may hold the password for a moment.
set (staging ${INSTALLER}.contents)
file (REMOVE_RECURSE ${staging})
file (MAKE_DIRECTORY ${staging})
file (CHMOD ${staging} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
get_filename_component (folder ${INSTALLER} DIRECTORY)
file (MAKE_DIRECTORY ${folder})
file (REMOVE ${INSTALLER})

set (certificate $ENV{QV2_WINDOWS_CERTIFICATE})
set (password_file $ENV{QV2_WINDOWS_CERTIFICATE_PASSWORD_FILE})
set (sign)
if (certificate)
    if (NOT EXISTS ${certificate})
        message (FATAL_ERROR "QV2_WINDOWS_CERTIFICATE: no file ${certificate}")
    endif()
    if (NOT password_file AND DEFINED ENV{QV2_WINDOWS_CERTIFICATE_PASSWORD})
        set (password_file ${staging}/password)
        file (WRITE ${password_file} "$ENV{QV2_WINDOWS_CERTIFICATE_PASSWORD}")
    endif()
    set (sign ${CMAKE_COMMAND} -DCERTIFICATE=${certificate})
    if (password_file)
        list (APPEND sign -DPASSWORD_FILE=${password_file})
    endif()
    if (DEFINED ENV{QV2_WINDOWS_TIMESTAMP_URL})
        list (APPEND sign -DTIMESTAMP_URL=$ENV{QV2_WINDOWS_TIMESTAMP_URL})
    endif()
    message (STATUS "Signing with ${certificate}")
endif()

# Runs a step; a failed one takes the staged password with it before the script stops.
function (qv2_installer_step)
    execute_process (COMMAND ${ARGN} RESULT_VARIABLE result)
    if (NOT result EQUAL 0)
        file (REMOVE ${staging}/password)
        list (GET ARGN 0 tool)
        message (FATAL_ERROR "Making ${INSTALLER} failed at ${tool} (${result}); see above")
    endif()
endfunction()

set (program ${staging}/qv2-firmware-updater.exe)
file (COPY_FILE ${PROGRAM} ${program})
if (STRIP)
    qv2_installer_step (${STRIP} ${program})
endif()
if (sign)
    qv2_installer_step (${sign} -DFILE=${program} -P ${CMAKE_CURRENT_LIST_DIR}/SignWindowsFile.cmake)
endif()

# The program's own pictures, as Windows shows an icon at its sizes.
set (icons)
foreach (size 16 32 48 256)
    list (APPEND icons ${source}/resources/icons/${size}x${size}.png)
endforeach()
qv2_installer_step (${QV2_MAGICK} ${icons} ${staging}/installer.ico)

set (defines -DVERSION=${VERSION} -DPROGRAM=${program} -DLICENSE_FILE=${source}/LICENSE
    -DICON=${staging}/installer.ico -DOUTFILE=${INSTALLER})
if (test_build)
    list (APPEND defines -DTEST_BUILD)
endif()
if (COMPRESSOR)
    list (APPEND defines -DCOMPRESSOR=${COMPRESSOR})
endif()
if (sign)
    # makensis hands the command to a shell, with "%1" for the uninstaller it writes out.
    set (shell_command)
    foreach (arg IN LISTS sign ITEMS -DFILE=%1 -P ${CMAKE_CURRENT_LIST_DIR}/SignWindowsFile.cmake)
        string (APPEND shell_command " \"${arg}\"")
    endforeach()
    string (STRIP "${shell_command}" shell_command)
    list (APPEND defines "-DSIGN=${shell_command}")
endif()
qv2_installer_step (${QV2_MAKENSIS} -V2 -NOCD ${defines} ${source}/packaging/qv2-firmware-updater.nsi)
if (sign)
    qv2_installer_step (${sign} -DFILE=${INSTALLER} -P ${CMAKE_CURRENT_LIST_DIR}/SignWindowsFile.cmake)
endif()

file (REMOVE_RECURSE ${staging})
message (STATUS "Installer: ${INSTALLER}")
