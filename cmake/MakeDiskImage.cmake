# Makes the disk image of a built updater: a volume named as the program, holding the signed .app
# and a link to /Applications to drag it onto, compressed (UDZO) on HFS+ (which every macOS the
# program runs on mounts). With a signing identity the image is signed too; with a notary profile
# it is then notarized and the ticket stapled to it.
#   cmake -DAPP=<bundle> -DBUILD_DIR=<build tree> -DIMAGE=<file.dmg> -DVOLUME=<name>
#         [-DIDENTITY=-|<identity>] [-DNOTARY_PROFILE=<profile>] [-DQV2_TEST_PACKAGE=ON]
#         [-DDRY_RUN=ON] -P cmake/MakeDiskImage.cmake
# A build of stand-in images is no image for a user: the device erases its firmware before it takes
# one. The refusal is cpack's own check (the build's PackageProjectConfig.cmake), so the rule and
# its message are the same as for the Debian package, and so is the switch for tests.
include (${CMAKE_CURRENT_LIST_DIR}/RunStep.cmake)

foreach (required APP BUILD_DIR IMAGE VOLUME)
    if (NOT ${required})
        message (FATAL_ERROR "MakeDiskImage.cmake: -D${required}= is missing")
    endif()
endforeach()

include (${BUILD_DIR}/PackageProjectConfig.cmake)

if (NOT IS_DIRECTORY ${APP})
    message (FATAL_ERROR "No bundle at ${APP}: build the updater first")
endif()

set (signed OFF)
if (IDENTITY AND NOT IDENTITY STREQUAL "-")
    set (signed ON)
endif()
if (NOTARY_PROFILE AND NOT signed)
    message (FATAL_ERROR "Notarization needs the program signed with a Developer ID identity: "
        "set QV2_CODESIGN_IDENTITY (an ad hoc signature is not notarized)")
endif()

# The volume's contents: the bundle, copied with its signature, and the link.
set (staging ${IMAGE}.contents)
file (REMOVE_RECURSE ${staging})
file (MAKE_DIRECTORY ${staging})
find_program (QV2_DITTO ditto)
if (QV2_DITTO)
    get_filename_component (name ${APP} NAME)
    execute_process (COMMAND ${QV2_DITTO} ${APP} ${staging}/${name} RESULT_VARIABLE result)
    if (NOT result EQUAL 0)
        message (FATAL_ERROR "Copying ${APP} failed")
    endif()
else()
    file (COPY ${APP} DESTINATION ${staging})
endif()
file (CREATE_LINK /Applications ${staging}/Applications SYMBOLIC)

file (REMOVE ${IMAGE})
get_filename_component (folder ${IMAGE} DIRECTORY)
file (MAKE_DIRECTORY ${folder})
qv2_run (hdiutil create -volname ${VOLUME} -srcfolder ${staging} -fs HFS+ -format UDZO -ov ${IMAGE})

if (signed)
    qv2_run (codesign --force --timestamp --sign ${IDENTITY} ${IMAGE})
endif()

if (NOTARY_PROFILE)
    # notarytool's exit status does not say whether the image was accepted; its status line does.
    set (submit xcrun notarytool submit ${IMAGE} --keychain-profile ${NOTARY_PROFILE} --wait)
    if (DRY_RUN)
        qv2_run (${submit})
    else()
        execute_process (COMMAND ${submit} OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE result)
        message ("${out}")
        if (NOT result EQUAL 0 OR NOT out MATCHES "status: Accepted")
            message (FATAL_ERROR "Notarization did not accept ${IMAGE}; `xcrun notarytool log <id> "
                "--keychain-profile ${NOTARY_PROFILE}` shows why")
        endif()
    endif()
    qv2_run (xcrun stapler staple ${IMAGE})
    qv2_run (xcrun stapler validate ${IMAGE})
endif()

qv2_run (hdiutil verify ${IMAGE})
if (NOT DRY_RUN)
    file (REMOVE_RECURSE ${staging})
endif()
message (STATUS "Disk image: ${IMAGE}")
