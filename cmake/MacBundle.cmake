# macOS: the updater's signature, at every build, and its disk image.
#   QV2_CODESIGN_IDENTITY  "-" (the default) signs ad hoc. "Developer ID Application: ..." (an
#                          identity in the keychain) signs with the hardened runtime and a time
#                          stamp, the disk image too.
#   QV2_NOTARY_PROFILE     a keychain profile made by `xcrun notarytool store-credentials`: the disk
#                          image is then notarized and its ticket stapled. Empty: not notarized.
# `cmake --build <dir> --target disk-image` (scripts/package) writes <dir>/package/<name>.dmg.
set (QV2_CODESIGN_IDENTITY "-" CACHE STRING "macOS: the signing identity (- signs ad hoc)")
set (QV2_NOTARY_PROFILE "" CACHE STRING "macOS: the notarytool keychain profile (empty: no notarization)")

# After JUCE's own steps, which complete the bundle.
add_custom_command (TARGET QV2FirmwareUpdater POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DAPP=$<TARGET_BUNDLE_DIR:QV2FirmwareUpdater> -DIDENTITY=${QV2_CODESIGN_IDENTITY}
        -P ${CMAKE_CURRENT_LIST_DIR}/SignBundle.cmake
    COMMENT "Signing the updater's bundle"
    VERBATIM)

add_custom_target (disk-image
    COMMAND ${CMAKE_COMMAND} -DAPP=$<TARGET_BUNDLE_DIR:QV2FirmwareUpdater> -DBUILD_DIR=${CMAKE_BINARY_DIR}
        -DIMAGE=${CMAKE_BINARY_DIR}/package/${QV2_PACKAGE_NAME}-${PROJECT_VERSION}.dmg
        "-DVOLUME=Velkor QorvanII Firmware Updater ${PROJECT_VERSION}"
        -DIDENTITY=${QV2_CODESIGN_IDENTITY} -DNOTARY_PROFILE=${QV2_NOTARY_PROFILE}
        -P ${CMAKE_CURRENT_LIST_DIR}/MakeDiskImage.cmake
    COMMENT "Making the disk image"
    VERBATIM)
add_dependencies (disk-image QV2FirmwareUpdater)
