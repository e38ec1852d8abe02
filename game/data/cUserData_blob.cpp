// The progress blob "UserData": its chunks, the start-up load and the merge of a cloud copy.
#include "game/data/cUserData.h"

#include "engine/core/cConfig.h"
#include "engine/core/cConfigChunkReader.h"
#include "engine/core/cConfigChunkWriter.h"
#include "engine/core/cLogger.h"

#include <algorithm>
#include <climits>

namespace
{

using Tesk::makeChunkTag;

// These tags tie buildBlob to walkBlob: one writes a chunk under each, the other picks the case
// that reads it. A tag that matches no case is skipped, so changing a value here would make that
// part of already stored blobs go unread.
constexpr uint32_t kCurr = makeChunkTag("CURR");
constexpr uint32_t kTrki = makeChunkTag("TRKI");
constexpr uint32_t kPtrk = makeChunkTag("PTRK");
constexpr uint32_t kVhci = makeChunkTag("VHCI");
constexpr uint32_t kGift = makeChunkTag("GIFT");
constexpr uint32_t kStat = makeChunkTag("STAT");
constexpr uint32_t kSkin = makeChunkTag("SKIN");
constexpr uint32_t kFtrs = makeChunkTag("FTRS");
constexpr uint32_t kCrts = makeChunkTag("CRTS");
constexpr uint32_t kAdsc = makeChunkTag("ADSC");
constexpr uint32_t kHung = makeChunkTag("HUNG");
constexpr uint32_t kClou = makeChunkTag("CLOU");

const char* const kBlobKey = "UserData";

// Smallest car record of each blob version: three words, an empty name, four levels; version 1 adds
// two empty strings and the rated word, version 2 the empty author.
int minimumCarRecord(uint32_t version)
{
    // In bytes: three words are 12, an empty string takes 4 and four levels 16, which makes 32.
    // Version 1 adds 4 + 4 + 4 for 44, and the author 4 more for 48. Any later version also gets
    // 48. readCars stops once fewer bytes than this remain, so a count that is too large cannot
    // carry it past the chunk.
    return version == 0 ? 32 : version == 1 ? 44 : 48;
}

// Hunger clocks were once stored as a sign-extended 32-bit second, which turns negative in 2038;
// such a value is that second past the wrap, not a time before 1970.
int64_t readHungerClock(uint64_t stored)
{
    const int64_t clock = int64_t(stored);
    // For example, second 2147483648 was stored as -2147483648, and adding 4294967296 gives it
    // back. Negative values below the 32-bit range cannot come from that wrap and pass through
    // unchanged.
    return clock < 0 && clock >= INT32_MIN ? clock + (int64_t(1) << 32) : clock;
}

// Merging by maximum rather than by sum means that merging the same copy twice changes nothing
// more. A cloud float that is not a number fails the comparison, so the local value stays.
template <class T> void takeLarger(T& local, T cloud)
{
    if (cloud > local)
        local = cloud;
}

} // namespace

// The replacing read appends tracks, vehicles and cars without looking for duplicates, so these
// lists must be empty before it. The pending bodies go too: they are indices into mCars and would
// point at other cars once that list is rebuilt.
void cUserData::clearProgress()
{
    mTracks.clear();
    mProTracks.clear();
    mOwnedVehicles.clear();
    mCars.clear();
    mPendingBodies.clear();
}

// Expects the lists to be empty, as load leaves them. The current car is the index addCar returns,
// not the vehicle id, and the single track is part of what isFreshInstall looks for.
void cUserData::makeFirstRunState()
{
    addVehicle(0);
    mCurrentCar = addCar(0, eCarKind::Stock);
    addTrack(0);
    mCurrentTrack = 0;
}

void cUserData::load()
{
    clearProgress();
    Tesk::cConfig* config = cSingleton<Tesk::cConfig>::mSingleton;
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    // A missing configuration and a missing blob are treated alike, as a first run; neither loads
    // bodies nor looks at the tutorial key.
    if (!config || !config->getBlob(kBlobKey, bytes, size))
    {
        makeFirstRunState();
        return;
    }
    // The configuration owns the bytes; reading changes nothing in it.
    readBlob(bytes, size);
    // Has to follow readBlob, because the entries to load are found through the file numbers in
    // mCars. The bodies arrive through onCarBodyLoaded, so a car can still be without one when
    // load returns.
    loadCarBodies();
    // The tutorial key lies outside the blob. It is applied after readBlob because the features
    // chunk assigns mFeatures as a whole and would overwrite flags set earlier.
    if (config->getIntOr("CarEditTutorial", 0) != 0)
        setFeature(eFeatureFlag::CarBuildingHintSeen | eFeatureFlag::CarCraftingHintSeen);
}

void cUserData::readBlob(const uint8_t* bytes, uint32_t size)
{
    walkBlob(bytes, size, false);
    // Every player has a car to drive, whatever the blob lacked.
    if (mCars.empty())
    {
        Tesk::logMessage(Tesk::kLogWarning, "UserData: no cars in the progress; the starting car is given");
        addVehicle(0);
        addCar(0, eCarKind::Stock);
    }
    // The index comes unchecked from the blob. With three cars, a stored 3 or -1 becomes 0. The
    // check stands after the starting car is given, so that index 0 has a car behind it.
    if (mCurrentCar < 0 || mCurrentCar >= int32_t(mCars.size()))
        mCurrentCar = 0;
}

// Adds a cloud copy to the progress in memory and stores nothing itself. Cars it brings in are
// queued as pending bodies and written by the next save.
void cUserData::mergeBlob(const uint8_t* bytes, uint32_t size)
{
    walkBlob(bytes, size, true);
}

bool cUserData::isFreshInstall() const
{
    // The size test comes before the element access, so an empty track list gives false instead of
    // reading past the end.
    return mCoins == 0 && mTracks.size() == 1 && mTracks[0].bestDistance == 0.0f;
}

// The order and width of the fields must match walkBlob and readCars, which read them by position.
// A field added to a car record needs a new blob version, since the reader decides by version
// alone where a record ends.
std::vector<uint8_t> cUserData::buildBlob() const
{
    Tesk::cConfigChunkWriter w;
    w.writeU32(kBlobVersion);

    w.chunkBegin(kCurr);
    // The number of balances that follow. The reader takes at most two, whatever is stored here.
    w.writeInt(2);
    w.writeU32(mCoins);
    w.writeU32(mCorn);
    w.chunkEnd();

    w.chunkBegin(kTrki);
    w.writeInt(mCurrentTrack);
    w.writeU32(uint32_t(mTracks.size()));
    for (const sTrackProgress& t : mTracks)
    {
        w.writeInt(t.id);
        w.writeU32(t.chests);
        w.writeFloat(t.bestDistance);
    }
    w.chunkEnd();

    w.chunkBegin(kPtrk);
    w.writeInt(mCurrentProTrack);
    w.writeU32(uint32_t(mProTracks.size()));
    for (const sProTrackProgress& p : mProTracks)
    {
        w.writeInt(p.id);
        w.writeFloat(p.bestTime);
    }
    w.chunkEnd();

    w.chunkBegin(kVhci);
    // An index into the cars in the order written below, not an id. That is why a merge has to
    // translate it through the placed list in readCars.
    w.writeInt(mCurrentCar);
    w.writeU32(uint32_t(mOwnedVehicles.size()));
    for (int32_t id : mOwnedVehicles)
        w.writeInt(id);
    w.writeU32(uint32_t(mCars.size()));
    for (const sUserCar& c : mCars)
    {
        w.writeInt(c.vehicle);
        w.writeInt(c.kind);
        w.writeInt(c.fileNumber);
        w.writeString(c.name.c_str());
        for (int32_t level : c.levels)
            w.writeInt(level);
        // Version 0 records end before this string. The source, rated word and link are read from
        // version 1 on, the author from version 2 on, so this order cannot change.
        w.writeString(c.sourceId.c_str());
        w.writeU32(c.rated ? 1 : 0);
        w.writeString(c.link.c_str());
        w.writeString(c.author.c_str());
    }
    w.chunkEnd();

    w.chunkBegin(kGift);
    w.writeInt(mGiftsEarned);
    w.writeInt(mGiftsOpened);
    w.chunkEnd();

    w.chunkBegin(kStat);
    w.writeFloat(mStats.value0);
    for (int32_t counter : mStats.counters)
        w.writeInt(counter);
    w.writeFloat(mStats.value9);
    w.chunkEnd();

    w.chunkBegin(kSkin);
    // walkBlob expects exactly 1 here, for the single word of owned skin bits that follows, and
    // logs an error on anything else.
    w.writeU32(1);
    w.writeU32(mOwnedSkins);
    w.writeInt(mHeadSkin);
    w.writeInt(mBodySkin);
    w.writeInt(mLegsSkin);
    w.chunkEnd();

    w.chunkBegin(kFtrs);
    w.writeU32(mFeatures);
    w.chunkEnd();

    w.chunkBegin(kCrts);
    w.writeU32(uint32_t(mRatedLinks.size()));
    for (const std::string& link : mRatedLinks)
        w.writeString(link.c_str());
    w.chunkEnd();

    w.chunkBegin(kAdsc);
    w.writeU32(mAdsc ? 1 : 0);
    w.chunkEnd();

    w.chunkBegin(kHung);
    // All 64 bits: the second passes 32 bits in 2038, and readers of the low word alone still read
    // every earlier time.
    w.writeU64(uint64_t(mHungerClock));
    w.writeU32(uint32_t(mHunger.size()));
    // Type in the top byte, index in the next, seconds in the low 16 bits: type 1, index 2 and 300
    // seconds give 0x0102012C. walkBlob takes the word apart with the same shifts.
    for (const sHungerEntry& e : mHunger)
        w.writeU32(uint32_t(e.type) << 24 | uint32_t(e.index) << 16 | e.seconds);
    w.chunkEnd();

    w.chunkBegin(kClou);
    w.writeU32(mCloudSaveOn ? 1 : 0);
    w.chunkEnd();

    const uint8_t* data = w.getData();
    return data ? std::vector<uint8_t>(data, data + w.getSize()) : std::vector<uint8_t>();
}

// Builds the blob once, so the configuration and the upload get identical bytes. Bodies are not in
// the blob; the pending ones go to their own storage entries afterwards, even when there is no
// configuration.
void cUserData::save(bool allowCloudUpload)
{
    const std::vector<uint8_t> blob = buildBlob();
    if (Tesk::cConfig* config = cSingleton<Tesk::cConfig>::mSingleton)
        config->setBlob(kBlobKey, blob.data(), uint32_t(blob.size()));
    if (allowCloudUpload)
        startUpload(blob);
    // A body that could not be written stays pending, so the next save tries again.
    std::vector<int32_t> failed;
    // An index that no longer has a car is dropped, as there is nothing to retry. Failures are
    // gathered in a second list so that the one being walked does not change.
    for (int32_t i : mPendingBodies)
        if (car(i) && !saveCarBody(i))
            failed.push_back(i);
    mPendingBodies = std::move(failed);
}

// Works in three ways. Without merge, the blob's values replace the local ones. A merge into a
// fresh install also takes over balances and current choices. A merge into played progress only
// adds: unions of bits, larger values, shorter times, and missing tracks and stock cars.
void cUserData::walkBlob(const uint8_t* bytes, uint32_t size, bool merge)
{
    Tesk::cConfigChunkReader r(bytes, size, true);
    const uint32_t version = r.readU32();
    // Decided before anything merges: merging tracks would change the answer.
    const bool fresh = merge && isFreshInstall();
    // Guards the choices that cannot be combined, such as the current track or the worn skins:
    // they are taken from the blob unless the player has already progressed here.
    const bool takeAll = !merge || fresh;
    uint32_t tag = 0;
    uint32_t chunkSize = 0;
    while (r.chunkBegin(tag, chunkSize))
    {
        switch (tag)
        {
        case kCurr:
        {
            // A larger count is cut to the two known balances, and a zero or negative one reads
            // nothing.
            const int32_t count = std::min(r.readInt(), 2);
            uint32_t* balances[2] = {&mCoins, &mCorn};
            for (int32_t k = 0; k < count && r.getRemaining() >= 4; ++k)
            {
                const uint32_t value = r.readU32();
                // Balances are neither added nor compared once there is local progress: with 300
                // coins here and 500 in the cloud, 300 stay. A fresh install would take the 500.
                if (!merge)
                    *balances[k] = value;
                else if (fresh)
                    takeLarger(*balances[k], value);
            }
            break;
        }
        case kTrki:
        {
            const int32_t current = r.readInt();
            const uint32_t count = r.readU32();
            if (takeAll)
                mCurrentTrack = current;
            // A record is 12 bytes: id, chests and distance. The count is only a claim of the
            // blob, so the bytes left in the chunk also bound the loop.
            for (uint32_t k = 0; k < count && r.getRemaining() >= 12; ++k)
            {
                sTrackProgress cloud;
                cloud.id = r.readInt();
                cloud.chests = r.readU32();
                cloud.bestDistance = r.readFloat();
                // Looks for a local track only when merging. A track known only to the cloud is
                // added whole, while a known one is combined field by field.
                sTrackProgress* local = merge ? track(cloud.id) : nullptr;
                if (!local)
                    mTracks.push_back(cloud);
                else
                {
                    // Each bit set on either side stays set: 3 here and 6 in the cloud give 7.
                    local->chests |= cloud.chests;
                    takeLarger(local->bestDistance, cloud.bestDistance);
                }
            }
            break;
        }
        case kPtrk:
        {
            const int32_t current = r.readInt();
            const uint32_t count = r.readU32();
            if (takeAll)
                mCurrentProTrack = current;
            for (uint32_t k = 0; k < count && r.getRemaining() >= 8; ++k)
            {
                sProTrackProgress cloud;
                cloud.id = r.readInt();
                cloud.bestTime = r.readFloat();
                auto local = std::find_if(mProTracks.begin(), mProTracks.end(),
                                          [&](const sProTrackProgress& p) { return p.id == cloud.id; });
                // For times the smaller value wins, so takeLarger would be wrong here: 62.5 here
                // and 58.0 in the cloud give 58.0. The end test must come first, as the last
                // branch dereferences the iterator.
                if (!merge || local == mProTracks.end())
                    mProTracks.push_back(cloud);
                else if (cloud.bestTime < local->bestTime)
                    local->bestTime = cloud.bestTime;
            }
            break;
        }
        case kVhci:
            readCars(r, version, merge, fresh);
            break;
        case kGift:
        {
            const int32_t earned = r.readInt();
            const int32_t opened = r.readInt();
            if (!merge)
            {
                mGiftsEarned = earned;
                mGiftsOpened = opened;
            }
            else
            {
                // The two counts are compared separately. 5 earned and 3 opened here with 4 and 4
                // in the cloud give 5 and 4; if neither side has opened more than it earned, the
                // result has not either.
                takeLarger(mGiftsEarned, earned);
                takeLarger(mGiftsOpened, opened);
            }
            break;
        }
        case kStat:
        {
            sStatistics cloud;
            cloud.value0 = r.readFloat();
            for (int32_t& counter : cloud.counters)
                counter = r.readInt();
            cloud.value9 = r.readFloat();
            if (!merge)
                mStats = cloud;
            else
            {
                // Each statistic takes its own maximum, so the result can mix values from both
                // devices.
                takeLarger(mStats.value0, cloud.value0);
                for (int k = 0; k < 8; ++k)
                    takeLarger(mStats.counters[k], cloud.counters[k]);
                takeLarger(mStats.value9, cloud.value9);
            }
            break;
        }
        case kSkin:
        {
            if (r.readU32() != 1)
                Tesk::logMessage(Tesk::kLogError, "only one int is supported now");
            const uint32_t owned = r.readU32();
            const int32_t head = r.readInt();
            const int32_t body = r.readInt();
            const int32_t legs = r.readInt();
            // Ownership is joined from both sides, while the worn parts below are a choice and
            // follow takeAll.
            mOwnedSkins = merge ? mOwnedSkins | owned : owned;
            if (takeAll)
            {
                mHeadSkin = head;
                mBodySkin = body;
                mLegsSkin = legs;
            }
            break;
        }
        case kFtrs:
        {
            const uint32_t features = r.readU32();
            mFeatures = merge ? mFeatures | features : features;
            break;
        }
        case kAdsc:
        {
            const bool flag = r.readU32() != 0;
            mAdsc = merge ? mAdsc || flag : flag;
            break;
        }
        // What stays on this device: rated links, the animals' clocks and the cloud switch.
        case kCrts:
        {
            // Leaves the switch, not the loop, so the chunk is still closed below and the walk
            // goes on with the next one.
            if (merge)
                break;
            const uint32_t count = r.readU32();
            for (uint32_t k = 0; k < count && r.getRemaining() >= 4; ++k)
            {
                // A text without its terminator is not read, and nothing after it is either.
                const int before = r.getRemaining();
                const char* link = r.readString();
                // An unchanged byte count is the sign that readString consumed nothing; going on
                // would add the same failed read again for each remaining count.
                if (r.getRemaining() == before)
                    break;
                mRatedLinks.push_back(link);
            }
            break;
        }
        case kHung:
        {
            if (merge)
                break;
            mHungerClock = readHungerClock(r.readU64());
            const uint32_t count = r.readU32();
            for (uint32_t k = 0; k < count && r.getRemaining() >= 4; ++k)
            {
                const uint32_t word = r.readU32();
                // The casts cut the word down to its parts: 0x0102012C gives type 1, index 2 and
                // 300 seconds.
                mHunger.push_back({uint8_t(word >> 24), uint8_t(word >> 16), uint16_t(word)});
            }
            break;
        }
        case kClou:
            if (!merge)
                mCloudSaveOn = r.readU32() != 0;
            break;
        default:
            break;
        }
        // Runs after every case, including those that stopped early or read nothing, so the next
        // chunkBegin does not start inside this chunk.
        r.chunkEnd();
    }
}

// Reads the vehicles chunk for walkBlob, field by field as buildBlob wrote it. In a merge every
// record is still read in full, even for a car that is not taken, because the next record starts
// where this one ends.
void cUserData::readCars(Tesk::cConfigChunkReader& r, uint32_t version, bool merge, bool fresh)
{
    const int32_t current = r.readInt();
    const uint32_t owned = r.readU32();
    for (uint32_t k = 0; k < owned && r.getRemaining() >= 4; ++k)
    {
        const int32_t id = r.readInt();
        if (!merge)
            mOwnedVehicles.push_back(id);
        else
            addVehicle(id);
    }
    const uint32_t count = r.readU32();
    // Where each car of the blob ended up here (-1: not taken), to carry the current car across.
    std::vector<int32_t> placed;
    for (uint32_t k = 0; k < count && r.getRemaining() >= minimumCarRecord(version); ++k)
    {
        sUserCar cloud;
        cloud.vehicle = r.readInt();
        cloud.kind = r.readInt();
        cloud.fileNumber = r.readInt();
        cloud.name = r.readString();
        for (int32_t& level : cloud.levels)
            level = r.readInt();
        // Reading these fields from an older blob would consume the start of the next car's
        // record.
        if (version >= 1)
        {
            cloud.sourceId = r.readString();
            cloud.rated = r.readU32() != 0;
            cloud.link = r.readString();
        }
        if (version >= 2)
            cloud.author = r.readString();

        if (!merge)
        {
            mCars.push_back(std::move(cloud));
            continue;
        }
        // Only stock cars travel: custom and imported bodies stay on the device that made them.
        if (cloud.kind != eCarKind::Stock || !cloud.sourceId.empty())
        {
            // Refused cars need an entry too, or the positions in placed would no longer match
            // those in the blob.
            placed.push_back(-1);
            continue;
        }
        // The search also sees cars added earlier in this merge, so two stock records of one
        // vehicle in the cloud end up as one car here.
        auto local = std::find_if(mCars.begin(), mCars.end(), [&](const sUserCar& c) {
            return c.kind == eCarKind::Stock && c.vehicle == cloud.vehicle;
        });
        if (local != mCars.end())
        {
            // Levels are compared one by one: 3 and 0 here with 1 and 2 in the cloud give 3 and 2.
            for (int t = 0; t < eUpgradeType::Count; ++t)
                takeLarger(local->levels[t], cloud.levels[t]);
            placed.push_back(int32_t(local - mCars.begin()));
            continue;
        }
        // The cloud's file number may belong to a local car here: the car gets a number of its own,
        // and its (empty) entry is written at the next save over any stale one.
        cloud.fileNumber = nextFileNumber();
        mCars.push_back(std::move(cloud));
        placed.push_back(int32_t(mCars.size()) - 1);
        addPendingBody(int32_t(mCars.size()) - 1);
    }
    // A replacing read keeps the blob's car order, so its index is taken as it is and readBlob
    // checks the range. A merge translates it: if the cloud has a custom car and then a stock one
    // that matches local car 0, placed is -1, 0; a current index of 1 becomes 0, while 0 leaves
    // the local choice alone.
    if (!merge)
        mCurrentCar = current;
    else if (fresh && current >= 0 && current < int32_t(placed.size()) && placed[size_t(current)] >= 0)
        mCurrentCar = placed[size_t(current)];
}
