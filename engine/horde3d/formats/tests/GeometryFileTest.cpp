/*
 * Checks the geometry reader and writer against each other and against files assembled byte by
 * byte. A full-featured quad is written and read back to cover the normal path, while hand-made
 * files reach what the writer would not produce, such as odd element sizes, unknown streams and
 * false counts. Several tests patch bytes at fixed offsets, so a change to the file layout has to
 * be followed in the helpers and in those offsets.
 */
#include "engine/horde3d/formats/GeometryFile.h"

#include "engine/horde3d/formats/BinaryIO.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Horde3D;

namespace
{

// A small skinned, morphed quad with every stream.
GeometrySource quad(int version)
{
    // The values obey the writer's rules, so a test can break one of them on purpose: joint
    // indices stay below 2, weights add up to 255 per vertex, and vertex indices stay below 4. The
    // tangents have unit length because the file stores just x and y and the reader rebuilds z
    // from them.
    GeometrySource src;
    src.version = version;
    // The matrix takes model space to joint space, the inverse of the joint's placement in the
    // bind pose.
    Mat4 joint = Mat4::translation(-1, -2, -3);
    src.joints = {Mat4::identity(), joint};
    src.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    src.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, -1}, {1, 0, 0}};
    src.tangents = {{1, 0, 0, 1}, {0.6f, 0, -0.8f, -1}, {0, 1, 0, 1}, {0, 0.6f, 0.8f, -1}};
    src.jointIndices = {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 0, 0}};
    src.weights = {{128, 127, 0, 0}, {255, 0, 0, 0}, {255, 0, 0, 0}, {100, 155, 0, 0}};
    src.texCoords1 = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    src.texCoords2 = {{0.5f, 0.25f}, {0, 0}, {0, 0}, {2, 3}};
    src.colors = {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 0}, {1, 2, 3, 4}};
    src.indices = {0, 1, 2, 0, 2, 3};
    GeometrySource::Morph smile;
    smile.name = "smile";
    smile.vertices = {2, 3};
    smile.positionDeltas = {{0, 0.5f, 0}, {0, -0.5f, 0}};
    smile.normalDeltas = {{0.1f, 0, 0}, {0, 0.1f, 0}};
    src.morphTargets = {smile};
    return src;
}

bool read(const std::vector<uint8_t>& bytes, GeometryData& data, std::string& error,
          std::vector<std::string>* warnings = nullptr)
{
    // The reader needs a list for its warnings, so callers that do not look at them get one that
    // is thrown away.
    std::vector<std::string> local;
    return readGeometryFile(bytes.data(), bytes.size(), data, error, warnings ? *warnings : local);
}

std::vector<uint8_t> written(const GeometrySource& src)
{
    std::vector<uint8_t> bytes;
    std::string error;
    // A failed write is recorded without stopping the test; the bytes are returned as they are.
    EXPECT_TRUE(writeGeometryFile(src, bytes, error)) << error;
    return bytes;
}

// Hand-made file: header, joints, then the given streams (id, element size, bytes), indices and
// no morph targets.
std::vector<uint8_t> handMade(int version, uint32_t vertices,
                              const std::vector<std::tuple<uint32_t, uint32_t, std::vector<uint8_t>>>& streams,
                              const std::vector<uint32_t>& indices, uint32_t indexSize = 4)
{
    // Nothing here is checked, so a test can declare a vertex count or element size that the
    // stream bytes do not match. The fixed part puts the version at byte 4, the joint count at 8,
    // the stream count at 12 and the vertex count at 16.
    std::vector<uint8_t> out;
    BinaryWriter w(out);
    w.write("H3DG", 4);
    w.put<int32_t>(version);
    w.put<uint32_t>(0);
    w.put<uint32_t>(uint32_t(streams.size()));
    w.put<uint32_t>(vertices);
    for (const auto& [id, size, bytes] : streams)
    {
        w.put<uint32_t>(id);
        w.put<uint32_t>(size);
        w.write(bytes.data(), bytes.size());
    }
    w.put<uint32_t>(uint32_t(indices.size()));
    // Only version 6 has a field for the index width; version 5 indices are written with 32 bits
    // whatever indexSize says.
    if (version == 6)
        w.put<uint32_t>(indexSize);
    for (uint32_t i : indices)
    {
        if (indexSize == 2 && version == 6)
            w.put<uint16_t>(uint16_t(i));
        else
            w.put<uint32_t>(i);
    }
    w.put<uint32_t>(0);
    return out;
}

template <typename T> std::vector<uint8_t> bytesOf(std::initializer_list<T> values)
{
    std::vector<uint8_t> out;
    BinaryWriter w(out);
    for (T v : values)
        w.put<T>(v);
    return out;
}

uint32_t indexAt(const GeometryData& d, uint32_t i)
{
    if (d.indices16)
    {
        uint16_t v;
        // indexData is a plain byte array holding either width, so the value is copied out and not
        // read through a cast pointer.
        std::memcpy(&v, &d.indexData[i * 2], 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, &d.indexData[i * 4], 4);
    return v;
}

} // namespace

TEST(GeometryFile, WrittenQuadReadsBackInBothVersions)
{
    for (int version : {5, 6})
    {
        GeometrySource src = quad(version);
        // Version 5 has no 16-bit storage, so there the reader narrows the indices itself, while
        // version 6 already stores them narrow. Both have to end with 6 indices of 2 bytes, 12
        // bytes in total.
        src.indices16 = version == 6;
        GeometryData d;
        std::string error;
        ASSERT_TRUE(read(written(src), d, error)) << error;
        EXPECT_EQ(d.vertexCount, 4u);
        EXPECT_EQ(d.indexCount, 6u);
        EXPECT_TRUE(d.indices16);
        EXPECT_EQ(d.indexData.size(), 12u);
        for (uint32_t i = 0; i < 6; ++i)
            EXPECT_EQ(indexAt(d, i), src.indices[i]);
        for (size_t v = 0; v < 4; ++v)
        {
            for (int c = 0; c < 3; ++c)
            {
                EXPECT_EQ(d.positions[v][c], src.positions[v][c]);
                // Normals are stored as 16-bit integers, whose step of 1/32767 is about 3e-5 and
                // lies within the tolerance.
                EXPECT_NEAR(d.tangents[v].normal[c], src.normals[v][c], 1e-4);
                // z is rebuilt from x and y, so it is coarse where it is near 0.
                EXPECT_NEAR(d.tangents[v].tangent[c], src.tangents[v][c], 1e-2);
            }
            EXPECT_EQ(d.tangents[v].handedness, src.tangents[v][3]);
            EXPECT_EQ(d.statics[v].u0, src.texCoords1[v][0]);
            EXPECT_EQ(d.statics[v].v1, src.texCoords2[v][1]);
            EXPECT_EQ(0, std::memcmp(d.statics[v].jointVec, src.jointIndices[v].data(), 4));
            EXPECT_EQ(0, std::memcmp(d.statics[v].weightVec, src.weights[v].data(), 4));
            EXPECT_EQ(0, std::memcmp(d.statics[v].color, src.colors[v].data(), 4));
        }
        ASSERT_EQ(d.joints.size(), 2u);
        EXPECT_EQ(d.joints[1].x[12], -1.0f);
        ASSERT_EQ(d.morphTargets.size(), 1u);
        EXPECT_EQ(d.morphTargets[0].name, "smile");
        EXPECT_EQ(d.morphTargets[0].diffs[1].vertIndex, 3u);
        EXPECT_EQ(d.morphTargets[0].diffs[1].posDiff[1], -0.5f);
        EXPECT_EQ(d.morphTargets[0].diffs[0].normDiff[0], 0.1f);
        // The source has no tangent deltas, and a missing morph stream reads as zero.
        EXPECT_EQ(d.morphTargets[0].diffs[0].tanDiff[0], 0.0f);
        // The range spans the lowest and highest vertex touched by a morph target, here vertices 2
        // and 3.
        EXPECT_EQ(d.minMorphIndex, 2u);
        EXPECT_EQ(d.maxMorphIndex, 3u);
        // The joint translated by (-1, -2, -3) sits at (1, 2, 3) in the bind pose.
        EXPECT_FLOAT_EQ(d.jointBoxMax[0], 1);
        EXPECT_FLOAT_EQ(d.jointBoxMax[1], 2);
        EXPECT_FLOAT_EQ(d.jointBoxMax[2], 3);
        // The identity joint sits at the origin and holds the minimum at 0.
        EXPECT_EQ(d.jointBoxMin[0], 0);
    }
}

TEST(GeometryFile, DefaultsWithoutOptionalStreams)
{
    // Positions only, no joints: one identity joint, every vertex fully on joint 0, box at zero.
    GeometryData d;
    std::string error;
    auto positions = bytesOf<float>({0, 0, 0, 1, 2, 3});
    ASSERT_TRUE(read(handMade(5, 2, {{0, 12, positions}}, {0, 1, 1}), d, error)) << error;
    ASSERT_EQ(d.joints.size(), 1u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(d.joints[0].x[i], Mat4::identity().x[i]);
    for (const VertexStatic& s : d.statics)
    {
        // The weights have to add up to full influence even with no weight stream, or skinning
        // would shrink the vertex towards the origin.
        EXPECT_EQ(s.weightVec[0], 255);
        EXPECT_EQ(s.weightVec[1], 0);
    }
    EXPECT_EQ(d.jointBoxMax[0], 0.0f);
    EXPECT_EQ(d.minMorphIndex, 0u);
    EXPECT_EQ(d.maxMorphIndex, 0u);
    // The indices were stored with 32 bits, but two vertices fit 16 bits, so they were narrowed.
    EXPECT_FALSE(d.kept32BitIndices);
}

TEST(GeometryFile, StreamDecodingByHand)
{
    // Tangent pairs (3, 2): z positive, handedness +1; (2, 3): z negative, handedness -1.
    // Colour of three bytes gets alpha 255; 16-bit texture coordinates are divided by 65535;
    // stream 3 and ids above 8 are skipped with a warning.
    auto positions = bytesOf<float>({0, 0, 0, 0, 0, 0});
    auto tangent = bytesOf<int16_t>({3, 2, 2, 3});
    auto colour = std::vector<uint8_t>{10, 20, 30, 40, 50, 60};
    auto uv16 = bytesOf<uint16_t>({65535, 0, 32768, 65535});
    // Five bytes for each of two vertices. The reader has to step over exactly element size times
    // vertex count, or the streams behind the unknown ones would be read from the wrong place.
    auto junk = std::vector<uint8_t>(2 * 5, 0xEE);
    std::vector<std::string> warnings;
    GeometryData d;
    std::string error;
    ASSERT_TRUE(read(
        handMade(5, 2, {{0, 12, positions}, {3, 5, junk}, {2, 4, tangent}, {8, 3, colour}, {9, 5, junk}, {7, 4, uv16}},
                 {}),
        d, error, &warnings))
        << error;
    EXPECT_GT(d.tangents[0].tangent[2], 0.0f);
    EXPECT_EQ(d.tangents[0].handedness, 1.0f);
    EXPECT_LT(d.tangents[1].tangent[2], 0.0f);
    EXPECT_EQ(d.tangents[1].handedness, -1.0f);
    EXPECT_FLOAT_EQ(d.tangents[0].tangent[0], 3.0f / 32767.0f);
    EXPECT_EQ(d.statics[1].color[0], 40);
    EXPECT_EQ(d.statics[1].color[3], 255);
    EXPECT_EQ(d.statics[0].u1, 1.0f);
    EXPECT_FLOAT_EQ(d.statics[1].u1, 32768.0f / 65535.0f);
    EXPECT_EQ(warnings, (std::vector<std::string>{"Ignoring unsupported vertex base stream",
                                                  "Ignoring unsupported vertex base stream"}));
    EXPECT_EQ(d.indexCount, 0u);
}

TEST(GeometryFile, IndexWidthFollowsVersionAndVertexCount)
{
    struct Case
    {
        int version;
        uint32_t vertices;
        uint32_t indexSize;
        bool sixteen;
        bool kept32;
    };
    // 32-bit indices are narrowed when the vertex count allows it: 300 vertices do, 70000 do not.
    // Indices stored with 16 bits stay that way even with 70000 vertices, as their values fit by
    // definition.
    const Case cases[] = {
        {5, 300, 4, true, false},   {5, 70000, 4, false, true}, {6, 70000, 2, true, false},
        {6, 70000, 4, false, true}, {6, 300, 4, true, false},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> positions(size_t(c.vertices) * 12, 0);
        GeometryData d;
        std::string error;
        // The third index is chosen to be in range and near the limit: 65537 for 70000 vertices
        // needs more than 16 bits, 65537 % 300 gives 137, and a 2-byte file gets the largest value
        // it can hold.
        std::vector<uint32_t> indices = {0, c.vertices - 1, c.indexSize == 2 ? 65535u : 65537u % c.vertices};
        ASSERT_TRUE(read(handMade(c.version, c.vertices, {{0, 12, positions}}, indices, c.indexSize), d, error))
            << error;
        EXPECT_EQ(d.indices16, c.sixteen) << c.version << " " << c.vertices;
        EXPECT_EQ(d.kept32BitIndices, c.kept32);
        EXPECT_EQ(d.indexData.size(), 3u * (c.sixteen ? 2 : 4));
        // In a 2-byte file the helper cuts 69999 down to 4463, so the expected value is masked in
        // the same way.
        EXPECT_EQ(indexAt(d, 1), (c.vertices - 1) & (c.sixteen ? 0xFFFFu : 0xFFFFFFFFu));
    }
}

TEST(GeometryFile, BadFilesFailWithTheirMessages)
{
    auto positions = bytesOf<float>({0, 0, 0, 1, 1, 1});
    auto good = handMade(5, 2, {{0, 12, positions}}, {0, 1, 1});
    auto withVersion = [&](int32_t v) {
        auto b = good;
        std::memcpy(&b[4], &v, 4);
        return b;
    };
    struct Case
    {
        std::vector<uint8_t> bytes;
        const char* error;
    };
    // The stream cases give an element size that the stream id does not accept. Cutting 5 bytes
    // from the good file removes the 4-byte morph target count and one byte of the last index.
    std::vector<Case> cases = {
        {{'H', '3', 'D'}, "Invalid geometry resource"},
        {{'H', '3', 'D', 'X', 5, 0, 0, 0}, "Invalid geometry resource"},
        {withVersion(4), "Unsupported version of geometry file"},
        {withVersion(7), "Unsupported version of geometry file"},
        {handMade(5, 2, {{0, 8, positions}}, {}), "Invalid position base stream"},
        {handMade(5, 2, {{1, 4, positions}}, {}), "Invalid normal base stream"},
        {handMade(5, 2, {{2, 8, positions}}, {}), "Invalid tangent base stream"},
        {handMade(5, 2, {{4, 3, positions}}, {}), "Invalid joint stream"},
        {handMade(5, 2, {{5, 2, positions}}, {}), "Invalid weight stream"},
        {handMade(5, 2, {{6, 6, positions}}, {}), "Invalid texCoord1 stream"},
        {handMade(5, 2, {{7, 2, positions}}, {}), "Invalid texCoord2 stream"},
        {handMade(5, 2, {{8, 6, positions}}, {}), "Invalid color stream"},
        // Checks of our own: counts against the data and indices against their ranges.
        {handMade(5, 2, {{0, 12, positions}}, {0, 2, 1}), "Vertex index out of range"},
        {handMade(6, 2, {{0, 12, positions}}, {0, 5, 1}, 2), "Vertex index out of range"},
        {handMade(5, 2, {{0, 12, positions}, {4, 4, {0, 0, 0, 0, 1, 0, 0, 0}}}, {}), "Joint index out of range"},
        {handMade(5, 1000000, {}, {}), "Unexpected end of geometry data"},
        {std::vector<uint8_t>(good.begin(), good.end() - 5), "Unexpected end of geometry data"},
    };
    // A joint count that the data cannot hold.
    auto joints = good;
    // Bytes 8 and 9 are the low half of the joint count, which becomes 65535.
    joints[8] = 0xFF;
    joints[9] = 0xFF;
    cases.push_back({joints, "Unexpected end of geometry data"});
    for (size_t i = 0; i < cases.size(); ++i)
    {
        GeometryData d;
        std::string error;
        EXPECT_FALSE(read(cases[i].bytes, d, error)) << i;
        EXPECT_EQ(error, cases[i].error) << i;
        // A failed read must not leave a half-filled model behind, even when the fault came after
        // the vertex count and joints had been read.
        EXPECT_EQ(d.vertexCount, 0u);
        EXPECT_TRUE(d.joints.empty());
    }
    // Every truncation of a full file fails cleanly.
    auto full = written(quad(6));
    // The loop stops one byte short of the whole file, which is valid. The quad ends in morph
    // data, so even the last byte is needed.
    for (size_t cut = 0; cut < full.size(); ++cut)
    {
        GeometryData d;
        std::string error;
        EXPECT_FALSE(read(std::vector<uint8_t>(full.begin(), full.begin() + long(cut)), d, error)) << cut;
    }
}

TEST(GeometryFile, MorphStreamsAreCheckedAndUnknownOnesSkipped)
{
    GeometrySource src = quad(5);
    auto bytes = written(src);
    // The morph target starts after the indices; patch its first stream (position deltas).
    size_t morphStart = bytes.size() - (4 + 256 + 4 + 2 * 4 + 4 + 2 * (8 + 24));
    // Skips the 276 bytes before the first stream header, whose id and element size the lambda
    // overwrites.
    size_t firstStream = morphStart + 4 + 256 + 4 + 8 + 4;
    auto patched = [&](uint32_t id, uint32_t elem) {
        auto b = bytes;
        std::memcpy(&b[firstStream], &id, 4);
        std::memcpy(&b[firstStream + 4], &elem, 4);
        return b;
    };
    GeometryData d;
    std::string error;
    std::vector<std::string> warnings;
    EXPECT_FALSE(read(patched(0, 8), d, error));
    EXPECT_EQ(error, "Invalid position morph stream");
    EXPECT_FALSE(read(patched(1, 8), d, error));
    EXPECT_EQ(error, "Invalid normal morph stream");
    EXPECT_FALSE(read(patched(2, 4), d, error));
    EXPECT_EQ(error, "Invalid tangent morph stream");
    // With the position stream renamed to an unknown id of the same size, its deltas stay zero,
    // while the normal stream behind it is still found.
    ASSERT_TRUE(read(patched(5, 12), d, error, &warnings)) << error;
    EXPECT_EQ(warnings, std::vector<std::string>{"Ignoring unsupported vertex morph stream"});
    EXPECT_EQ(d.morphTargets[0].diffs[0].posDiff[1], 0.0f);
    EXPECT_EQ(d.morphTargets[0].diffs[0].normDiff[0], 0.1f);
    // A morph vertex index beyond the vertices is refused.
    auto outOfRange = bytes;
    // Four vertices make 4 the first index past the end.
    uint32_t bad = 4;
    std::memcpy(&outOfRange[morphStart + 4 + 256 + 4], &bad, 4);
    EXPECT_FALSE(read(outOfRange, d, error));
    EXPECT_EQ(error, "Morph vertex index out of range");
}

TEST(GeometryFile, ManyJointsWarnAndSingularJointsStayOutOfTheBox)
{
    GeometrySource src;
    src.positions = {{0, 0, 0}};
    src.joints.assign(16, Mat4::identity());
    src.joints[3] = Mat4::scale(0, 1, 1); // no inverse
    // If this translation were simply negated, the box would reach to x = 50. The joint is left
    // out of the box but stays in the joint list, so joint indices keep their meaning.
    src.joints[3].x[12] = -50;
    GeometryData d;
    std::string error;
    std::vector<std::string> warnings;
    ASSERT_TRUE(read(written(src), d, error, &warnings));
    EXPECT_EQ(warnings, std::vector<std::string>{"Model has more than 15 joints; this may cause defective behavior"});
    EXPECT_EQ(d.jointBoxMax[0], 0.0f);
    EXPECT_EQ(d.joints.size(), 16u);
}

TEST(GeometryFile, WriterRefusesInconsistentSources)
{
    struct Case
    {
        const char* what;
        void (*change)(GeometrySource&);
    };
    // Every change breaks one rule on a fresh copy of a valid source. The 300-character name does
    // not fit the 256-byte name field, and index 4 and joint 2 are the first values out of range
    // for the quad.
    const Case cases[] = {
        {"version", [](GeometrySource& s) { s.version = 4; }},
        {"short stream", [](GeometrySource& s) { s.normals.pop_back(); }},
        {"index", [](GeometrySource& s) { s.indices.push_back(4); }},
        {"joint", [](GeometrySource& s) { s.jointIndices[0][0] = 2; }},
        {"16-bit in version 5", [](GeometrySource& s) { s.indices16 = true; }},
        {"morph index", [](GeometrySource& s) { s.morphTargets[0].vertices[0] = 9; }},
        {"morph deltas", [](GeometrySource& s) { s.morphTargets[0].normalDeltas.pop_back(); }},
        {"morph name", [](GeometrySource& s) { s.morphTargets[0].name.assign(300, 'x'); }},
    };
    for (const Case& c : cases)
    {
        GeometrySource src = quad(5);
        c.change(src);
        std::vector<uint8_t> out;
        std::string error;
        EXPECT_FALSE(writeGeometryFile(src, out, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(GeometryFile, TangentEncodingKeepsSignsAtTheLimits)
{
    // Components of exactly 1 or -1 leave no room for rounding up. For y = 1 with handedness +1
    // the low bit must be clear, and the even neighbour 32768 would not fit int16_t, so the value
    // has to go down to 32766.
    const float cases[][4] = {{1, 0, 0, 1},   {-1, 0, 0, -1},          {0, 1, 0, 1}, {0, -1, 0, -1}, {0, 0, 1, 1},
                              {0, 0, -1, -1}, {0.7071f, 0.7071f, 0, 1}};
    for (const auto& c : cases)
    {
        int16_t packed[2];
        encodeTangent(c, c[3], packed);
        // The lowest bit of x carries the sign of z, with 0 counting as positive, and the lowest
        // bit of y is set for negative handedness. Giving up that bit costs far less than the
        // tolerance of 1e-3.
        EXPECT_EQ(bool(packed[0] & 1), c[2] >= 0);
        EXPECT_EQ(bool(packed[1] & 1), c[3] < 0);
        EXPECT_NEAR(packed[0] / 32767.0f, c[0], 1e-3);
        EXPECT_NEAR(packed[1] / 32767.0f, c[1], 1e-3);
    }
}
