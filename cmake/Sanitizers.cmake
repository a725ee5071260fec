# Sanitizer and fuzzer builds.
#
# CRUNDEL_SANITIZERS lists the sanitizers every target compiles and links with, for
# example "address;undefined" or "thread" (they cannot all be combined). The flags are
# set for the whole directory tree before any target exists, so the framework modules,
# which compile into our own targets, are instrumented exactly like our code.
#
# CRUNDEL_BUILD_FUZZERS adds the libFuzzer targets of fuzz/; it needs clang. Everything
# then also gets libFuzzer's coverage instrumentation, so a sanitizer build can hold the
# fuzzers as well without compiling the framework once more.

set (CRUNDEL_SANITIZERS "" CACHE STRING "Sanitizers to build with, e.g. \"address;undefined\" or \"thread\"")
option (CRUNDEL_BUILD_FUZZERS "Build the libFuzzer targets in fuzz/ (clang only)" OFF)

set (CRUNDEL_SANITIZER_FLAGS)

if (CRUNDEL_SANITIZERS)
    list (JOIN CRUNDEL_SANITIZERS "," crundelSanitizerList)
    list (APPEND CRUNDEL_SANITIZER_FLAGS "-fsanitize=${crundelSanitizerList}" -fno-omit-frame-pointer -g)

    # Undefined behaviour stops the program at its first report, so a report fails its test.
    if ("undefined" IN_LIST CRUNDEL_SANITIZERS)
        list (APPEND CRUNDEL_SANITIZER_FLAGS -fno-sanitize-recover=undefined)

        # The few framework functions that are knowingly left uninstrumented, each with its reason.
        get_filename_component (crundelIgnoreList "${CMAKE_CURRENT_LIST_DIR}/../tests/sanitizers/ubsan-ignorelist.txt" ABSOLUTE)

        if (EXISTS "${crundelIgnoreList}" AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
            list (APPEND CRUNDEL_SANITIZER_FLAGS "-fsanitize-ignorelist=${crundelIgnoreList}")
        endif()
    endif()
endif()

# The sanitizer runtimes live in the executables, which export them to the shared modules
# they load (the host tests load the VST3 bundle). A module therefore has the runtime's
# symbols unresolved when it is linked, which the framework's --no-undefined forbids:
# "-z undefs" allows it again. It goes into the link rule of shared libraries and modules,
# which puts it after the target's own options, so it is the one the linker obeys.
if (CRUNDEL_SANITIZERS AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    string (APPEND CMAKE_SHARED_LIBRARY_CREATE_CXX_FLAGS " -Wl,-z,undefs")
endif()

if (CRUNDEL_BUILD_FUZZERS)
    if (NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message (FATAL_ERROR "CRUNDEL_BUILD_FUZZERS needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
    endif()

    list (APPEND CRUNDEL_SANITIZER_FLAGS -fsanitize=fuzzer-no-link)
endif()

if (CRUNDEL_SANITIZER_FLAGS)
    add_compile_options (${CRUNDEL_SANITIZER_FLAGS})
    add_link_options (${CRUNDEL_SANITIZER_FLAGS})
    message (STATUS "Crundel3: building with ${CRUNDEL_SANITIZER_FLAGS}")
endif()
