# The Debian package: the updater's install component only, its dependencies found by
# dpkg-shlibdeps. `cpack -G DEB` in the build folder (or scripts/package) makes it.
set (CPACK_PACKAGE_NAME ${QV2_PACKAGE_NAME})
set (CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set (CPACK_PACKAGE_VENDOR "Velkor")
set (CPACK_PACKAGE_CONTACT "Velkor Firmware Team <firmware@velkor.example>")
set (CPACK_PACKAGE_DESCRIPTION_SUMMARY "firmware updater for the Velkor QorvanII DJ controller")
set (CPACK_PACKAGING_INSTALL_PREFIX /usr)
set (CPACK_STRIP_FILES ON)
set (CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};Updater;/")

set (CPACK_GENERATOR DEB)
set (CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set (CPACK_DEBIAN_PACKAGE_SECTION sound)
set (CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set (CPACK_PACKAGE_DESCRIPTION "The updater finds the QorvanII by its three MIDI ports, shows the firmware
versions of the controller's control, audio and graphics processors beside
the versions it carries, and sends the five firmware images it carries to the
device when asked.")

# dpkg-shlibdeps finds what the program links. JUCE opens the X11 libraries at run time, which no
# tool can see: the two it cannot do without are named here, the optional ones recommended.
set (CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set (CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6")
set (CPACK_DEBIAN_PACKAGE_RECOMMENDS "libxcursor1, libxinerama1, libxrandr2, libxrender1, fonts-dejavu-core")

# cpack reads this before it packages: a build of stand-ins is packaged only when a test asks for it
# (cpack -D QV2_TEST_PACKAGE=ON), and such a package says that it is not for users.
configure_file (${CMAKE_CURRENT_LIST_DIR}/PackageProjectConfig.cmake.in ${CMAKE_BINARY_DIR}/PackageProjectConfig.cmake @ONLY)
set (CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/PackageProjectConfig.cmake)

include (CPack)
