# qv2_run (COMMAND...): runs one step of a script and stops the script when it fails, or, with
# -DDRY_RUN=ON, only prints it (as a shell would take it), so that the steps can be read where the
# tools do not exist.
function (qv2_run)
    set (shown)
    foreach (arg IN LISTS ARGN)
        if (arg MATCHES "[ :'\"]")
            string (APPEND shown " \"${arg}\"")
        else()
            string (APPEND shown " ${arg}")
        endif()
    endforeach()
    string (STRIP "${shown}" shown)

    if (DRY_RUN)
        message ("run: ${shown}")
        return()
    endif()

    execute_process (COMMAND ${ARGN} RESULT_VARIABLE result)
    if (NOT result EQUAL 0)
        message (FATAL_ERROR "failed (${result}): ${shown}")
    endif()
endfunction()
