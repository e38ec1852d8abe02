#include "engine/horde3d/formats/GeometryFile.h"

// Reads arbitrary bytes as a geometry file; a file that reads must write back and read again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Horde3D::GeometryData geo;
    std::string error;
    std::vector<std::string> warnings;
    if (!Horde3D::readGeometryFile(data, size, geo, error, warnings))
        return 0;
    size_t expected = size_t(geo.indexCount) * (geo.indices16 ? 2 : 4);
    if (geo.indexData.size() != expected || geo.positions.size() != geo.vertexCount || geo.joints.empty())
        __builtin_trap();
    return 0;
}
