// qb_writer SOURCE OUTPUT.qb [--plain]: compiles a voxel model source into a Qubicle file
// (run-length coded unless --plain).
#include "tools/qb_writer/VoxelSource.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

// Returns 2 for a wrong command line and 1 when reading, compiling or writing fails, so scripts
// can tell the cases apart.
int main(int argc, char** argv)
{
    const bool plain = argc == 4 && std::strcmp(argv[3], "--plain") == 0;
    if (argc != 3 && !plain)
    {
        std::fprintf(stderr, "usage: qb_writer SOURCE OUTPUT.qb [--plain]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "qb_writer: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<sQubicleMatrix> matrices;
    std::string error;
    if (!tools::compileVoxelSource(text.str(), matrices, error))
    {
        std::fprintf(stderr, "qb_writer: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    // Compiling finishes before the output is opened, so a bad source leaves an existing output
    // file as it was.
    const std::vector<uint8_t> bytes = writeQubicle(matrices, !plain);
    // An output with no folder has an empty parent path; the error is dropped because a folder
    // that is really missing makes the open below fail.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(argv[2]).parent_path(), ignored);
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // No bytes counts as a failure too.
    if (bytes.empty() || !out)
    {
        std::fprintf(stderr, "qb_writer: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
