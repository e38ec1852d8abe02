// The game's catalogs from untrusted text, one catalog a target (CATALOG: 0 vehicles, 1 story
// tracks, 2 challenge tracks, 3 farm rewards, 4 driver skins). A catalog is read or refused with a
// reason, never half of each; every record read can be found again, and a second reading of the
// same text gives the same records.
#include "engine/core/fuzz/FuzzSupport.h"
#include "game/data/cGameData.h"

#include <cstdint>
#include <vector>

namespace
{

using fuzz_support::check;

using Parse = bool (cGameData::*)(const char*, size_t, const char*);
const Parse kParses[] = {&cGameData::parseVehicles, &cGameData::parseTracks, &cGameData::parseProTracks,
                         &cGameData::parseRewards, &cGameData::parseSkins};

int32_t recordCount(const cGameData& data)
{
    return data.getVehicleCount() + data.getTrackCount() + data.getProTrackCount() + data.getRewardCount() +
           data.getSkinCount();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > fuzz_support::kMaxInput)
        return 0;
    const std::vector<char> text(data, data + size); // exact size, so overreads are caught
    cGameData catalogs;
    const bool read = (catalogs.*kParses[CATALOG])(text.data(), text.size(), "catalog");
    check(read == catalogs.getProblems().empty());
    check(read || catalogs.getVehicleCount() == 0);

    for (int32_t i = 0; i < catalogs.getVehicleCount(); ++i)
    {
        const sVehicleInfo* vehicle = catalogs.getVehicleAt(i);
        check(vehicle != nullptr && catalogs.getVehicle(vehicle->id) != nullptr);
        check(!vehicle->chassisMeshes.empty());
    }
    for (int32_t i = 0; i < catalogs.getTrackCount(); ++i)
        check(catalogs.getTrack(catalogs.getTrackAt(i)->id) != nullptr);
    for (int32_t i = 0; i < catalogs.getProTrackCount(); ++i)
    {
        const sProTrackInfo* track = catalogs.getProTrackAt(i);
        check(catalogs.getProTrack(track->id) != nullptr);
        for (float time : {-1.0f, 0.0f, track->goldTime, track->bronzeTime, 1e9f})
        {
            const int32_t medal = track->getMedal(time);
            check(medal >= 0 && medal <= 3);
        }
    }
    for (int32_t i = 0; i < catalogs.getRewardCount(); ++i)
        check(catalogs.getReward(i) != nullptr);
    for (int32_t i = 0; i < catalogs.getSkinCount(); ++i)
        check(catalogs.getSkin(i) != nullptr);

    cGameData again;
    check((again.*kParses[CATALOG])(text.data(), text.size(), "catalog") == read);
    check(recordCount(again) == recordCount(catalogs));
    return 0;
}
