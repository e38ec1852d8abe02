# Every build switch of the project.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
if(NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

option(PEXARO_BUILD_TESTS "Build the unit tests" ON)
option(PEXARO_BUILD_BENCHMARKS "Build the benchmarks under bench/" ON)
option(PEXARO_BUILD_FUZZERS "Build the libFuzzer targets (clang only)" OFF)
option(PEXARO_ONLY_THREADED_TESTS "Build only the test programs labelled threaded (for ThreadSanitizer runs)" OFF)
set(PEXARO_SANITIZE "" CACHE STRING "Sanitizers: empty, 'address;undefined' or 'thread'")

set(PEXARO_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wno-unused-parameter)

if(PEXARO_SANITIZE)
    string(REPLACE ";" "," _san "${PEXARO_SANITIZE}")
    add_compile_options(-fsanitize=${_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${_san})
endif()

if(PEXARO_BUILD_FUZZERS AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(WARNING "Fuzzers need clang; turning PEXARO_BUILD_FUZZERS off")
    set(PEXARO_BUILD_FUZZERS OFF)
endif()
if(PEXARO_BUILD_FUZZERS)
    # Instrument every library for coverage so the fuzz targets can link libFuzzer.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
