// Voxel meshing per call, on one core: a 32 x 16 x 48 car body (face flags, then every visible
// face with its corner occlusion into the body's vertex streams) and one ground segment of the
// "green" theme (face flags, the face list with occlusion, the terrain streams). The goal for the
// car body is under 2 ms, so the editor can rebuild it after every touch within a frame.

#include "engine/core/cFileManager.h"
#include "game/voxel/VoxelColorTable.h"
#include "game/voxel/VoxelMesh.h"
#include "game/voxel/cVoxelDesc.h"
#include "game/voxel/cVoxelVolume.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{

// A car-shaped body filling its box: a hull with wheel arches, a cabin with glass all round, an
// open bed, paint, trim and lights from a colour table.
std::unique_ptr<cVoxelVolume> carBody()
{
    auto body = std::make_unique<cVoxelVolume>(-16, 0, -24, 32, 16, 48);
    std::vector<uint32_t> table(kColorTableWords);
    initColorTable(table.data());
    const uint32_t colours[4] = {0x2060C0u, 0x202024u, 0xF0F0C0u, 0xA0D0F0u};
    uint32_t index[4];
    for (int i = 0; i < 4; ++i)
        index[i] = uint32_t(addColorTableEntry(table.data(), &colours[i], 1, 0)) | 0x110000u | kVoxelSolid;
    body->setColorTable(table.data());
    for (int z = -24; z < 24; ++z)
        for (int y = 0; y < 16; ++y)
            for (int x = -16; x < 16; ++x)
            {
                const bool hull = y < 8 && x > -15 && x < 14;
                const bool cabin = y >= 8 && y < 15 && x > -13 && x < 12 && z > -6 && z < 10;
                const bool arch = y < 5 && ((z + 16) * (z + 16) + (y - 1) * (y - 1) < 36 ||
                                            (z - 16) * (z - 16) + (y - 1) * (y - 1) < 36);
                const bool bed = y >= 4 && y < 8 && x > -13 && x < 12 && z < -8 && z > -23;
                const bool inside = cabin && y < 14 && x > -12 && x < 11 && z > -5 && z < 9;
                if (!(hull || cabin) || arch || bed || inside)
                    continue;
                uint32_t word = index[0];
                if (y < 2)
                    word = index[1];
                else if (cabin && y > 9)
                    word = index[3] | kVoxelGlass;
                else if (z == 23 && y == 5 && (x < -10 || x > 9))
                    word = index[2];
                body->setVoxel(x, y, z, word);
            }
    return body;
}

void BM_RemeshCarBody(benchmark::State& state)
{
    std::unique_ptr<cVoxelVolume> body = carBody();
    sVoxelMeshData mesh;
    for (auto _ : state)
    {
        body->updateFaceFlags();
        buildVoxelBodyMesh(*body, 0.125f, mesh);
        benchmark::DoNotOptimize(mesh.positions.data());
    }
    state.counters["faces"] = double(mesh.faceCount());
}
BENCHMARK(BM_RemeshCarBody)->Unit(benchmark::kMillisecond);

void BM_GroundSegment(benchmark::State& state)
{
    Tesk::cFileManager files(VOXEL_BENCH_DATA_DIR, 0u, std::string(VOXEL_BENCH_DATA_DIR) + "/bench_user");
    cVoxelDesc desc;
    cVoxelVolume* ground = desc.loadQubicle("levels/themes/green/ground.qb", nullptr, true, false);
    if (ground == nullptr || ground->getSizeX() == 0)
    {
        state.SkipWithError("no ground model in the data folder");
        return;
    }
    std::unique_ptr<cVoxelVolume> segment(ground->clone());
    sVoxelMeshData mesh;
    int32_t faces = 0;
    for (auto _ : state)
    {
        segment->updateFaceFlags();
        segment->clearFaceFlags(2);
        std::unique_ptr<sVoxelFaceList> list(buildVoxelFaceList(segment.get()));
        buildVoxelTerrainMesh(*list, desc, 1.0f, mesh);
        faces = list->count;
        benchmark::DoNotOptimize(mesh.positions.data());
    }
    state.counters["faces"] = double(faces);
}
BENCHMARK(BM_GroundSegment)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
