// The cars' voxel bodies in user storage, one entry "chassis_%d.dat" per car.
#include "game/data/cUserData.h"

#include "engine/core/cConfigChunkReader.h"
#include "engine/core/cConfigChunkWriter.h"
#include "engine/core/cEvent.h"
#include "engine/core/cFileManager.h"
#include "engine/core/cLogger.h"
#include "game/data/CarBodyCodec.h"
#include "game/voxel/VoxelColorTable.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace
{

// The voxel chunk has to come before the color chunk in an entry: reading the voxels creates the
// body that the color table is then put on.
constexpr uint32_t kVoxl = Tesk::makeChunkTag("VOXL");
constexpr uint32_t kPale = Tesk::makeChunkTag("PALE");

const char* const kReadError = "chassis file read error: buffer under/overrun";

// The byte count of the runs, the runs, and their zero fill.
void writeRuns(Tesk::cConfigChunkWriter& writer, const std::vector<uint8_t>& runs)
{
    writer.writeInt(int32_t(runs.size()));
    // An empty run list is stored as the count 0 alone, which readRuns accepts where its minimum
    // is 0.
    if (!runs.empty())
        writer.writeData(runs.data(), uint32_t(runs.size()));
}

// The run bytes of the chunk being read: the byte count, then that many bytes; null (logged) when
// the count is outside minimum .. limit or more than the chunk holds.
const uint8_t* readRuns(Tesk::cConfigChunkReader& reader, int32_t minimum, int32_t limit, int32_t& length)
{
    length = reader.readInt();
    // Both callers pass a minimum of 0 or 1, so a negative count is turned away before the cast to
    // unsigned below, where -1 would become 4294967295.
    if (length < minimum || length > limit || length > reader.getRemaining())
    {
        Tesk::logMessage(Tesk::kLogError, kReadError);
        return nullptr;
    }
    return reader.readData(uint32_t(length));
}

bool inRange(int32_t value, int32_t low, int32_t high)
{
    return value >= low && value <= high;
}

std::string bodyKey(int32_t fileNumber)
{
    // The longest key, with a sign and ten digits, takes 23 characters and the terminator, so it
    // fits.
    char key[32];
    std::snprintf(key, sizeof(key), "chassis_%d.dat", int(fileNumber));
    return key;
}

// One chunk of a body entry each; false when the entry is too damaged to read on.
bool readBodyVoxels(Tesk::cConfigChunkReader& reader, sUserCar& c)
{
    // Origin x, y, z and then size x, y, z, in the order writeCarBody stores them.
    int32_t box[6];
    for (int32_t& value : box)
        value = reader.readInt();
    // Checks each axis as a pair, origin in box[k] and size in box[3 + k], before the volume is
    // created, so a damaged size never decides how much is allocated. A size of 0 passes.
    for (int k = 0; k < 3; ++k)
    {
        if (!inRange(box[k], -kMaxBodyOrigin, kMaxBodyOrigin) || !inRange(box[3 + k], 0, kMaxBodySize))
        {
            Tesk::logMessage(Tesk::kLogError, kReadError);
            return false;
        }
    }
    int32_t length = 0;
    const uint8_t* runs = readRuns(reader, 1, kMaxBodyRunBytes, length);
    if (!runs)
        return false;
    // Decoded into a separate volume, so that refused runs leave the car's present body untouched.
    auto body = std::make_unique<cVoxelVolume>(box[0], box[1], box[2], box[3], box[4], box[5]);
    const eBodyDecode::Enum result = decodeBodyVoxels(runs, size_t(length), body->getVoxels(), body->getVoxelCount());
    // Runs that are inexact but not refused, or bytes left in the chunk, are logged and the body
    // is still used.
    if (result != eBodyDecode::Exact || reader.getRemaining() > 0)
        Tesk::logMessage(Tesk::kLogError, kReadError);
    if (result == eBodyDecode::Refused)
        return false;
    // Destroys the previous body, so pointers obtained earlier from getCarBody end here. The face
    // flags are refreshed only now because they depend on the decoded voxels.
    c.body = std::move(body);
    c.body->updateFaceFlags();
    return true;
}

bool readBodyColorTable(Tesk::cConfigChunkReader& reader, sUserCar& c)
{
    int32_t length = 0;
    // No limit of its own: the count is bounded by what the chunk holds. Zero bytes are allowed,
    // unlike for voxels.
    const uint8_t* runs = readRuns(reader, 0, INT32_MAX, length);
    if (!runs)
        return false;
    // The words start at zero, so those the runs do not reach stay zero.
    std::vector<uint32_t> table(kColorTableWords);
    if (decodeColorTableRuns(runs, size_t(length), table.data()) != eBodyDecode::Exact || reader.getRemaining() > 0)
        Tesk::logMessage(Tesk::kLogError, kReadError);
    // Without a body there is nothing to color; the table is dropped and the entry still counts as
    // readable.
    if (c.body)
        c.body->setColorTable(table.data());
    return true;
}

} // namespace

// Writes one car's body to the entry named by its file number. On false, save keeps the index
// pending as long as the car exists.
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
        // The request carries the file number and not the index, because mCars may have changed by
        // the time the answer comes.
        Tesk::cSmartPtr<Tesk::cEventParam<int32_t>> param = new Tesk::cEventParam<int32_t>(number);
        files->loadUserDataAsync(bodyKey(number), fastdelegate::MakeDelegate(this, &cUserData::onCarBodyLoaded),
                                 param.get());
    }
}

// Finds the car again by its file number and fills in its body. A load that failed, or a car that
// is gone by now, changes nothing.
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
    // An entry that loaded but is empty stands for a car without a body, unlike a failed load,
    // which leaves the body as it was.
    if (file->getSize() <= 0)
    {
        clearCarBody(index);
        return;
    }
    Tesk::cConfigChunkReader reader(file->getData(), uint32_t(file->getSize()), true);
    readCarBody(reader, index);
}

void cUserData::writeCarBody(Tesk::cConfigChunkWriter& writer, int32_t i) const
{
    const sUserCar* c = car(i);
    // A car without a body writes no chunk at all, so the writer stays as it was.
    if (!c || !c->body)
        return;
    const cVoxelVolume& body = *c->body;
    const std::vector<uint8_t> runs = encodeBodyVoxels(body.getVoxels(), body.getVoxelCount());
    writer.chunkBegin(kVoxl);
    writer.writeInt(body.getOriginX());
    writer.writeInt(body.getOriginY());
    writer.writeInt(body.getOriginZ());
    writer.writeInt(body.getSizeX());
    writer.writeInt(body.getSizeY());
    writer.writeInt(body.getSizeZ());
    writeRuns(writer, runs);
    writer.chunkEnd();
    // The voxel chunk is already closed here, so such an entry holds voxels without colors.
    if (!body.getColorTable())
    {
        Tesk::logMessage(Tesk::kLogError, "Missing palette data");
        return;
    }
    writer.chunkBegin(kPale);
    writeRuns(writer, encodeColorTableRuns(body.getColorTable()));
    writer.chunkEnd();
}

// Hands each chunk to the reader for its tag and passes over unknown ones. Chunks take effect as
// they are read, so a damaged color chunk does not undo voxels already accepted.
void cUserData::readCarBody(Tesk::cConfigChunkReader& reader, int32_t i)
{
    sUserCar* c = car(i);
    if (!c)
        return;
    uint32_t tag = 0;
    uint32_t size = 0;
    while (reader.chunkBegin(tag, size))
    {
        bool goOn = true;
        if (tag == kVoxl)
            goOn = readBodyVoxels(reader, *c);
        else if (tag == kPale)
            goOn = readBodyColorTable(reader, *c);
        // Closed before the result is looked at, so the chunk is ended on the damaged path as
        // well.
        reader.chunkEnd();
        // A damaged entry is not read any further: the car keeps what it has.
        if (!goOn)
            return;
    }
}

// Drops the body in memory only; the storage entry stays and nothing is queued for saving.
void cUserData::clearCarBody(int32_t i)
{
    if (sUserCar* c = car(i))
        c->body.reset();
}

// The car keeps ownership. The pointer lasts until the body is cleared, loaded again or replaced
// by one with another box or name; null means either no such car or no body.
cVoxelVolume* cUserData::getCarBody(int32_t i)
{
    sUserCar* c = car(i);
    return c ? c->body.get() : nullptr;
}

const cVoxelVolume* cUserData::getCarBody(int32_t i) const
{
    const sUserCar* c = car(i);
    return c ? c->body.get() : nullptr;
}

namespace
{
// The name counts as well, because the in-place update in setCarBody copies only voxels and colors
// and would leave an old name standing.
bool sameBox(const cVoxelVolume& a, const cVoxelVolume& b)
{
    return a.getOriginX() == b.getOriginX() && a.getOriginY() == b.getOriginY() && a.getOriginZ() == b.getOriginZ() &&
           a.getSizeX() == b.getSizeX() && a.getSizeY() == b.getSizeY() && a.getSizeZ() == b.getSizeZ() &&
           a.getName() == b.getName();
}
} // namespace

// Takes over all of the body's own cell box. A null body gets a default box here and is then
// turned away by the overload below.
void cUserData::setCarBody(int32_t i, const cVoxelVolume* body)
{
    setCarBody(i, body, body ? body->cellBox() : sVoxelCellBox());
}

// Copies from the given body, which stays the caller's. The cells name the changed region, with
// both ends included and in the same coordinates as the origin; they matter only if the box is
// unchanged, since otherwise the whole body is cloned.
void cUserData::setCarBody(int32_t i, const cVoxelVolume* body, const sVoxelCellBox& cells)
{
    sUserCar* c = car(i);
    if (!c || !body || !body->getColorTable())
        return;
    cVoxelVolume* old = c->body.get();
    if (old && sameBox(*old, *body))
    {
        // Same box: those who hold the car's body keep holding it.
        const int32_t origin[3] = {body->getOriginX(), body->getOriginY(), body->getOriginZ()};
        const int32_t size[3] = {body->getSizeX(), body->getSizeY(), body->getSizeZ()};
        int32_t lo[3], hi[3];
        bool inside = true;
        // Turns the cells into indices within the volume and clips them: with origin -8 and size
        // 16, cells -10 to 3 become 0 to 11. The subtraction is done in 64 bits because extreme
        // cell values would overflow 32. An axis with nothing left makes inside false.
        for (int a = 0; a < 3; ++a)
        {
            lo[a] = int32_t(std::max<int64_t>(int64_t(cells.lo[a]) - origin[a], 0));
            hi[a] = int32_t(std::min<int64_t>(int64_t(cells.hi[a]) - origin[a], int64_t(size[a]) - 1));
            inside = inside && lo[a] <= hi[a];
        }
        for (int32_t z = lo[2]; inside && z <= hi[2]; ++z)
            for (int32_t y = lo[1]; y <= hi[1]; ++y)
            {
                // Voxels lie along x first, then y, then z, so each row of x is one contiguous
                // copy. With size 16 by 8 in x and y, the cell 2, 3, 1 is at 2 + 16 * (3 + 8 * 1)
                // = 178.
                const size_t from = size_t(lo[0]) + size_t(size[0]) * (size_t(y) + size_t(size[1]) * size_t(z));
                std::copy(body->getVoxels() + from, body->getVoxels() + from + size_t(hi[0] - lo[0] + 1),
                          old->getVoxels() + from);
            }
        // The colors are taken over as a whole, even when the region was empty and no voxel was
        // copied.
        old->setColorTable(body->getColorTable());
    }
    else
        c->body.reset(body->clone());
    // Only marks the body as changed; the storage entry is written when save goes through the
    // pending list.
    addPendingBody(i);
}
