# Unity batches: a target's sources under one folder compile together in a few units, as JUCE
# compiles each module as one unit. The shared headers (JUCE, the module tree) and the inline
# code they instantiate are then compiled once per batch instead of once per source, which is
# most of the build's time. Each unit also runs its own copy of the static initialisers those
# headers define (JUCE's named colours: 143 objects a unit) when a program or the plug-in loads,
# so the engine batches whole top-level folders.
option(MIVO_UNITY_BUILD "Compile each folder's sources in unity batches" ON)
set(MIVO_UNITY_BATCH_SIZE 8 CACHE STRING "Most sources in one unity batch")

# Puts the target's sources below `root` into batches of at most BATCH_SIZE (default
# MIVO_UNITY_BATCH_SIZE) sources of one folder each; with TOP_LEVEL, of one top-level folder below
# `root` each, in path order (a folder's subfolders share batches). Sources elsewhere (generated data) and sources marked with
# SKIP_UNITY_BUILD_INCLUSION compile on their own.
function(mivo_unity_batches target root)
    cmake_parse_arguments(PARSE_ARGV 2 unity "TOP_LEVEL" "BATCH_SIZE" "")
    if(NOT unity_BATCH_SIZE)
        set(unity_BATCH_SIZE ${MIVO_UNITY_BATCH_SIZE})
    endif()
    if(NOT MIVO_UNITY_BUILD)
        return()
    endif()

    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    get_target_property(sources ${target} SOURCES)
    set(counts "")

    foreach(source IN LISTS sources)
        get_filename_component(path "${source}" ABSOLUTE)
        if(NOT path MATCHES "\\.cpp$" OR NOT path MATCHES "^${root}/")
            continue()
        endif()
        get_source_file_property(skip "${source}" SKIP_UNITY_BUILD_INCLUSION)
        if(skip)
            continue()
        endif()

        file(RELATIVE_PATH relative "${root}" "${path}")
        get_filename_component(folder "${relative}" DIRECTORY)
        if(unity_TOP_LEVEL)
            string(REGEX REPLACE "/.*" "" folder "${folder}")
        endif()
        string(MAKE_C_IDENTIFIER "${folder}" key)

        # Running count of the folder's sources decides the batch.
        if(NOT DEFINED count_${key})
            set(count_${key} 0)
        endif()
        math(EXPR batch "${count_${key}} / ${unity_BATCH_SIZE}")
        math(EXPR count_${key} "${count_${key}} + 1")
        set_source_files_properties("${source}" PROPERTIES UNITY_GROUP "${key}_${batch}")
    endforeach()
endfunction()
