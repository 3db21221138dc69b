# Windows: the installer of the built updater. `cmake --build <dir> --target installer` (or
# scripts/package --windows) writes <dir>/package/qv2-firmware-updater-<version>-setup.exe, signed
# when the maker's certificate is in the environment (cmake/MakeInstaller.cmake names the variables).
add_custom_target (installer
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:QV2FirmwareUpdater> -DBUILD_DIR=${CMAKE_BINARY_DIR}
        -DINSTALLER=${CMAKE_BINARY_DIR}/package/${QV2_PACKAGE_NAME}-${PROJECT_VERSION}-setup.exe
        -DVERSION=${PROJECT_VERSION} -DSTRIP=${CMAKE_STRIP}
        -P ${CMAKE_CURRENT_LIST_DIR}/MakeInstaller.cmake
    COMMENT "Making the installer"
    VERBATIM)
add_dependencies (installer QV2FirmwareUpdater)

# Cross-built on Debian with the tests: the installer of this very updater (a build of stand-ins,
# through the switch for tests) installed and uninstalled silently under Wine, in the tree's Wine
# prefix, beside the Windows build's other tests (label windows). The Linux tree tests the same
# script over a small stand-in program, signed too.
if (QV2_BUILD_TESTS AND CMAKE_CROSSCOMPILING AND CMAKE_HOST_UNIX)
    enable_testing()
    add_test (NAME Package.WindowsUpdaterInstaller
        COMMAND ${PROJECT_SOURCE_DIR}/tests/package/check-windows-installer --updater ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}
            $<TARGET_FILE:QV2FirmwareUpdater> ${CMAKE_STRIP} ${CMAKE_BINARY_DIR}/package/installer-test ${PROJECT_VERSION})
    set_tests_properties (Package.WindowsUpdaterInstaller PROPERTIES
        LABELS "windows;package"
        TIMEOUT 600
        RESOURCE_LOCK qv2-wine-prefix)
endif()
