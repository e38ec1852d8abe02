/*
 * Fills a byte vector with a whole game file, using a replaceable process-wide reader when one is
 * set and the file manager singleton otherwise.
 */
#include "engine/physics/PhysicsFiles.h"

#include "engine/core/cFileManager.h"

namespace Tesk
{

namespace
{
PhysicsFileReader gReader = nullptr;
void* gReaderUser = nullptr;
} // namespace

bool readPhysicsFile(const char* name, std::vector<uint8_t>& bytes)
{
    if (!name || !*name)
        return false;
    // A reader that reports success but leaves no bytes counts as a failure, as an empty file does
    // below.
    if (gReader)
        return gReader(name, bytes, gReaderUser) && !bytes.empty();
    cFileManager* files = cFileManager::mSingleton;
    if (!files)
        return false;
    cSmartPtr<cFile> file = files->openFile(name);
    if (!file || file->getSize() <= 0 || !file->getData())
        return false;
    bytes.assign(file->getData(), file->getData() + file->getSize());
    return true;
}

void setPhysicsFileReader(PhysicsFileReader reader, void* user)
{
    gReader = reader;
    gReaderUser = reader ? user : nullptr;
}

} // namespace Tesk
