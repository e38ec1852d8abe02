// The cloud's record files from untrusted bytes (another device, a cut write): a record is read
// whole or refused; what is read writes back to bytes that read as the same record, and its data
// field goes through the store's check as the game's fetch does.
#include "engine/core/fuzz/FuzzSupport.h"
#include "engine/platform/net/cCloudDatabase.h"
#include "game/data/cCloudStore.h"

#include <cstdint>
#include <vector>

using fuzz_support::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > fuzz_support::kMaxInput)
        return 0;
    const std::vector<uint8_t> bytes(data, data + size); // exact size, so overreads are caught
    Tesk::sCloudRecord record;
    if (!Tesk::cCloudDatabase::decodeRecord(bytes.data(), bytes.size(), record))
        return 0;
    const std::vector<uint8_t> written = Tesk::cCloudDatabase::encodeRecord(record);
    Tesk::sCloudRecord again;
    check(Tesk::cCloudDatabase::decodeRecord(written.data(), written.size(), again));
    check(again.type == record.type && again.name == record.name && again.fields == record.fields);

    static cCloudStore store("salt-of-twenty-nine-character", "8bytes!!", nullptr);
    auto field = record.fields.find("data");
    if (field == record.fields.end() || field->second.size() > size_t(INT32_MAX))
        return 0;
    const std::vector<uint8_t>& blob = field->second;
    Tesk::cSmartPtr<cCloudSaveData> verified =
        store.verifySaveData(record.name.c_str(), blob.data(), int32_t(blob.size()));
    if (verified)
        check(verified->getLength() == int32_t(blob.size()) - cCloudStore::kDigestLength);
    return 0;
}
