#include "game/voxel/VoxelColorTable.h"
#include "game/voxel/VoxelMesh.h"
#include "game/voxel/cVoxelDesc.h"
#include "game/voxel/cVoxelVolume.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

const uint32_t kBlock = kVoxelSolid;

// The occlusion of a corner whose front octant sums are given, by the formula with the weights
// worked out by hand: r² 0.75 -> 75, 2.75 -> 13, 4.75 -> 6, 6.75 -> 4, 8.75 -> 3, 10.75 to 14.75
// -> 2, 18.75 -> 1.
float aoOf(int s, float m = 1.0f)
{
    return m * std::min(1.0f, std::max(0.0f, (0.8f - 0.0025f * float(s)) / 0.6f));
}

TEST(VoxelAO, CornersDarkenWithTheBlocksInFrontOfThem)
{
    // A lone block: the block itself lies behind its faces, nothing in front.
    cVoxelVolume lone(-5, -5, -5, 11, 11, 11);
    lone.setVoxel(0, 0, 0, kBlock | 0x7E000000u);
    for (int f = 0; f < 6; ++f)
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(computeVoxelAO(&lone, 0, 0, 0, f, k), 1.0f) << "face " << f << " corner " << k;
    cVoxelDesc desc;
    lone.setPaletteOwner(&desc);
    EXPECT_FLOAT_EQ(computeVoxelAO(&lone, 0, 0, 0, 2, 1), 0.5f) << "ground volumes carry half";

    // A block on a floor reaching three cells beyond it on every side: each bottom corner of a
    // side face has two front octants of floor, each over the cap of 100 (75 + 13 + 13 + ...);
    // each top corner sees the floor two layers down: 13 + 6 + 6 + 4 + 3 + 3 + 2 + 2 + 2 = 41 per
    // octant.
    cVoxelVolume floor(-4, 0, -4, 9, 2, 9);
    for (int z = -4; z <= 4; ++z)
        for (int x = -4; x <= 4; ++x)
            floor.setVoxel(x, 0, z, kBlock);
    floor.setVoxel(0, 1, 0, kBlock);
    for (int f : {0, 1, 4, 5})
        for (int k = 0; k < 4; ++k)
        {
            const bool bottom = f == 0 ? (k == 0 || k == 3) : (k == 0 || k == 1);
            EXPECT_FLOAT_EQ(computeVoxelAO(&floor, 0, 1, 0, f, k), bottom ? 0.5f : aoOf(82))
                << "face " << f << " corner " << k;
        }
    EXPECT_FLOAT_EQ(computeVoxelAO(&floor, 0, 1, 0, 2, 0), 1.0f) << "the top face sees nothing above";

    // A single neighbour diagonal in front of a +y face corner: one cell at offset (0, 0, 0)
    // from corner point (1, 1, 1) of cell (0, 0, 0) weighs 75.
    cVoxelVolume pair(0, 0, 0, 3, 3, 3);
    pair.setVoxel(0, 0, 0, kBlock);
    pair.setVoxel(1, 1, 1, kBlock);
    EXPECT_FLOAT_EQ(computeVoxelAO(&pair, 0, 0, 0, 2, 2), aoOf(75));
    // Corner 0 of the +y face, point (0, 1, 0): offset (1, 0, 1), r² = 4.75 -> 6.
    EXPECT_FLOAT_EQ(computeVoxelAO(&pair, 0, 0, 0, 2, 0), aoOf(6));
    // A cell behind the face counts for nothing: the -y face of (1, 1, 1) looks down at (0, 0, 0),
    // the +y face of (1, 1, 1) does not.
    EXPECT_FLOAT_EQ(computeVoxelAO(&pair, 1, 1, 1, 3, 0), aoOf(75));
    EXPECT_FLOAT_EQ(computeVoxelAO(&pair, 1, 1, 1, 2, 0), 1.0f);

    // Hidden blocks and colour words without flags occlude as well.
    pair.setVoxel(1, 1, 1, 0x00000005u);
    EXPECT_FLOAT_EQ(computeVoxelAO(&pair, 0, 0, 0, 2, 2), aoOf(75));
    // A fully buried corner: four octants capped at 100: dark.
    cVoxelVolume full(0, 0, 0, 8, 8, 8);
    for (size_t i = 0; i < full.getVoxelCount(); ++i)
        full.getVoxels()[i] = kBlock;
    EXPECT_FLOAT_EQ(computeVoxelAO(&full, 3, 3, 3, 0, 0), 0.0f);
}

TEST(VoxelAO, FaceListsCarryTheSameOcclusionAsTheCornerFormula)
{
    // Random bodies: the builders' padded-grid kernel against the formula, corner by corner.
    std::srand(7);
    for (int round = 0; round < 3; ++round)
    {
        cVoxelVolume v(round - 1, 2, -3, 9 + round, 7, 8);
        for (size_t i = 0; i < v.getVoxelCount(); ++i)
        {
            const int r = std::rand() % 10;
            v.getVoxels()[i] = r < 4 ? 0u : (r < 9 ? kBlock | uint32_t(r) : kBlock | kVoxelGlass | 3u);
        }
        v.updateFaceFlags();
        std::unique_ptr<sVoxelFaceList> list(buildVoxelFaceList(&v));
        ASSERT_NE(list, nullptr);
        int expectedCount = 0;
        for (size_t i = 0; i < v.getVoxelCount(); ++i)
            expectedCount += __builtin_popcount(v.getVoxels()[i] & kVoxelFaceBits);
        ASSERT_EQ(list->count, expectedCount);
        for (int32_t i = 0; i < list->count; ++i)
        {
            const sVoxelFace& f = list->faces[size_t(i)];
            for (int k = 0; k < 4; ++k)
                ASSERT_FLOAT_EQ(f.ao[k], computeVoxelAO(&v, f.x, f.y, f.z, f.face, k))
                    << "face " << i << " corner " << k;
        }
    }
    EXPECT_EQ(buildVoxelFaceList(nullptr), nullptr);
}

TEST(VoxelBodyMesh, OpaqueFacesComeFirstThenGlassWithTheirColourData)
{
    std::vector<uint32_t> table(kColorTableWords);
    initColorTable(table.data());
    const uint32_t blink[2] = {0x0000FF, 0x000040};
    const int32_t blinkIndex = addColorTableEntry(table.data(), blink, 2, 0);
    cVoxelVolume body(10, 20, 30, 2, 1, 1);
    body.setColorTable(table.data());
    // Speed 3, two frames; a glass block of entry 0 beside it.
    body.setVoxel(10, 20, 30, kBlock | 0x320000u | uint32_t(blinkIndex));
    body.setVoxel(11, 20, 30, kBlock | kVoxelGlass | 0x110000u);
    body.updateFaceFlags();

    sVoxelMeshData mesh;
    ASSERT_TRUE(buildVoxelBodyMesh(body, 0.5f, mesh));
    // The opaque block shows all six faces (glass does not cover it), the glass five.
    EXPECT_EQ(mesh.opaqueFaces, 6);
    EXPECT_EQ(mesh.glassFaces, 5);
    ASSERT_EQ(mesh.positions.size(), 11u * 4u * 3u);
    ASSERT_EQ(mesh.indices.size(), 11u * 6u);
    EXPECT_EQ(std::vector<uint32_t>(mesh.indices.begin() + 6, mesh.indices.begin() + 12),
              (std::vector<uint32_t>{4, 5, 6, 4, 6, 7}));

    // Face 0 (+x) of cell (10, 20, 30): corners (1,0,0), (1,1,0), (1,1,1), (1,0,1), times 0.5.
    const float expectedPos[4][3] = {{5.5f, 10, 15}, {5.5f, 10.5f, 15}, {5.5f, 10.5f, 15.5f}, {5.5f, 10, 15.5f}};
    const float cornerUV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k)
    {
        for (int a = 0; a < 3; ++a)
            EXPECT_FLOAT_EQ(mesh.positions[size_t(k) * 3 + size_t(a)], expectedPos[k][a]) << "corner " << k;
        EXPECT_EQ(mesh.normals[size_t(k) * 3], 32767);
        // Speed / 16 and (frames - 1) / 8 in the fraction, the corner in the integer part.
        EXPECT_FLOAT_EQ(mesh.texCoords0[size_t(k) * 2], 3.0f / 16.0f + cornerUV[k][0]);
        EXPECT_FLOAT_EQ(mesh.texCoords0[size_t(k) * 2 + 1], 1.0f / 8.0f + cornerUV[k][1]);
        EXPECT_FLOAT_EQ(mesh.texCoords1[size_t(k) * 2], (float(blinkIndex) + 0.5f) / 1024.0f);
    }
    // Face 1 (-x) of the opaque block has the normal -32768; the first glass face is +x of the
    // glass block (its -x face is hidden by the opaque block).
    EXPECT_EQ(mesh.normals[4 * 3], -32768);
    const size_t glass0 = 6 * 4;
    EXPECT_FLOAT_EQ(mesh.positions[glass0 * 3], 6.0f);
    EXPECT_EQ(mesh.normals[glass0 * 3], 32767);
    EXPECT_FLOAT_EQ(mesh.texCoords1[glass0 * 2], 0.5f / 1024.0f);
    EXPECT_FLOAT_EQ(mesh.texCoords0[glass0 * 2], 1.0f / 16.0f);

    // A plain volume carries red / 256 and green / 256 in coordinates 0, blue / 256 in 1.
    cVoxelVolume plain(0, 0, 0, 1, 1, 1);
    plain.setVoxel(0, 0, 0, 0x7F000000u | 0x80C040u);
    sVoxelMeshData plainMesh;
    ASSERT_TRUE(buildVoxelBodyMesh(plain, 1.0f, plainMesh));
    EXPECT_EQ(plainMesh.opaqueFaces, 6);
    EXPECT_FLOAT_EQ(plainMesh.texCoords0[4], 0x40 / 256.0f + 1.0f); // corner 2 of face 0
    EXPECT_FLOAT_EQ(plainMesh.texCoords0[5], 0xC0 / 256.0f + 1.0f);
    EXPECT_FLOAT_EQ(plainMesh.texCoords1[4], 0x80 / 256.0f);
    EXPECT_FLOAT_EQ(plainMesh.texCoords1[5], 1.0f);
}

TEST(VoxelBodyMesh, EmptyPaletteMappedAndOversizedBodies)
{
    cVoxelVolume empty(0, 0, 0, 4, 4, 4);
    sVoxelMeshData mesh;
    ASSERT_TRUE(buildVoxelBodyMesh(empty, 1.0f, mesh));
    EXPECT_EQ(mesh.opaqueFaces, 1);
    EXPECT_EQ(mesh.glassFaces, 0);
    EXPECT_EQ(mesh.indices.size(), 6u);
    for (float p : mesh.positions)
        EXPECT_EQ(p, 0.0f);

    cVoxelDesc desc;
    cVoxelVolume mapped(0, 0, 0, 1, 1, 1);
    mapped.setPaletteOwner(&desc);
    sVoxelMeshData untouched;
    EXPECT_FALSE(buildVoxelBodyMesh(mapped, 1.0f, untouched));
    EXPECT_TRUE(untouched.positions.empty());

    // A checkerboard of 96 x 96 x 96 shows six faces per block: far above the cap.
    cVoxelVolume checker(0, 0, 0, 96, 96, 96);
    for (int z = 0; z < 96; ++z)
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 96; ++x)
                if ((x + y + z) % 2 == 0)
                    checker.setVoxel(x, y, z, kBlock);
    checker.updateFaceFlags();
    EXPECT_FALSE(buildVoxelBodyMesh(checker, 1.0f, untouched));
    EXPECT_EQ(buildVoxelFaceList(&checker), nullptr);
}

// Merged faces must show what the single faces show, as the rasteriser draws them: at every corner
// and the middle of every face of the unmerged mesh, the triangle of the merged mesh of the same
// normal that holds the point gives, interpolated across it, the face's own occlusion and colour data
// and its block pattern (texture coordinates 0 equal up to whole cells, so a wrapping sampler repeats
// the block). And the merged mesh has no T-junction: no vertex lies inside the straight edge of a
// triangle, where the rasteriser could leave a crack between that triangle and its neighbours.
void expectSamePicture(const cVoxelVolume& volume)
{
    sVoxelMeshData single, merged;
    ASSERT_TRUE(buildVoxelBodyMesh(volume, 1.0f, single));
    ASSERT_TRUE(buildVoxelBodyMesh(volume, 1.0f, merged, kVoxelMeshMerge));
    EXPECT_LT(merged.indices.size(), single.indices.size() * 2 / 3) << "merging saves little";
    ASSERT_EQ(merged.faceVertexStart.size(), size_t(merged.faceCount()) + 1);
    EXPECT_EQ(merged.faceVertexStart.back(), merged.positions.size() / 3);
    EXPECT_EQ(merged.faceIndexStart.back(), merged.indices.size());
    using V3 = std::array<double, 3>;
    auto pos = [](const sVoxelMeshData& m, size_t v) {
        return V3{m.positions[v * 3], m.positions[v * 3 + 1], m.positions[v * 3 + 2]};
    };
    auto sameNormal = [](const sVoxelMeshData& a, size_t va, const sVoxelMeshData& b, size_t vb) {
        return a.normals[va * 3] == b.normals[vb * 3] && a.normals[va * 3 + 1] == b.normals[vb * 3 + 1] &&
               a.normals[va * 3 + 2] == b.normals[vb * 3 + 2];
    };
    // The attributes of the merged mesh at point p of a face with the normal of single's vertex
    // `like`: false when no triangle holds it.
    auto sample = [&](const V3& p, size_t like, std::array<double, 4>& out) {
        for (size_t i = 0; i + 2 < merged.indices.size(); i += 3)
        {
            const size_t a = merged.indices[i], b = merged.indices[i + 1], c = merged.indices[i + 2];
            if (!sameNormal(merged, a, single, like))
                continue;
            const V3 pa = pos(merged, a), pb = pos(merged, b), pc = pos(merged, c);
            // Barycentrics in the face's plane: drop the normal's axis.
            int ax = 0;
            while (ax < 2 && merged.normals[a * 3 + size_t(ax)] == 0)
                ++ax;
            if (std::fabs(p[size_t(ax)] - pa[size_t(ax)]) > 1e-4)
                continue;
            const int u = (ax + 1) % 3, w = (ax + 2) % 3;
            const double det = (pb[u] - pa[u]) * (pc[w] - pa[w]) - (pc[u] - pa[u]) * (pb[w] - pa[w]);
            if (std::fabs(det) < 1e-9)
                continue;
            const double l1 = ((p[u] - pa[u]) * (pc[w] - pa[w]) - (pc[u] - pa[u]) * (p[w] - pa[w])) / det;
            const double l2 = ((pb[u] - pa[u]) * (p[w] - pa[w]) - (p[u] - pa[u]) * (pb[w] - pa[w])) / det;
            const double l0 = 1 - l1 - l2;
            if (l0 < -1e-6 || l1 < -1e-6 || l2 < -1e-6)
                continue;
            auto mix = [&](const std::vector<float>& stream, size_t k) {
                return l0 * stream[a * 2 + k] + l1 * stream[b * 2 + k] + l2 * stream[c * 2 + k];
            };
            out = {mix(merged.texCoords0, 0), mix(merged.texCoords0, 1), mix(merged.texCoords1, 0),
                   mix(merged.texCoords1, 1)};
            return true;
        }
        return false;
    };
    for (int32_t f = 0; f < single.faceCount(); ++f)
    {
        const size_t v0 = size_t(f) * 4;
        // The corners, pulled a hair inside the face (a corner on the rim of two merged faces may
        // be held by either, whose block patterns differ by whole cells there), and the middle.
        V3 middle{0, 0, 0};
        for (size_t k = 0; k < 4; ++k)
            for (size_t a = 0; a < 3; ++a)
                middle[a] += pos(single, v0 + k)[a] / 4;
        for (size_t k = 0; k < 5; ++k)
        {
            V3 p = middle;
            std::array<double, 4> expected{0, 0, 0, 0};
            const double w = k < 4 ? 0.999 : 0.0;
            for (size_t a = 0; a < 3; ++a)
                p[a] = middle[a] + (k < 4 ? (pos(single, v0 + k)[a] - middle[a]) * w : 0.0);
            for (size_t j = 0; j < 4; ++j)
            {
                const double wj = k < 4 ? (j == k ? w + (1 - w) / 4 : (1 - w) / 4) : 0.25;
                expected[0] += wj * single.texCoords0[(v0 + j) * 2];
                expected[1] += wj * single.texCoords0[(v0 + j) * 2 + 1];
                expected[2] += wj * single.texCoords1[(v0 + j) * 2];
                expected[3] += wj * single.texCoords1[(v0 + j) * 2 + 1];
            }
            std::array<double, 4> got{};
            ASSERT_TRUE(sample(p, v0, got)) << "face " << f << " point " << k << " is in no merged triangle";
            SCOPED_TRACE(testing::Message() << "face " << f << " point " << k);
            // A single face's own two triangles split its occlusion along a diagonal, which the
            // middle's bilinear mean does not: only the corners are compared for occlusion.
            if (k < 4)
                EXPECT_NEAR(got[3], expected[3], 2e-3) << "occlusion";
            EXPECT_NEAR(got[2], expected[2], 1e-5) << "colour";
            for (size_t c = 0; c < 2; ++c)
                EXPECT_NEAR(got[c] - expected[c], std::round(got[c] - expected[c]), 1e-3) << "texture coordinate " << c;
        }
    }

    // No vertex inside an axis-aligned edge of a triangle (a merged mesh's vertices lie on the
    // lattice of whole cells, or in the middle of a rectangle).
    std::set<std::array<long, 3>> vertices;
    for (size_t v = 0; v < merged.positions.size() / 3; ++v)
        vertices.insert({std::lround(merged.positions[v * 3] * 2), std::lround(merged.positions[v * 3 + 1] * 2),
                         std::lround(merged.positions[v * 3 + 2] * 2)});
    for (size_t i = 0; i + 2 < merged.indices.size(); i += 3)
        for (size_t e = 0; e < 3; ++e)
        {
            const V3 a = pos(merged, merged.indices[i + e]), b = pos(merged, merged.indices[i + (e + 1) % 3]);
            int differing = 0, axis = 0;
            for (int c = 0; c < 3; ++c)
                if (a[size_t(c)] != b[size_t(c)])
                {
                    ++differing;
                    axis = c;
                }
            if (differing != 1)
                continue;
            const double step = b[size_t(axis)] > a[size_t(axis)] ? 1.0 : -1.0;
            for (V3 p = a; (p[size_t(axis)] += step, std::fabs(p[size_t(axis)] - b[size_t(axis)]) > 0.5);)
                EXPECT_EQ(vertices.count({std::lround(p[0] * 2), std::lround(p[1] * 2), std::lround(p[2] * 2)}), 0u)
                    << "a vertex inside an edge at " << p[0] << "," << p[1] << "," << p[2];
        }
}

TEST(VoxelBodyMesh, MergedFacesShowWhatTheSingleFacesShow)
{
    // A hill of terraces, grey with red steps every third row, on a plate.
    auto hill = [](uint32_t colourOf(int x, int y, int z)) {
        auto v = std::make_unique<cVoxelVolume>(0, 0, 0, 20, 6, 20);
        for (int z = 0; z < 20; ++z)
            for (int x = 0; x < 20; ++x)
            {
                const int height = 1 + std::max(0, 5 - (std::abs(x - 10) + std::abs(z - 9)) / 2);
                for (int y = 0; y < height; ++y)
                    v->setVoxel(x, y, z, kBlock | colourOf(x, y, z));
            }
        v->updateFaceFlags();
        return v;
    };
    expectSamePicture(*hill([](int, int y, int z) { return y > 0 && z % 3 == 0 ? 0x3030C0u : 0x808080u; }));

    std::vector<uint32_t> table(kColorTableWords);
    initColorTable(table.data());
    const uint32_t blink[2] = {0x0000FF, 0x000040};
    const int32_t blinkIndex = addColorTableEntry(table.data(), blink, 2, 0);
    std::unique_ptr<cVoxelVolume> body = hill([](int x, int, int) { return x < 8 ? 0x120000u : 0x110000u; });
    body->setColorTable(table.data());
    for (size_t i = 0; i < body->getVoxelCount(); ++i)
        if (body->getVoxels()[i] & 0x020000u)
            body->getVoxels()[i] = (body->getVoxels()[i] & ~kVoxelTableIndexBits) | uint32_t(blinkIndex);
    expectSamePicture(*body);
}

TEST(VoxelTerrainMesh, FacesTakeTheirPaletteTileInsetFromItsEdges)
{
    cVoxelDesc desc;
    const std::string json = R"({"Texture": {"Filename": "atlas.png", "Width": 64, "Height": 32, "TileSize": 10},
        "Palette": {"00ff00": {"top": [0, 0], "side": [1, 0], "side2": [2, 1]}}})";
    desc.readDescription(reinterpret_cast<const uint8_t*>(json.data()), json.size());
    ASSERT_EQ(desc.getTilesPerRow(), 6);

    // A column of two ground blocks: the upper one's sides use side2, the lower one's side.
    cVoxelVolume ground(0, 0, 0, 1, 2, 1);
    ground.setPaletteOwner(&desc);
    ground.setVoxel(0, 0, 0, kBlock);
    ground.setVoxel(0, 1, 0, kBlock);
    ground.updateFaceFlags();
    std::unique_ptr<sVoxelFaceList> list(buildVoxelFaceList(&ground));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 10);
    EXPECT_EQ(list->paletteOwner, &desc);
    sVoxelMeshData mesh;
    buildVoxelTerrainMesh(*list, desc, 2.0f, mesh);
    ASSERT_EQ(mesh.texCoords0.size(), 10u * 8u);

    const float du = 10.0f / 64.0f, dv = 10.0f / 32.0f, e = 1.0f / 8.0f;
    auto tileCorner = [&](int tile) { return std::pair{du * float(tile % 6), (1 - dv) - dv * float(tile / 6)}; };
    for (int32_t i = 0; i < list->count; ++i)
    {
        const sVoxelFace& f = list->faces[size_t(i)];
        const int tile = f.face == 2 ? 0 : (f.face == 3 ? 1 : (f.y == 1 ? 2 + 6 : 1));
        const auto [u0, v0] = tileCorner(tile);
        const float inset[4][2] = {{e, e}, {1 - e, e}, {1 - e, 1 - e}, {e, 1 - e}};
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_FLOAT_EQ(mesh.texCoords0[size_t(i) * 8 + size_t(k) * 2], u0 + du * inset[k][0])
                << "face " << f.face << " of cell y " << f.y;
            EXPECT_FLOAT_EQ(mesh.texCoords0[size_t(i) * 8 + size_t(k) * 2 + 1], v0 + dv * inset[k][1]);
            EXPECT_FLOAT_EQ(mesh.texCoords1[size_t(i) * 8 + size_t(k) * 2], f.ao[k]);
            EXPECT_EQ(mesh.texCoords1[size_t(i) * 8 + size_t(k) * 2 + 1], 0.0f);
        }
    }
    // Positions follow the scale.
    EXPECT_FLOAT_EQ(mesh.positions[0], 2.0f);

    // Tiles of one or two texels have no inside to inset into.
    for (int tileSize : {1, 2})
    {
        const std::string small = R"({"Texture": {"Filename": "a.png", "Width": 8, "Height": 8, "TileSize": )" +
                                  std::to_string(tileSize) +
                                  R"(}, "Palette": {"00ff00": {"top": [1, 0], "side": [0, 0]}}})";
        desc.readDescription(reinterpret_cast<const uint8_t*>(small.data()), small.size());
        buildVoxelTerrainMesh(*list, desc, 1.0f, mesh);
        for (float t : mesh.texCoords0)
            ASSERT_TRUE(std::isfinite(t) && t >= 0.0f && t <= 1.0f) << "tile size " << tileSize << ": " << t;
    }
}

} // namespace
