// lvl_writer SOURCE.track OUTPUT.lvl: writes the level file of a track description.
#include "tools/lvl_writer/LevelWriter.h"
#include "tools/lvl_writer/TrackSource.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

// Exit status is 2 for wrong arguments, 1 when the source cannot be read or parsed or the output
// cannot be written, and 0 on success. The output is opened only after parsing has succeeded, so a
// faulty description leaves an existing level file as it was.
int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: lvl_writer SOURCE.track OUTPUT.lvl\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in.is_open())
    {
        std::fprintf(stderr, "lvl_writer: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    tools::sTrackSource track;
    std::string error;
    if (!tools::parseTrackSource(text, track, error))
    {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const std::vector<uint8_t> level = tools::writeLevel(track);
    const std::filesystem::path output(argv[2]);
    // The error is dropped because the check after the write covers it: without its folder the
    // stream does not open and is already in a failed state.
    std::error_code ignored;
    std::filesystem::create_directories(output.parent_path(), ignored);
    std::ofstream out(output, std::ios::binary);
    out.write(reinterpret_cast<const char*>(level.data()), std::streamsize(level.size()));
    if (!out)
    {
        std::fprintf(stderr, "lvl_writer: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
