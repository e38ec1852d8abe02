// Edits applied locally (face bits around the change, the chunks of the editor's mesh near it, undo
// by the cells an edit named) against the same body worked out whole from scratch.
#include "game/voxel/VoxelColorTable.h"
#include "game/voxel/VoxelEditing.h"
#include "game/voxel/VoxelMesh.h"
#include "game/voxel/cVoxelVolume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace
{

// One face as drawn: its four vertices' position, normal and both texture coordinate pairs.
using tFace = std::array<float, 40>;

bool isDegenerate(const sVoxelMeshData& mesh, size_t face)
{
    // Both triangles (0 1 2, 0 2 3) without area.
    auto p = [&](size_t k, size_t a) { return double(mesh.positions[(face * 4 + k) * 3 + a]); };
    auto area = [&](size_t i, size_t j, size_t k) {
        const double u[3] = {p(j, 0) - p(i, 0), p(j, 1) - p(i, 1), p(j, 2) - p(i, 2)};
        const double v[3] = {p(k, 0) - p(i, 0), p(k, 1) - p(i, 1), p(k, 2) - p(i, 2)};
        const double c[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        return c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
    };
    return area(0, 1, 2) == 0.0 && area(0, 2, 3) == 0.0;
}

// The faces that draw something, counted, of faces first .. first + count - 1 of a mesh of four
// vertices a face.
std::map<tFace, int> drawnFaces(const sVoxelMeshData& mesh, size_t first, size_t count)
{
    std::map<tFace, int> out;
    for (size_t f = first; f < first + count; ++f)
    {
        if (isDegenerate(mesh, f))
            continue;
        tFace face{};
        size_t n = 0;
        for (size_t v = f * 4; v < f * 4 + 4; ++v)
        {
            for (size_t a = 0; a < 3; ++a)
                face[n++] = mesh.positions[v * 3 + a];
            for (size_t a = 0; a < 3; ++a)
                face[n++] = float(mesh.normals[v * 3 + a]);
            for (size_t a = 0; a < 2; ++a)
                face[n++] = mesh.texCoords0[v * 2 + a];
            for (size_t a = 0; a < 2; ++a)
                face[n++] = mesh.texCoords1[v * 2 + a];
        }
        ++out[face];
    }
    return out;
}

// The editor's mesh shows what the plain mesh of the same body shows: the same opaque faces and
// the same glass faces, each part in its own range.
void expectSameFaces(const cVoxelEditMesh& edit, const cVoxelVolume& body, float scale)
{
    sVoxelMeshData plain;
    ASSERT_TRUE(buildVoxelBodyMesh(body, scale, plain));
    const sVoxelMeshData& m = edit.mesh();
    ASSERT_EQ(m.positions.size(), size_t(m.faceCount()) * 12);
    EXPECT_EQ(drawnFaces(m, 0, size_t(m.opaqueFaces)), drawnFaces(plain, 0, size_t(plain.opaqueFaces)));
    EXPECT_EQ(drawnFaces(m, size_t(m.opaqueFaces), size_t(m.glassFaces)),
              drawnFaces(plain, size_t(plain.opaqueFaces), size_t(plain.glassFaces)));
}

std::vector<uint32_t> wordsOf(const cVoxelVolume& v)
{
    return std::vector<uint32_t>(v.getVoxels(), v.getVoxels() + v.getVoxelCount());
}

// The words with every face bit worked out again over the whole body.
std::vector<uint32_t> wordsWithFreshFaces(const cVoxelVolume& v)
{
    std::unique_ptr<cVoxelVolume> copy(v.clone());
    copy->updateFaceFlags();
    return wordsOf(*copy);
}

// Every vertex whose data changed lies in a run the update reported (what gets uploaded).
void expectChangesReported(const sVoxelMeshData& before, const sVoxelMeshData& after,
                           const std::vector<sVoxelVertexRange>& ranges)
{
    ASSERT_EQ(before.positions.size(), after.positions.size());
    std::vector<uint8_t> reported(after.positions.size() / 3, 0);
    for (const sVoxelVertexRange& r : ranges)
        for (uint32_t v = r.first; v < r.first + r.count && v < reported.size(); ++v)
            reported[v] = 1;
    size_t unreported = 0;
    auto check = [&](const auto* was, const auto* now, size_t count, size_t perVertex) {
        for (size_t i = 0; i < count; ++i)
            if (was[i] != now[i] && reported[i / perVertex] == 0)
                ++unreported;
    };
    check(before.positions.data(), after.positions.data(), after.positions.size(), 3);
    check(before.normals.data(), after.normals.data(), after.normals.size(), 3);
    check(before.texCoords0.data(), after.texCoords0.data(), after.texCoords0.size(), 2);
    check(before.texCoords1.data(), after.texCoords1.data(), after.texCoords1.size(), 2);
    EXPECT_EQ(unreported, 0u) << "values changed outside the reported vertex runs";
}

// A body over several chunks on every axis, off the origin: a solid floor of two colours under a
// rough layer (about half its cells, some glass: deep occlusion everywhere), a glass wall, a few
// loose blocks; a colour table with the colours the edits use.
std::unique_ptr<cVoxelVolume> makeBody()
{
    auto body = std::make_unique<cVoxelVolume>(-20, 3, -7, 37, 21, 34);
    std::vector<uint32_t> table(kColorTableWords);
    initColorTable(table.data());
    body->setColorTable(table.data());
    std::mt19937 rng(7);
    for (int32_t z = -7; z < 27; ++z)
        for (int32_t x = -20; x < 17; ++x)
        {
            for (int32_t y = 3; y < 9; ++y)
                body->setVoxel(x, y, z, kVoxelSolid | uint32_t(((x + z) & 4) != 0 ? 1 : 2));
            for (int32_t y = 9; y < 13; ++y)
                if (rng() % 2 == 0)
                    body->setVoxel(x, y, z,
                                   kVoxelSolid | (rng() % 8 == 0 ? kVoxelGlass : 0u) | uint32_t(1 + rng() % 3));
        }
    for (int32_t z = 0; z < 20; ++z)
        for (int32_t y = 9; y < 16; ++y)
            body->setVoxel(-4, y, z, kVoxelSolid | kVoxelGlass | 3u);
    body->setVoxel(10, 20, 10, kVoxelSolid | 1u);
    body->setVoxel(-20, 23, 26, kVoxelSolid | 2u);
    body->updateFaceFlags();
    return body;
}

// A random edit: a tool at a random cell of the box with a random normal and brush; what it
// changed is in `entry` (true) and `changed`.
bool randomEdit(cVoxelVolume& body, std::mt19937& rng, sVoxelUndoEntry& entry, sVoxelCellBox& changed)
{
    auto pick = [&](int32_t n) { return int32_t(rng() % uint32_t(n)); };
    // Half the time within three cells of a chunk's side, where a change reaches into the next
    // chunk; mostly in the rough layer, where occlusion is deep.
    auto across = [&](int32_t size) {
        const int32_t c =
            pick(2) == 0 ? pick(size)
                         : cVoxelEditMesh::kChunkCells * (1 + pick(size / cVoxelEditMesh::kChunkCells)) - 3 + pick(6);
        return std::clamp(c, 0, size - 1);
    };
    sVoxelRayHit hit;
    hit.cellX = body.getOriginX() + across(body.getSizeX());
    hit.cellY = body.getOriginY() + (pick(4) == 0 ? pick(body.getSizeY()) : 4 + pick(8));
    hit.cellZ = body.getOriginZ() + across(body.getSizeZ());
    const int32_t face = pick(6), sign = (face & 1) == 0 ? 1 : -1;
    (face / 2 == 0 ? hit.normalX : face / 2 == 1 ? hit.normalY : hit.normalZ) = sign;
    // Adding and erasing most, so blocks come and go; fills now and then, glass in every fourth brush.
    static const int32_t kTools[8] = {eVoxelTool::AddBlock, eVoxelTool::AddBlock, eVoxelTool::AddBlock,
                                      eVoxelTool::Eraser,   eVoxelTool::Eraser,   eVoxelTool::Brush,
                                      eVoxelTool::Brush,    eVoxelTool::Paint};
    const int32_t tool = kTools[pick(8)];
    const uint32_t brush = uint32_t(1 + pick(3)) | (pick(4) == 0 ? kVoxelGlass : 0u);
    if (!applyVoxelTool(body, tool, eVoxelHitVolume::Body, hit, brush, entry))
        return false;
    changed = entry.cells(body);
    return true;
}

TEST(VoxelLocalEdit, RandomEditsAndTheirUndoMatchTheBodyWorkedOutWhole)
{
    const float scale = 0.125f;
    std::unique_ptr<cVoxelVolume> body = makeBody();
    const std::vector<uint32_t> start = wordsOf(*body);
    cVoxelEditMesh edit;
    ASSERT_TRUE(edit.build(*body, scale));
    expectSameFaces(edit, *body, scale);

    std::mt19937 rng(20261218);
    cVoxelUndoStack undo(size_t(1) << 30);
    int edits = 0, layouts = 0;
    auto applyLocally = [&](const sVoxelCellBox& changed) {
        body->updateFaceFlags(changed.grown(1));
        const sVoxelMeshData before = edit.mesh();
        std::vector<sVoxelVertexRange> ranges;
        if (edit.update(*body, changed, ranges))
            expectChangesReported(before, edit.mesh(), ranges);
        else
        {
            // A chunk outgrew its room: the whole layout again.
            ++layouts;
            ASSERT_TRUE(edit.build(*body, scale));
        }
    };
    // Exactly the undo stack's depth, so every edit can be taken back.
    for (int attempt = 0; edits < int(cVoxelUndoStack::kDepth) && attempt < 10000; ++attempt)
    {
        sVoxelUndoEntry entry;
        sVoxelCellBox changed;
        if (!randomEdit(*body, rng, entry, changed))
            continue;
        ++edits;
        undo.push(std::move(entry));
        applyLocally(changed);
        ASSERT_EQ(wordsOf(*body), wordsWithFreshFaces(*body)) << "after edit " << edits;
        if (edits % 10 == 0)
            expectSameFaces(edit, *body, scale);
    }
    ASSERT_EQ(edits, int(cVoxelUndoStack::kDepth));
    EXPECT_NE(wordsOf(*body), start);
    expectSameFaces(edit, *body, scale);

    for (int undone = 1; !undo.empty(); ++undone)
    {
        const sVoxelCellBox changed = undo.newest().cells(*body);
        ASSERT_TRUE(undo.undo(*body));
        applyLocally(changed);
        ASSERT_EQ(wordsOf(*body), wordsWithFreshFaces(*body)) << "after undo " << undone;
        if (undone % 10 == 0)
            expectSameFaces(edit, *body, scale);
    }
    // Back to the very words the body began with, face bits included.
    EXPECT_EQ(wordsOf(*body), start);
    expectSameFaces(edit, *body, scale);
    // The room a chunk keeps absorbs most edits.
    EXPECT_LT(layouts, edits / 4);
}

TEST(VoxelLocalEdit, TheLayoutKeepsTheBoxAsBoundsAndIsLaidOutAgainWhenAChunkIsFull)
{
    const float scale = 0.5f;
    cVoxelVolume body(2, -3, 5, 20, 17, 18);
    std::vector<uint32_t> table(kColorTableWords);
    initColorTable(table.data());
    body.setColorTable(table.data());
    cVoxelEditMesh edit;
    ASSERT_TRUE(edit.build(body, scale));
    EXPECT_TRUE(edit.fits(body, scale));
    EXPECT_FALSE(edit.fits(body, 0.25f));
    cVoxelVolume other(2, -3, 5, 20, 17, 19);
    EXPECT_FALSE(edit.fits(other, scale));

    // Each part begins with a face from the box's low corner to its high corner, drawing nothing.
    auto checkBounds = [&](const sVoxelMeshData& m) {
        const float low[3] = {1.0f, -1.5f, 2.5f}, high[3] = {11.0f, 7.0f, 11.5f};
        for (size_t face : {size_t(0), size_t(m.opaqueFaces)})
        {
            EXPECT_TRUE(isDegenerate(m, face));
            for (size_t k = 0; k < 4; ++k)
                for (size_t a = 0; a < 3; ++a)
                    EXPECT_FLOAT_EQ(m.positions[(face * 4 + k) * 3 + a], k < 2 ? low[a] : high[a]);
        }
    };
    checkBounds(edit.mesh());

    // Loose blocks of six faces each into one empty chunk until its room is spent.
    int added = 0;
    bool full = false;
    for (int32_t z = 5; z < 21 && !full; z += 2)
        for (int32_t y = -3; y < 13 && !full; y += 2)
            for (int32_t x = 2; x < 18 && !full; x += 2)
            {
                body.setVoxel(x, y, z, kVoxelSolid | 1u);
                sVoxelCellBox changed;
                changed.add(x, y, z);
                body.updateFaceFlags(changed.grown(1));
                std::vector<sVoxelVertexRange> ranges;
                full = !edit.update(body, changed, ranges);
                ++added;
            }
    ASSERT_TRUE(full);
    EXPECT_GT(added, 1);
    // Until laid out again, the mesh takes no updates.
    std::vector<sVoxelVertexRange> ranges;
    EXPECT_FALSE(edit.update(body, sVoxelCellBox(), ranges));
    ASSERT_TRUE(edit.build(body, scale));
    expectSameFaces(edit, body, scale);
    checkBounds(edit.mesh());
}

TEST(VoxelLocalEdit, FaceBitsAreWorkedOutInsideTheBoxOnly)
{
    cVoxelVolume body(-1, -1, -1, 5, 5, 5);
    for (int32_t x = -1; x < 4; ++x)
        body.setVoxel(x, 1, 1, kVoxelSolid | 7u);
    // Nothing has face bits yet: only the cells of the box get them.
    sVoxelCellBox box;
    box.add(0, 1, 1);
    box.add(1, 1, 1);
    body.updateFaceFlags(box);
    uint32_t w = 0;
    for (int32_t x = -1; x < 4; ++x)
    {
        ASSERT_TRUE(body.getVoxel(x, 1, 1, w));
        const bool inside = x == 0 || x == 1;
        // Inside: the four side faces, and not +x / -x (covered by the row's neighbours).
        EXPECT_EQ(w & kVoxelFaceBits,
                  inside ? voxelFaceBit(2) | voxelFaceBit(3) | voxelFaceBit(4) | voxelFaceBit(5) : 0u)
            << x;
    }
    // A box beyond the volume is clipped; an empty one changes nothing.
    const std::vector<uint32_t> before = wordsOf(body);
    body.updateFaceFlags(sVoxelCellBox());
    EXPECT_EQ(wordsOf(body), before);
    sVoxelCellBox all;
    all.add(-100, -100, -100);
    all.add(100, 100, 100);
    body.updateFaceFlags(all);
    EXPECT_EQ(wordsOf(body), wordsWithFreshFaces(body));
}

} // namespace
