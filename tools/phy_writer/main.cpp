// phy_writer INPUT.obj OUTPUT.phy: writes the triangles of an OBJ file as ".phy" mesh data for
// physics descriptions and convex chassis parts.
#include "tools/phy_writer/ObjMesh.h"

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: phy_writer INPUT.obj OUTPUT.phy\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "phy_writer: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    Tesk::sMeshData mesh;
    std::string error;
    if (!tools::parseObjMesh(text.str(), mesh, error))
    {
        std::fprintf(stderr, "phy_writer: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const std::vector<uint8_t> bytes = Tesk::encodeMeshData(mesh);
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
    {
        std::fprintf(stderr, "phy_writer: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
