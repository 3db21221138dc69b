# QV2_SANITIZE=address builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# QV2_SANITIZE=thread with ThreadSanitizer, QV2_SANITIZE=fuzzer (clang only) for libFuzzer targets
# with both of the first. The flags reach every target through QV2Flags.
add_library (QV2SanitizerFlags INTERFACE)

if (QV2_SANITIZE STREQUAL "address")
    set (qv2_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
elseif (QV2_SANITIZE STREQUAL "thread")
    set (qv2_sanitize_flags -fsanitize=thread -fno-omit-frame-pointer)
elseif (QV2_SANITIZE STREQUAL "fuzzer")
    if (NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message (FATAL_ERROR "QV2_SANITIZE=fuzzer needs clang (CXX=clang++)")
    endif()
    set (qv2_sanitize_flags -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
elseif (NOT QV2_SANITIZE STREQUAL "")
    message (FATAL_ERROR "QV2_SANITIZE must be empty, address, thread or fuzzer, not '${QV2_SANITIZE}'")
endif()

if (qv2_sanitize_flags)
    target_compile_options (QV2SanitizerFlags INTERFACE ${qv2_sanitize_flags})
    target_link_options (QV2SanitizerFlags INTERFACE ${qv2_sanitize_flags})
endif()
