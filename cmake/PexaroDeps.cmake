# Third-party packages, all from Debian (scripts/setup.sh installs them).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

if(PEXARO_BUILD_TESTS)
    enable_testing()
    find_package(GTest REQUIRED)
    include(GoogleTest)
    add_library(pexaro_test_support INTERFACE)
    target_include_directories(pexaro_test_support INTERFACE ${PROJECT_SOURCE_DIR})
endif()

if(PEXARO_BUILD_BENCHMARKS)
    find_package(benchmark REQUIRED)
endif()
