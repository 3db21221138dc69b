# Fetches JUCE 7.0.5's source, refuses it unless it is the pinned commit, and installs it (its CMake
# helpers, its modules and juceaide) into DEST/install, where cmake/Juce.cmake finds it. Does
# nothing when DEST/install already holds the pinned commit.
#   cmake -DDEST=<dir> [-DGENERATOR=Ninja] [-DURL=<repository>] -P cmake/FetchJuce.cmake
#
# The pin is the tag 7.0.5 of JUCE's repository and the full hash of the commit it names. No
# published SHA-256 of a 7.0.5 release archive was found; the commit hash is the one that several
# unrelated public projects' builds pin the same tag to, not checked against JUCE's repository
# where this was written. So the clone is refused unless the tag names exactly this commit.
# Git checks every object it fetches against its hash, so the commit hash fixes the whole tree.
set (QV2_JUCE_TAG 7.0.5)
set (QV2_JUCE_COMMIT 69795dc8e589a9eb5df251b6dd994859bf7b3fab)

if (NOT DEFINED URL)
    set (URL https://github.com/juce-framework/JUCE.git)
endif()
if (NOT DEST)
    message (FATAL_ERROR "FetchJuce.cmake: give the folder as -DDEST=<dir>")
endif()

# Build trees configured at once share the one copy.
file (MAKE_DIRECTORY ${DEST})
file (LOCK ${DEST}/.lock GUARD PROCESS TIMEOUT 3600)

set (stamp ${DEST}/install/commit)
if (EXISTS ${stamp})
    file (READ ${stamp} installed)
    if (installed STREQUAL QV2_JUCE_COMMIT)
        return()
    endif()
endif()

find_program (QV2_GIT git REQUIRED)
file (REMOVE_RECURSE ${DEST}/src ${DEST}/build ${DEST}/install)

execute_process (COMMAND ${QV2_GIT} -c advice.detachedHead=false clone --quiet --depth 1 --branch ${QV2_JUCE_TAG} ${URL} ${DEST}/src
    RESULT_VARIABLE result)
if (NOT result EQUAL 0)
    message (FATAL_ERROR "Fetching JUCE ${QV2_JUCE_TAG} from ${URL} failed")
endif()

execute_process (COMMAND ${QV2_GIT} -C ${DEST}/src rev-parse HEAD
    OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE)
if (NOT head STREQUAL QV2_JUCE_COMMIT)
    file (REMOVE_RECURSE ${DEST}/src)
    message (FATAL_ERROR "JUCE's tag ${QV2_JUCE_TAG} at ${URL} names the commit ${head}, not the pinned "
        "${QV2_JUCE_COMMIT}: refused, nothing of it is used. If JUCE's own repository says that "
        "${head} is its 7.0.5 release, correct the pin in cmake/FetchJuce.cmake.")
endif()

# JUCE's own configure builds juceaide for this machine alone; the install holds what
# find_package (JUCE) reads, as Debian's package does.
set (generator)
if (GENERATOR)
    set (generator -G ${GENERATOR})
endif()
foreach (step
        "-S;${DEST}/src;-B;${DEST}/build;${generator};-DCMAKE_BUILD_TYPE=Release;-DCMAKE_INSTALL_PREFIX=${DEST}/install"
        "--build;${DEST}/build"
        "--install;${DEST}/build")
    execute_process (COMMAND ${CMAKE_COMMAND} ${step} RESULT_VARIABLE result)
    if (NOT result EQUAL 0)
        message (FATAL_ERROR "Building JUCE ${QV2_JUCE_TAG} failed at: cmake ${step}")
    endif()
endforeach()

file (WRITE ${stamp} ${QV2_JUCE_COMMIT})
message (STATUS "JUCE ${QV2_JUCE_TAG} (${QV2_JUCE_COMMIT}) installed in ${DEST}/install")
