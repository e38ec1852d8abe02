/*
 * Turns a parsed track into level bytes by writing chunks in sequence through one writer: header,
 * heightmap component, then placements if there are any. Each placement gets its height from the
 * same heights, spacing and distance that build the heightmap, so objects and ground agree. The
 * height comes either from the ground profile itself or from placementGroundHeight, which works in
 * whole blocks.
 */
#include "tools/lvl_writer/LevelWriter.h"

#include "engine/core/cConfigChunkWriter.h"
#include "game/levels/LevelData.h"
#include "game/levels/cLevel.h"
#include "game/levels/cLevelComponent_Heightmap.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace tools
{

float placementGroundHeight(const sTrackSource& track, float distance)
{
    // Takes eleven samples from d to d + 1, so distance 12.7 looks at 12.0 through 13.0 and a dip
    // anywhere among them lowers the result.
    const cHeightfield field(track.heights.data(), uint32_t(track.heights.size()), track.spacing);
    const float d = std::floor(distance);
    float low = field.getHeight(d);
    for (int k = 1; k <= 10; ++k)
        low = std::min(low, field.getHeight(d + 0.1f * float(k)));
    // The 0.1 lets a height just under a block count as that block: a low of 3.95 gives 4, while
    // 3.85 gives 3.
    return std::floor(low + 0.1f);
}

std::vector<uint8_t> writeLevel(const sTrackSource& track)
{
    Tesk::cConfigChunkWriter writer;
    writer.chunkBegin(cLevel::kHeaderTag);
    writer.writeU32(cLevel::kFormatVersion);
    writer.chunkEnd();

    cLevelComponent_Heightmap::registerClass();
    Tesk::cSmartPtr<cLevelComponent_Heightmap> ground(new cLevelComponent_Heightmap());
    ground->setTheme(track.theme.c_str());
    ground->setHeightfield(
        std::make_unique<cHeightfield>(track.heights.data(), uint32_t(track.heights.size()), track.spacing));
    ground->setGroundIds(track.groundIds);
    writer.chunkBegin(Tesk::makeChunkTag("COMP"));
    writer.writeString("cLevelComponent_Heightmap");
    ground->save(writer);
    writer.chunkEnd();

    if (!track.placements.empty())
    {
        // Placements tree, rock, tree give the order tree, rock, and the chunk then holds 2, tree,
        // two records, 1, rock, one record, 0.
        std::vector<std::string> order;
        for (const sTrackPlacement& placement : track.placements)
            if (std::find(order.begin(), order.end(), placement.templateName) == order.end())
                order.push_back(placement.templateName);
        writer.chunkBegin(Tesk::makeChunkTag("NODE"));
        for (const std::string& name : order)
        {
            const auto count = std::count_if(track.placements.begin(), track.placements.end(),
                                             [&](const sTrackPlacement& p) { return p.templateName == name; });
            writer.writeInt(int32_t(count));
            writer.writeString(name.c_str());
            for (const sTrackPlacement& p : track.placements)
            {
                if (p.templateName != name)
                    continue;
                const Tesk::float3 rotation = packNodeRotation(placementRotation(p));
                // A nonzero profile stands the object on the height at its exact distance instead
                // of on the block top.
                const float standing = p.profile != 0.0f ? cHeightfield(track.heights.data(),
                                                                        uint32_t(track.heights.size()), track.spacing)
                                                               .getHeight(p.distance)
                                                         : placementGroundHeight(track, p.distance);
                for (float v : {p.x, standing + p.dy, p.distance, rotation.x, rotation.y, rotation.z, p.scale})
                    writer.writeFloat(v);
            }
        }
        // A zero count ends the list; no group can write one itself, because each name comes from
        // an existing placement.
        writer.writeInt(0);
        writer.chunkEnd();
    }
    return std::vector<uint8_t>(writer.getData(), writer.getData() + writer.getSize());
}

} // namespace tools
