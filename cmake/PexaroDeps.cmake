# Third-party packages, all from Debian (scripts/setup.sh installs them).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(LibLZMA REQUIRED)

if(PEXARO_BUILD_TESTS)
    enable_testing()
    find_package(GTest REQUIRED)
    include(GoogleTest)
    add_custom_target(pexaro_threaded_tests)
    add_library(pexaro_test_support INTERFACE)
    target_include_directories(pexaro_test_support INTERFACE ${PROJECT_SOURCE_DIR})
endif()
# Where scripts/setup.sh installs the test database server of the online tests (testing/TestDbServer.h).
if(DEFINED ENV{PEXARO_TESTDB_DIR} AND NOT "$ENV{PEXARO_TESTDB_DIR}" STREQUAL "")
    set(_testdb "$ENV{PEXARO_TESTDB_DIR}")
else()
    set(_testdb "$ENV{HOME}/.cache/pexaro/testdb")
endif()
set(PEXARO_TESTDB_DIR "${_testdb}" CACHE PATH "Folder of the test database server (scripts/testdb)")
add_library(pexaro_testdb_location INTERFACE)
target_compile_definitions(pexaro_testdb_location INTERFACE PEXARO_TESTDB_DIR="${PEXARO_TESTDB_DIR}")

if(PEXARO_BUILD_BENCHMARKS)
    find_package(benchmark REQUIRED)
endif()
# game/online: the community database (MongoDB C driver), thumbnails as JPEG, SHA-256 of the file
# host's sign-in (the store benchmarks also compare against OpenSSL).
find_package(OpenSSL REQUIRED)
find_package(mongoc-1.0 REQUIRED)
find_package(JPEG REQUIRED)

# engine/platform: sound, music, system-font text and HTTP.
find_package(OpenAL REQUIRED)
find_package(Freetype REQUIRED)
find_package(CURL REQUIRED)
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
find_package(utf8cpp REQUIRED)
if(PEXARO_BUILD_TESTS)
    # Test-only: a loopback HTTP server and an encoder that makes Ogg Vorbis test sounds.
    pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
    pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
endif()
# tools/music encodes the game's music with LAME (the platform tests make mp3 test sounds with it too).
pkg_check_modules(LAME REQUIRED IMPORTED_TARGET lame)

# The desktop shell: SDL2 window and input, OpenGL ES 2 through the GL dispatch library.
find_package(SDL2 REQUIRED)
pkg_check_modules(GLES2 REQUIRED IMPORTED_TARGET glesv2)
# The renderer's device looks up extension entry points, and GL tests make offscreen contexts.
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
