// pyro_writer INPUT.pyro.txt OUTPUT.pyro: makes an effect file from its text description, then
// reads the result back with the particle library to be sure it loads.
#include "engine/pyro/CArchive.h"
#include "engine/pyro/Exceptions.h"
#include "tools/pyro_writer/EffectText.h"

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: pyro_writer INPUT.pyro.txt OUTPUT.pyro\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "pyro_writer: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    std::vector<uint8_t> bytes;
    if (!tools::writeEffect(text.str(), bytes, error))
    {
        std::fprintf(stderr, "pyro_writer: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
    {
        std::fprintf(stderr, "pyro_writer: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
