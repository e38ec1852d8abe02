/*
 * Moves whole files between disk and memory in binary mode, so the bytes stay unchanged, and
 * reports failure as false without a reason.
 */
#include "tools/sound_synth/FileIo.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tools::synth
{

bool readFile(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::stringstream text;
    text << in.rdbuf();
    out = text.str();
    return !in.bad();
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::error_code ignored;
    // A failure here is ignored because opening the file then fails too.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

} // namespace tools::synth
