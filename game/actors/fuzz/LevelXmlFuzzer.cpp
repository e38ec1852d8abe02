// The XML files level actors read from untrusted text, one reader a target (READER: 0 coin clouds,
// 1 prefabs): read or refused; reading the same text again gives the same coins or sub-meshes.
#include "engine/core/fuzz/FuzzSupport.h"
#include "game/actors/Pickups.h"
#include "game/actors/Prefabs.h"

#include <cstdint>
#include <vector>

using fuzz_support::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > fuzz_support::kMaxInput)
        return 0;
    const std::vector<char> text(data, data + size); // exact size, so overreads are caught
    if (READER == 0)
    {
        Tesk::cSmartPtr<cActorPickupCloud> cloud(new cActorPickupCloud());
        cloud->parseCloud(text.data(), text.size(), "fuzz.xml");
        const size_t coins = cloud->getCoins().size();
        cloud->parseCloud(text.data(), text.size(), "fuzz.xml");
        check(cloud->getCoins().size() == coins);
        return 0;
    }
    Tesk::cSmartPtr<cActorPrefab> prefab(new cActorPrefab());
    prefab->parsePrefab(text.data(), text.size(), "fuzz.xml");
    const size_t meshes = prefab->getSubMeshCount();
    Tesk::cSmartPtr<cActorPrefab> again(new cActorPrefab());
    again->parsePrefab(text.data(), text.size(), "fuzz.xml");
    check(again->getSubMeshCount() == meshes);
    return 0;
}
