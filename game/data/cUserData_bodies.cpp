// The cars' voxel bodies in user storage, one entry "chassis_%d.dat" per car.
#include "game/data/cUserData.h"

#include "engine/core/cConfigChunkReader.h"
#include "engine/core/cConfigChunkWriter.h"
#include "engine/core/cEvent.h"
#include "engine/core/cFileManager.h"
#include "engine/core/cLogger.h"

#include <cstdio>

namespace
{

std::string bodyKey(int32_t fileNumber)
{
    char key[32];
    std::snprintf(key, sizeof(key), "chassis_%d.dat", int(fileNumber));
    return key;
}

} // namespace

bool cUserData::saveCarBody(int32_t i)
{
    const sUserCar* c = car(i);
    Tesk::cFileManager* files = cSingleton<Tesk::cFileManager>::mSingleton;
    if (!c || !files)
        return false;
    Tesk::cConfigChunkWriter writer;
    writeCarBody(writer, i);
    const uint8_t* data = writer.getData();
    // The storage writes atomically: on failure the entry keeps its previous body.
    if (!data || !files->saveUserData(bodyKey(c->fileNumber), data, writer.getSize()))
    {
        Tesk::logMessage(Tesk::kLogError, "Car body %s could not be saved", bodyKey(c->fileNumber).c_str());
        return false;
    }
    return true;
}

void cUserData::loadCarBodies()
{
    Tesk::cFileManager* files = cSingleton<Tesk::cFileManager>::mSingleton;
    if (!files)
        return;
    // The callback looks the car up by number, so collect the numbers first.
    std::vector<int32_t> numbers;
    for (const sUserCar& c : mCars)
        numbers.push_back(c.fileNumber);
    for (int32_t number : numbers)
    {
        Tesk::cSmartPtr<Tesk::cEventParam<int32_t>> param = new Tesk::cEventParam<int32_t>(number);
        files->loadUserDataAsync(bodyKey(number), fastdelegate::MakeDelegate(this, &cUserData::onCarBodyLoaded),
                                 param.get());
    }
}

void cUserData::onCarBodyLoaded(Tesk::cFile* file, Tesk::cSmartPtrBase* param)
{
    auto* number = dynamic_cast<Tesk::cEventParam<int32_t>*>(param);
    if (!file || !file->isLoaded() || !number)
        return;
    int32_t index = -1;
    for (int32_t i = 0; i < int32_t(mCars.size()) && index < 0; ++i)
        if (mCars[size_t(i)].fileNumber == number->getValue())
            index = i;
    if (index < 0)
        return;
    if (file->getSize() <= 0)
    {
        clearCarBody(index);
        return;
    }
    Tesk::cConfigChunkReader reader(file->getData(), uint32_t(file->getSize()), true);
    readCarBody(reader, index);
}

// Until cars carry voxel bodies every car is bodiless: it saves as an empty entry, and stored
// chunks are skipped.
void cUserData::writeCarBody(Tesk::cConfigChunkWriter& writer, int32_t i) const
{
    (void)writer;
    (void)i;
}

void cUserData::readCarBody(Tesk::cConfigChunkReader& reader, int32_t i)
{
    (void)i;
    uint32_t tag = 0;
    uint32_t size = 0;
    while (reader.chunkBegin(tag, size))
        reader.chunkEnd();
}

void cUserData::clearCarBody(int32_t i)
{
    (void)i;
}
