# The framework's plug-in client module (its format wrappers), built from a copy in the
# build tree with our corrections applied. Every other framework module stays the system's
# package as it is.
#
# The framework's CMake configuration adds every module when it is found: the plug-in
# client becomes the interface libraries juce_audio_plugin_client_<format> and
# juce_audio_plugin_client_utils, which list the module's source files. Here the module is
# copied and patched at configure time, those libraries are pointed at the copy, and the
# copy's folder goes first on the shared code's include path, so that the wrappers'
# <juce_audio_plugin_client/...> includes find the same files as their relative ones.

set (CRUNDEL_PLUGIN_CLIENT_PATCHES
    # JUCE 7.0.5: closing one plug-in window no longer leaves the others without a run loop.
    "${CMAKE_CURRENT_LIST_DIR}/patches/juce-7.0.5-vst3-run-loop-unregister.patch")

function (crundel_use_patched_plugin_client shared_code_target)
    get_target_property (modules_dir juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    set (original "${modules_dir}/juce_audio_plugin_client")

    if (NOT IS_DIRECTORY "${original}")
        message (FATAL_ERROR "The framework's plug-in client module was not found at ${original}")
    endif()

    find_program (CRUNDEL_PATCH_PROGRAM patch)

    if (NOT CRUNDEL_PATCH_PROGRAM)
        message (FATAL_ERROR "The program 'patch' is needed to apply the framework corrections in cmake/patches (scripts/install-deps.sh installs it)")
    endif()

    # The module is patched afresh on every configure in a staging folder; only files whose
    # content differs are then copied on, so an unchanged copy is not compiled again.
    set (staging "${CMAKE_BINARY_DIR}/juce_patched/staging")
    set (modules_copy "${CMAKE_BINARY_DIR}/juce_patched/modules")
    set (copy "${modules_copy}/juce_audio_plugin_client")

    file (REMOVE_RECURSE "${staging}")
    file (COPY "${original}" DESTINATION "${staging}")

    foreach (patch_file IN LISTS CRUNDEL_PLUGIN_CLIENT_PATCHES)
        set_property (DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_file}")

        execute_process (
            COMMAND "${CRUNDEL_PATCH_PROGRAM}" -p1 --forward --batch --no-backup-if-mismatch --reject-file=- -i "${patch_file}"
            WORKING_DIRECTORY "${staging}/juce_audio_plugin_client"
            RESULT_VARIABLE result
            OUTPUT_VARIABLE output
            ERROR_VARIABLE output)

        if (NOT result EQUAL 0)
            message (FATAL_ERROR "The framework correction ${patch_file} does not apply to the plug-in client module at ${original}. "
                                 "It is written for JUCE 7.0.5 as Debian packages it; this framework is ${JUCE_VERSION}.\n${output}")
        endif()
    endforeach()

    file (GLOB_RECURSE staged_files LIST_DIRECTORIES FALSE RELATIVE "${staging}/juce_audio_plugin_client" "${staging}/juce_audio_plugin_client/*")

    foreach (file_name IN LISTS staged_files)
        get_filename_component (folder "${copy}/${file_name}" DIRECTORY)
        file (MAKE_DIRECTORY "${folder}")
        file (COPY_FILE "${staging}/juce_audio_plugin_client/${file_name}" "${copy}/${file_name}" ONLY_IF_DIFFERENT)
    endforeach()

    file (REMOVE_RECURSE "${staging}")

    # Every wrapper library of the module, pointed at the copy.
    set (redirected FALSE)

    foreach (kind utils VST3 AAX AU AUv3 LV2 Standalone Unity VST)
        set (wrapper "juce_audio_plugin_client_${kind}")

        if (NOT TARGET "${wrapper}")
            continue()
        endif()

        get_target_property (sources "${wrapper}" INTERFACE_SOURCES)
        list (TRANSFORM sources REPLACE "^${original}/" "${copy}/")
        set_target_properties ("${wrapper}" PROPERTIES INTERFACE_SOURCES "${sources}")

        if (kind STREQUAL "VST3" AND "${copy}/juce_audio_plugin_client_VST3.cpp" IN_LIST sources)
            set (redirected TRUE)
        endif()
    endforeach()

    if (NOT redirected)
        message (FATAL_ERROR "The VST3 wrapper's sources were not found under ${original}: the patched copy would not be used")
    endif()

    target_include_directories ("${shared_code_target}" BEFORE PUBLIC "${modules_copy}")
endfunction()
