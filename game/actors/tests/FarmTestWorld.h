#pragma once

#include "engine/render/cRenderResources.h"
#include "engine/root/cGameWorld.h"
#include "game/actors/IGarageWorld.h"
#include "game/actors/cActorBaseAI.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace actors_test
{

// A game world that stands in for the farm: an occupancy grid, a cell list made from a text map,
// a camera position and a record of the emotes it was asked to throw.
class cFarmTestWorld : public Tesk::cGameWorld, public IGarageWorld
{
public:
    cFarmTestWorld() : Tesk::cGameWorld(false, false, true) { setMap({}); }

    // Rows are cell y, columns cell x: '.' free, '#' blocked, 'R' reserved, 'X' blocked and
    // reserved; cells the rows leave out are free. Every cell gets a record, at height 0.
    void setMap(const std::vector<std::string>& rows)
    {
        mCells.clear();
        for (int32_t y = 0; y < kGarageGridSize; ++y)
            for (int32_t x = 0; x < kGarageGridSize; ++x)
            {
                const char c = (y < int32_t(rows.size()) && x < int32_t(rows[y].size())) ? rows[y][x] : '.';
                sGarageCell cell;
                cell.position = garageCellCentre(float(x), float(y), 0.0f);
                cell.cellX = x;
                cell.cellY = y;
                cell.blocked = (c == '#' || c == 'X') ? 1 : 0;
                cell.reserved = (c == 'R' || c == 'X') ? 1 : 0;
                mCells.push_back(cell);
            }
    }
    std::vector<sGarageCell>& cells() { return mCells; }

    // A trailing return type: gcc does not take "override" after an array reference's declarator.
    auto getOccupancy() -> int32_t (&)[kGarageGridSize][kGarageGridSize] override { return mOccupancy; }
    const std::vector<sGarageCell>& getCells() const override { return mCells; }
    Tesk::float3 getCameraPosition() const override { return mCamera; }
    void spawnEmote(int32_t rewardType, const Tesk::float3& position) override
    {
        mEmotes.emplace_back(rewardType, position);
    }
    void onActorAdding(Tesk::cActor& actor) override { handGarageWorld(actor, this); }

    int32_t mOccupancy[kGarageGridSize][kGarageGridSize] = {};
    Tesk::float3 mCamera{0.0f, 5.0f, -30.0f};
    std::vector<std::pair<int32_t, Tesk::float3>> mEmotes;

private:
    std::vector<sGarageCell> mCells;
};

// A model with one box mesh per name (each 0.5 wide, `height` tall, stacked in y), kept loaded in
// `keep`. Every mesh gets its own material "<model>_<mesh>.material".
inline void buildStackedModel(std::vector<std::unique_ptr<Tesk::cRenderResource>>& keep, const std::string& name,
                              const std::vector<std::string>& meshNames, float height)
{
    std::vector<float> p;
    std::vector<uint32_t> idx;
    std::vector<Tesk::sMeshDesc> meshes;
    for (size_t i = 0; i < meshNames.size(); ++i)
    {
        const float y0 = height * float(i);
        const float y1 = y0 + height;
        const uint32_t v0 = uint32_t(p.size() / 3);
        const float box[24] = {-0.25f, y0, -0.25f, 0.25f, y0, -0.25f, 0.25f, y1, -0.25f, -0.25f, y1, -0.25f,
                               -0.25f, y0, 0.25f,  0.25f, y0, 0.25f,  0.25f, y1, 0.25f,  -0.25f, y1, 0.25f};
        p.insert(p.end(), box, box + 24);
        const uint32_t faces[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
        const int32_t start = int32_t(idx.size());
        for (uint32_t f : faces)
            idx.push_back(v0 + f);
        meshes.emplace_back(meshNames[i], name + "_" + meshNames[i] + ".material", start, 12, int32_t(v0),
                            int32_t(v0 + 7), 0);
    }
    const std::string geo = name + ".geo";
    auto geometry = std::make_unique<Tesk::cRenderResourceGeometry>(geo.c_str(), 0);
    geometry->build(int(p.size() / 3), int(idx.size()), p.data(), idx.data(), nullptr, nullptr, nullptr);
    auto model = std::make_unique<Tesk::cRenderResourceModel>(name.c_str(), 0);
    model->build(geo.c_str(), meshes.data(), int(meshes.size()));
    keep.push_back(std::move(geometry));
    keep.push_back(std::move(model));
}

} // namespace actors_test
