# Helpers that give every library, test and tool the same settings.

# pexaro_library(NAME SOURCES ... [DEPS ...] [PUBLIC_DEPS ...])
# Headers are included from the repository root: #include "engine/core/cLogger.h".
function(pexaro_library name)
    cmake_parse_arguments(A "" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
    add_library(${name} STATIC ${A_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${name} PRIVATE ${PEXARO_WARNINGS})
    target_link_libraries(${name} PUBLIC ${A_PUBLIC_DEPS} PRIVATE ${A_DEPS})
endfunction()

# pexaro_test(NAME SOURCES ... [DEPS ...] [LABELS ...] [ONE_PROCESS] [COST seconds])
# One test program per library; label "threaded" marks programs that also run under ThreadSanitizer
# (the target pexaro_threaded_tests builds just those). ONE_PROCESS registers the whole program as
# one test instead of one per case: for programs whose per-process set-up (a GL context) dominates
# and whose cases do not depend on what an earlier case left behind (they pass with --gtest_shuffle).
# COST (about the seconds each of its tests takes under the sanitizers; 30 for a ONE_PROCESS
# program unless given) lets ctest start the long tests first, so that on few cores no core waits
# alone on a long test at the end of a fresh run.
function(pexaro_test name)
    cmake_parse_arguments(A "ONE_PROCESS" "COST" "SOURCES;DEPS;LABELS" ${ARGN})
    if(NOT A_COST AND A_ONE_PROCESS)
        set(A_COST 30)
    endif()
    if(NOT PEXARO_BUILD_TESTS)
        return()
    endif()
    if(PEXARO_ONLY_THREADED_TESTS AND NOT "threaded" IN_LIST A_LABELS)
        return()
    endif()
    add_executable(${name} ${A_SOURCES})
    target_compile_options(${name} PRIVATE ${PEXARO_WARNINGS})
    target_link_libraries(${name} PRIVATE ${A_DEPS} pexaro_test_support GTest::gtest GTest::gtest_main)
    # Only the properties given: an empty LABELS value would vanish in gtest_discover_tests's list of
    # properties and make the next word ("COST") the label.
    set(properties)
    if(A_LABELS)
        list(APPEND properties LABELS "${A_LABELS}")
    endif()
    if(A_COST)
        list(APPEND properties COST ${A_COST})
    endif()
    if(A_ONE_PROCESS)
        add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
        if(properties)
            set_tests_properties(${name} PROPERTIES ${properties})
        endif()
    else()
        gtest_discover_tests(${name}
            WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
            PROPERTIES ${properties}
            DISCOVERY_TIMEOUT 60)
    endif()
    if("threaded" IN_LIST A_LABELS)
        add_dependencies(pexaro_threaded_tests ${name})
    endif()
endfunction()

# pexaro_fuzzer(NAME SOURCES ... DEPS ... CORPUS dir [RUNS n])
# A libFuzzer target; CI runs it briefly on its seed corpus: RUNS inputs (default 50000; slow targets
# ask for fewer, so each smoke run takes a few seconds) from a fixed seed, so the run repeats.
function(pexaro_fuzzer name)
    cmake_parse_arguments(A "" "CORPUS;RUNS" "SOURCES;DEPS" ${ARGN})
    if(NOT A_RUNS)
        set(A_RUNS 50000)
    endif()
    if(NOT PEXARO_BUILD_FUZZERS)
        return()
    endif()
    add_executable(${name} ${A_SOURCES})
    target_compile_options(${name} PRIVATE ${PEXARO_WARNINGS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${A_DEPS})
    set_property(GLOBAL APPEND PROPERTY PEXARO_FUZZERS "${name}|${A_CORPUS}|${A_RUNS}")
endfunction()

# pexaro_benchmark(NAME SOURCES ... DEPS ...)
function(pexaro_benchmark name)
    cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    target_compile_options(${name} PRIVATE ${PEXARO_WARNINGS})
    target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark)
endfunction()

# pexaro_check_links(): run once at the end of the configuration. Every name a target links to must
# be a target of this configuration, a system library of the list below, a path or a flag (names
# with "::" CMake checks itself, also those of packages found in one folder only): a
# library that exists only in some configurations (a test helper without tests, say) would
# otherwise pass the configuration and fail at link time, in that configuration only.
# Also makes the target pexaro_code: every library and program, without the data they bake, for
# builds that only check that the code compiles and links in another configuration.
set(PEXARO_SYSTEM_LIBRARIES dl m pthread rt)
function(_pexaro_targets_below dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub ${subdirs})
        _pexaro_targets_below(${sub} below)
        list(APPEND targets ${below})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()
function(pexaro_check_links)
    _pexaro_targets_below(${PROJECT_SOURCE_DIR} targets)
    set(code)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY|INTERFACE_LIBRARY)$")
            continue()
        endif()
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            list(APPEND code ${target})
            get_target_property(linked ${target} LINK_LIBRARIES)
        else()
            set(linked)
        endif()
        get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
        foreach(item ${linked} ${interface})
            if(NOT item OR TARGET "${item}" OR item MATCHES "^(-|\\$<)|/|::" OR item IN_LIST PEXARO_SYSTEM_LIBRARIES)
                continue()
            endif()
            message(FATAL_ERROR "${target} links to '${item}', which is no target in this configuration")
        endforeach()
    endforeach()
    add_custom_target(pexaro_code)
    add_dependencies(pexaro_code ${code})
endfunction()
