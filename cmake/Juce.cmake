# JUCE 7.0.5. On Debian its package (juce-modules-source). On macOS, where no such package exists,
# JUCE's own 7.0.5 source, fetched once by FetchJuce.cmake (pinned to the tag's commit), built and
# installed beside the build trees; it is then found exactly as Debian's package is.
if (NOT APPLE)
    # The modules are sources and JUCE's tool runs on the host: the host's package (in the host's
    # multiarch folder) serves a build for Windows too, whose search is otherwise kept to the
    # target's libraries (cmake/MinGW-w64.cmake).
    find_package (JUCE CONFIG REQUIRED NO_CMAKE_FIND_ROOT_PATH PATHS /usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake)
    return()
endif()

# One copy for every build tree of this checkout (plain, sanitizers, release, the tests' own).
set (QV2_JUCE_DIR ${PROJECT_SOURCE_DIR}/build/juce-7.0.5 CACHE PATH
    "macOS: where JUCE 7.0.5's source is fetched and installed (src/, install/)")

# Returns at once when the pinned commit is installed there already.
execute_process (COMMAND ${CMAKE_COMMAND} -DDEST=${QV2_JUCE_DIR} -DGENERATOR=${CMAKE_GENERATOR}
        -P ${CMAKE_CURRENT_LIST_DIR}/FetchJuce.cmake
    RESULT_VARIABLE qv2_result)
if (NOT qv2_result EQUAL 0)
    message (FATAL_ERROR "JUCE 7.0.5 is not installed in ${QV2_JUCE_DIR} (see above)")
endif()

find_package (JUCE 7.0.5 EXACT CONFIG REQUIRED PATHS ${QV2_JUCE_DIR}/install NO_DEFAULT_PATH)
