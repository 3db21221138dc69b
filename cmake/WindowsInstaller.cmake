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
