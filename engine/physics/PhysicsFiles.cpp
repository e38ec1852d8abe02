#include "engine/physics/PhysicsFiles.h"

#include <cstdio>

namespace Tesk
{

namespace
{
PhysicsFileReader gReader = nullptr;
void* gReaderUser = nullptr;

bool readFromDisk(const char* name, std::vector<uint8_t>& bytes)
{
    std::FILE* f = std::fopen(name, "rb");
    if (!f)
        return false;
    bytes.clear();
    uint8_t buffer[16384];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(f);
    return !bytes.empty();
}
} // namespace

bool readPhysicsFile(const char* name, std::vector<uint8_t>& bytes)
{
    if (!name || !*name)
        return false;
    if (gReader)
        return gReader(name, bytes, gReaderUser) && !bytes.empty();
    return readFromDisk(name, bytes);
}

void setPhysicsFileReader(PhysicsFileReader reader, void* user)
{
    gReader = reader;
    gReaderUser = reader ? user : nullptr;
}

} // namespace Tesk
