# The five firmware images: stand-ins made by our generator, or the real ones from QV2_FIRMWARE_DIR,
# checked first. Either way they land in the build tree under the names the resources carry.
# QV2_CARRIES_DEVICE_FIRMWARE (1 or 0) tells the updater and the packaging which it is.
find_package (Python3 REQUIRED COMPONENTS Interpreter)

set (QV2_FIRMWARE_NAMES QV2_appap.syx QV2_appga.syx QV2_assetsga.syx QV2_assetsap.syx QV2_apptr.syx)
set (qv2_firmware_out ${CMAKE_BINARY_DIR}/firmware)
set (QV2_FIRMWARE_IMAGES)
foreach (name IN LISTS QV2_FIRMWARE_NAMES)
    list (APPEND QV2_FIRMWARE_IMAGES ${qv2_firmware_out}/${name})
endforeach()

set (qv2_generator ${CMAKE_CURRENT_SOURCE_DIR}/tools/make-firmware-images)

# juce_add_binary_data wants the files at configure time; the custom commands below keep them
# up to date when the generator or a supplied image changes.
if (QV2_FIRMWARE_DIR STREQUAL "")
    set (QV2_CARRIES_DEVICE_FIRMWARE 0)
    if (NOT EXISTS ${qv2_firmware_out}/QV2_apptr.syx)
        execute_process (COMMAND ${Python3_EXECUTABLE} ${qv2_generator} ${qv2_firmware_out}
            RESULT_VARIABLE qv2_result)
        if (NOT qv2_result EQUAL 0)
            message (FATAL_ERROR "Making the stand-in firmware images failed")
        endif()
    endif()
    add_custom_command (OUTPUT ${QV2_FIRMWARE_IMAGES}
        COMMAND ${Python3_EXECUTABLE} ${qv2_generator} ${qv2_firmware_out}
        DEPENDS ${qv2_generator}
        COMMENT "Making the stand-in firmware images"
        VERBATIM)
else()
    set (QV2_CARRIES_DEVICE_FIRMWARE 1)
    set (qv2_supplied)
    foreach (name IN LISTS QV2_FIRMWARE_NAMES)
        if (NOT EXISTS ${QV2_FIRMWARE_DIR}/${name})
            message (FATAL_ERROR "QV2_FIRMWARE_DIR: ${QV2_FIRMWARE_DIR}/${name} is missing")
        endif()
        list (APPEND qv2_supplied ${QV2_FIRMWARE_DIR}/${name})
    endforeach()
    execute_process (COMMAND ${Python3_EXECUTABLE} ${qv2_generator} --check ${qv2_supplied}
        RESULT_VARIABLE qv2_result ERROR_VARIABLE qv2_reason)
    if (NOT qv2_result EQUAL 0)
        message (FATAL_ERROR "${qv2_reason}")
    endif()
    file (COPY ${qv2_supplied} DESTINATION ${qv2_firmware_out})
    add_custom_command (OUTPUT ${QV2_FIRMWARE_IMAGES}
        COMMAND ${Python3_EXECUTABLE} ${qv2_generator} --check ${qv2_supplied}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${qv2_firmware_out}
        COMMAND ${CMAKE_COMMAND} -E copy ${qv2_supplied} ${qv2_firmware_out}
        DEPENDS ${qv2_generator} ${qv2_supplied}
        COMMENT "Checking the supplied firmware images"
        VERBATIM)
endif()
