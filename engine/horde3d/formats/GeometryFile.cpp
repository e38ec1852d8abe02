/*
 * Reads and writes "H3DG" geometry data. The reader walks the bytes front to back (joints, vertex
 * streams, indices, morph targets) and checks counts against the bytes left before sizing arrays
 * from them. Only then does it derive the morph index range and the joint box and check the joint
 * indices. The writer validates its whole source before emitting a byte and lays the blocks out in
 * the same order, so a layout change on one side needs the same change on the other. Normals and
 * tangents travel as int16 values, with the tangent's z sign and handedness packed into low bits.
 */
#include "engine/horde3d/formats/GeometryFile.h"

#include "engine/horde3d/formats/BinaryIO.h"

#include <algorithm>
#include <cmath>

namespace Horde3D
{

namespace
{

const char* const kTruncated = "Unexpected end of geometry data";

// Clamping keeps the result within -32767..32767, so int16ToUnit maps the two ends back to exactly
// -1 and 1. Halves round away from zero: 0.5 gives 16383.5 and is stored as 16384.
int16_t unitToInt16(float v)
{
    float c = std::clamp(v, -1.0f, 1.0f) * 32767.0f;
    return int16_t(std::lround(c));
}

// Whether count elements of elemSize bytes are still in the data.
bool fits(const BinaryReader& r, uint64_t count, uint64_t elemSize)
{
    // Callers pass 32-bit file values, so the 64-bit product cannot wrap. In 32 bits, 0x40000000
    // elements of 4 bytes would come out as 0 and pass.
    return count * elemSize <= r.remaining();
}

} // namespace

float int16ToUnit(int16_t v)
{
    // A stored -32768 comes out slightly below -1, one of the cases the clamp in the tangent
    // decoding has to absorb.
    return float(v) / 32767.0f;
}

bool readGeometryFile(const uint8_t* data, size_t size, GeometryData& out, std::string& error,
                      std::vector<std::string>& warnings)
{
    out = GeometryData();
    // Each failure resets out, so the caller sees no half-read arrays. Warnings gathered before
    // the failure stay in the list, and a successful read leaves error untouched.
    auto fail = [&](const char* message) {
        out = GeometryData();
        error = message;
        return false;
    };

    BinaryReader r(data, size);
    // The size test must come first, so that memcmp has its four bytes to read.
    if (size < 8 || std::memcmp(data, "H3DG", 4) != 0)
        return fail("Invalid geometry resource");
    r.skip(4);
    int32_t version = r.get<int32_t>();
    if (version != 5 && version != 6)
        return fail("Unsupported version of geometry file");

    uint32_t jointCount = r.get<uint32_t>();
    if (r.failed() || !fits(r, jointCount, 64))
        return fail(kTruncated);
    if (jointCount > 15)
        warnings.push_back("Model has more than 15 joints; this may cause defective behavior");
    out.joints.resize(jointCount);
    for (Mat4& m : out.joints)
        r.read(m.x, 64);

    uint32_t streamCount = r.get<uint32_t>();
    uint32_t vertexCount = r.get<uint32_t>();
    // Every real vertex takes at least one byte of stream data; this also bounds the arrays made
    // before the streams are read.
    if (r.failed() || !fits(r, streamCount, 8) || vertexCount > r.remaining())
        return fail(kTruncated);
    out.vertexCount = vertexCount;
    out.positions.assign(vertexCount, {0, 0, 0});
    out.tangents.assign(vertexCount, VertexTangent{});
    out.statics.assign(vertexCount, VertexStatic{});
    // Without a weight stream, each vertex keeps weight 255 (1.0) on its first joint slot and 0 on
    // the others; the zeroed jointVec ties it to joint 0.
    for (VertexStatic& s : out.statics)
        s.weightVec[0] = 255;

    for (uint32_t i = 0; i < streamCount; ++i)
    {
        uint32_t id = r.get<uint32_t>();
        uint32_t elemSize = r.get<uint32_t>();
        if (r.failed())
            return fail(kTruncated);
        // Indexed by stream id: the message for a wrong element size and the two sizes accepted,
        // equal where there is just one. The null message for id 3 makes that id count as unknown.
        struct StreamKind
        {
            const char* error;
            uint32_t size1, size2;
        };
        static const StreamKind kKinds[] = {
            {"Invalid position base stream", 12, 12}, {"Invalid normal base stream", 6, 6},
            {"Invalid tangent base stream", 4, 4},    {nullptr, 0, 0},
            {"Invalid joint stream", 4, 4},           {"Invalid weight stream", 4, 4},
            {"Invalid texCoord1 stream", 4, 8},       {"Invalid texCoord2 stream", 4, 8},
            {"Invalid color stream", 3, 4},
        };
        bool known = id < 9 && kKinds[id].error != nullptr;
        if (known && elemSize != kKinds[id].size1 && elemSize != kKinds[id].size2)
            return fail(kKinds[id].error);
        // One check covers the stream's whole data, whether it is read or skipped, so the
        // per-vertex reads below need none of their own.
        if (!fits(r, vertexCount, elemSize))
            return fail(kTruncated);
        if (!known)
        {
            warnings.push_back("Ignoring unsupported vertex base stream");
            // Skipping by the declared size keeps the reader lined up with the next stream header.
            r.skip(size_t(vertexCount) * elemSize);
            continue;
        }
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            VertexTangent& t = out.tangents[v];
            VertexStatic& s = out.statics[v];
            switch (id)
            {
            case 0:
                r.read(out.positions[v].data(), 12);
                break;
            case 1:
                for (float& n : t.normal)
                    n = int16ToUnit(r.get<int16_t>());
                break;
            case 2:
            {
                // The stream holds x and y; z is rebuilt from the unit length, and the low bits of
                // the raw integers give its sign and the handedness. The pair (1, 0) decodes to x
                // of about 0.00003 and z of about +1, since 1 is odd, with handedness +1, since 0
                // is even.
                int16_t a = r.get<int16_t>();
                int16_t b = r.get<int16_t>();
                float x = int16ToUnit(a), y = int16ToUnit(b);
                // Rounding can push x * x + y * y above 1; without the clamp the square root would
                // then be NaN.
                float z = std::sqrt(std::max(0.0f, 1.0f - x * x - y * y));
                t.tangent[0] = x;
                t.tangent[1] = y;
                t.tangent[2] = (a & 1) ? z : -z;
                t.handedness = (b & 1) ? -1.0f : 1.0f;
                break;
            }
            case 4:
                r.read(s.jointVec, 4);
                break;
            case 5:
                r.read(s.weightVec, 4);
                break;
            case 6:
            case 7:
            {
                float uv[2];
                // Eight bytes are two floats taken as they are. Four bytes are two uint16 values
                // spanning 0 to 1, so 65535 becomes 1.0 and coordinates outside that range cannot
                // be expressed.
                if (elemSize == 8)
                {
                    r.read(uv, 8);
                }
                else
                {
                    uv[0] = float(r.get<uint16_t>()) / 65535.0f;
                    uv[1] = float(r.get<uint16_t>()) / 65535.0f;
                }
                (id == 6 ? s.u0 : s.u1) = uv[0];
                (id == 6 ? s.v0 : s.v1) = uv[1];
                break;
            }
            case 8:
                r.read(s.color, elemSize);
                // Three-byte colors carry no alpha, so the vertex is made opaque.
                if (elemSize == 3)
                    s.color[3] = 255;
                break;
            }
        }
    }

    uint32_t indexCount = r.get<uint32_t>();
    // Version 5 has no size field and holds 32-bit indices. In version 6, a size other than 2 is
    // read as 4 bytes per index.
    uint32_t indexSize = version == 6 ? r.get<uint32_t>() : 4;
    if (r.failed() || !fits(r, indexCount, indexSize == 2 ? 2 : 4))
        return fail(kTruncated);
    out.indexCount = indexCount;
    if (indexSize == 2)
    {
        out.indices16 = true;
        out.indexData.resize(size_t(indexCount) * 2);
        r.read(out.indexData.data(), out.indexData.size());
        // The indices were copied in one block, so the range check runs over the copy; memcpy
        // avoids reading a uint16_t through a byte pointer.
        for (uint32_t i = 0; i < indexCount; ++i)
        {
            uint16_t index;
            std::memcpy(&index, &out.indexData[size_t(i) * 2], 2);
            if (index >= vertexCount)
                return fail("Vertex index out of range");
        }
    }
    else
    {
        // Below 65536 vertices each valid index fits 16 bits, so the list is narrowed while it is
        // read. With exactly 65536 vertices it stays 32-bit here, although the 16-bit branch above
        // accepts that many.
        out.indices16 = vertexCount < 65536;
        out.kept32BitIndices = !out.indices16 && indexCount > 0;
        out.indexData.resize(size_t(indexCount) * (out.indices16 ? 2 : 4));
        for (uint32_t i = 0; i < indexCount; ++i)
        {
            uint32_t index = r.get<uint32_t>();
            if (index >= vertexCount)
                return fail("Vertex index out of range");
            if (out.indices16)
            {
                auto low = uint16_t(index);
                std::memcpy(&out.indexData[size_t(i) * 2], &low, 2);
            }
            else
            {
                std::memcpy(&out.indexData[size_t(i) * 4], &index, 4);
            }
        }
    }

    uint32_t morphCount = r.get<uint32_t>();
    // A morph target takes at least 264 bytes: a 256-byte name, its vertex count and its stream
    // count.
    if (r.failed() || !fits(r, morphCount, 256 + 8))
        return fail(kTruncated);
    out.morphTargets.resize(morphCount);
    for (MorphTarget& target : out.morphTargets)
    {
        target.name = r.name256();
        uint32_t count = r.get<uint32_t>();
        if (r.failed() || !fits(r, count, 4))
            return fail(kTruncated);
        // The differences start at zero, so a target that lacks one of the three streams changes
        // nothing in that respect.
        target.diffs.assign(count, MorphVertex{});
        for (MorphVertex& mv : target.diffs)
        {
            mv.vertIndex = r.get<uint32_t>();
            if (mv.vertIndex >= vertexCount)
                return fail("Morph vertex index out of range");
        }
        uint32_t streams = r.get<uint32_t>();
        if (r.failed() || !fits(r, streams, 8))
            return fail(kTruncated);
        for (uint32_t s = 0; s < streams; ++s)
        {
            uint32_t id = r.get<uint32_t>();
            uint32_t elemSize = r.get<uint32_t>();
            if (r.failed())
                return fail(kTruncated);
            static const char* const kMorphErrors[] = {"Invalid position morph stream", "Invalid normal morph stream",
                                                       "Invalid tangent morph stream"};
            // Testing the id first also keeps the message lookup within its three entries.
            if (id <= 2 && elemSize != 12)
                return fail(kMorphErrors[id]);
            if (!fits(r, count, elemSize))
                return fail(kTruncated);
            if (id > 2)
            {
                warnings.push_back("Ignoring unsupported vertex morph stream");
                r.skip(size_t(count) * elemSize);
                continue;
            }
            for (MorphVertex& mv : target.diffs)
                r.read(id == 0 ? mv.posDiff : id == 1 ? mv.normDiff : mv.tanDiff, 12);
        }
    }
    if (r.failed())
        return fail(kTruncated);

    // The starting values are crossed on purpose: with 100 vertices and no morph vertices, 100 > 0
    // holds below and both ends become 0. One morph vertex is enough to uncross them.
    uint32_t minIndex = vertexCount, maxIndex = 0;
    for (const MorphTarget& target : out.morphTargets)
        for (const MorphVertex& mv : target.diffs)
        {
            minIndex = std::min(minIndex, mv.vertIndex);
            maxIndex = std::max(maxIndex, mv.vertIndex);
        }
    if (minIndex > maxIndex)
        minIndex = maxIndex = 0;
    out.minMorphIndex = minIndex;
    out.maxMorphIndex = maxIndex;

    // The joints hold inverse bind matrices, so each is inverted to get the joint's position from
    // elements 12 to 14. The box starts at zero on each axis and therefore contains the origin; a
    // joint whose inversion fails does not extend it.
    for (const Mat4& joint : out.joints)
    {
        Mat4 bindPose;
        if (!joint.inverse(bindPose))
            continue;
        for (int a = 0; a < 3; ++a)
        {
            out.jointBoxMin[a] = std::min(out.jointBoxMin[a], bindPose.x[12 + a]);
            out.jointBoxMax[a] = std::max(out.jointBoxMax[a], bindPose.x[12 + a]);
        }
    }
    // This has to precede the joint index check: a model without joints has jointVec entries of 0,
    // which need one joint to refer to.
    if (out.joints.empty())
        out.joints.push_back(Mat4::identity());

    for (const VertexStatic& s : out.statics)
        for (uint8_t j : s.jointVec)
            if (j >= out.joints.size())
                return fail("Joint index out of range");
    return true;
}

void encodeTangent(const float tangent[3], float handedness, int16_t out[2])
{
    int a = unitToInt16(tangent[0]);
    int b = unitToInt16(tangent[1]);
    // Move a to the neighbour of the right parity, towards zero so it stays in range.
    bool wantOdd = tangent[2] >= 0.0f;
    // The decoder takes an odd first value as positive z. For the tangent (0, 0, 1), a starts at
    // 0, is even and becomes 1. For x = -1 with negative z, -32767 becomes -32766. The price is an
    // error of one step in x or y.
    if (bool(a & 1) != wantOdd)
        a += a > 0 ? -1 : 1;
    bool wantOddB = handedness < 0.0f;
    if (bool(b & 1) != wantOddB)
        b += b > 0 ? -1 : 1;
    out[0] = int16_t(a);
    out[1] = int16_t(b);
}

// The caller must pass an empty error string: text already in it skips the detailed checks and
// makes the call return false. out is cleared in either case.
bool writeGeometryFile(const GeometrySource& src, std::vector<uint8_t>& out, std::string& error)
{
    out.clear();
    const size_t v = src.positions.size();
    auto perVertex = [&](size_t n) { return n == 0 || n == v; };
    if (src.version != 5 && src.version != 6)
        error = "Geometry version must be 5 or 6";
    else if (v > 0xFFFFFFFFu)
        error = "Too many vertices";
    else if (!perVertex(src.normals.size()) || !perVertex(src.tangents.size()) || !perVertex(src.jointIndices.size()) ||
             !perVertex(src.weights.size()) || !perVertex(src.texCoords1.size()) || !perVertex(src.texCoords2.size()) ||
             !perVertex(src.colors.size()))
        error = "Every vertex stream needs one entry per position";
    else if (src.indices16 && (src.version != 6 || v > 65536))
        error = "16-bit indices need version 6 and at most 65536 vertices";
    if (error.empty())
    {
        // These loops run on after a mismatch, so with several faults in the source the message of
        // the last one found is returned.
        for (uint32_t index : src.indices)
            if (index >= v)
                error = "Vertex index out of range";
        // A source without joints may still use joint index 0, because the reader supplies an
        // identity joint for it.
        size_t jointLimit = std::max<size_t>(src.joints.size(), 1);
        for (const auto& jv : src.jointIndices)
            for (uint8_t j : jv)
                if (j >= jointLimit)
                    error = "Joint index out of range";
        for (const GeometrySource::Morph& m : src.morphTargets)
        {
            size_t c = m.vertices.size();
            if (m.name.size() > 255)
                error = "Morph target name longer than 255 characters";
            if ((!m.positionDeltas.empty() && m.positionDeltas.size() != c) ||
                (!m.normalDeltas.empty() && m.normalDeltas.size() != c) ||
                (!m.tangentDeltas.empty() && m.tangentDeltas.size() != c))
                error = "Every morph stream needs one entry per morph vertex";
            for (uint32_t index : m.vertices)
                if (index >= v)
                    error = "Morph vertex index out of range";
        }
    }
    if (!error.empty())
        return false;

    BinaryWriter w(out);
    w.write("H3DG", 4);
    w.put<int32_t>(src.version);
    w.put<uint32_t>(uint32_t(src.joints.size()));
    for (const Mat4& m : src.joints)
        w.write(m.x, 64);

    // Positions are written even when there are none, hence the 1. The arrays counted here must be
    // the ones written below, or the reader would take stream data for the index count.
    uint32_t streamCount = 1;
    for (size_t n : {src.normals.size(), src.tangents.size(), src.jointIndices.size(), src.weights.size(),
                     src.texCoords1.size(), src.texCoords2.size(), src.colors.size()})
        streamCount += n > 0 ? 1 : 0;
    w.put<uint32_t>(streamCount);
    w.put<uint32_t>(uint32_t(v));

    auto stream = [&](uint32_t id, uint32_t elemSize) {
        w.put<uint32_t>(id);
        w.put<uint32_t>(elemSize);
    };
    stream(0, 12);
    for (const auto& p : src.positions)
        w.write(p.data(), 12);
    if (!src.normals.empty())
    {
        stream(1, 6);
        for (const auto& n : src.normals)
            for (float c : n)
                w.put<int16_t>(unitToInt16(c));
    }
    if (!src.tangents.empty())
    {
        stream(2, 4);
        for (const auto& t : src.tangents)
        {
            // t[3] is the handedness; z itself is not written, just its sign through the parity of
            // the first value.
            int16_t packed[2];
            encodeTangent(t.data(), t[3], packed);
            w.write(packed, 4);
        }
    }
    auto bytes4 = [&](uint32_t id, const std::vector<std::array<uint8_t, 4>>& values) {
        if (values.empty())
            return;
        stream(id, 4);
        for (const auto& b : values)
            w.write(b.data(), 4);
    };
    bytes4(4, src.jointIndices);
    bytes4(5, src.weights);
    auto uvs = [&](uint32_t id, const std::vector<std::array<float, 2>>& values) {
        if (values.empty())
            return;
        stream(id, 8);
        for (const auto& uv : values)
            w.write(uv.data(), 8);
    };
    uvs(6, src.texCoords1);
    uvs(7, src.texCoords2);
    bytes4(8, src.colors);

    w.put<uint32_t>(uint32_t(src.indices.size()));
    // The size field exists from version 6 on, matching the reader, which assumes 4 bytes for
    // version 5.
    if (src.version == 6)
        w.put<uint32_t>(src.indices16 ? 2 : 4);
    for (uint32_t index : src.indices)
    {
        // The narrowing loses nothing: 16-bit output was limited to 65536 vertices, and each index
        // was checked to be below the vertex count.
        if (src.indices16)
            w.put<uint16_t>(uint16_t(index));
        else
            w.put<uint32_t>(index);
    }

    w.put<uint32_t>(uint32_t(src.morphTargets.size()));
    for (const GeometrySource::Morph& m : src.morphTargets)
    {
        w.name256(m.name);
        w.put<uint32_t>(uint32_t(m.vertices.size()));
        for (uint32_t index : m.vertices)
            w.put<uint32_t>(index);
        // The position in this array is the stream id the reader expects: 0 position, 1 normal, 2
        // tangent. Empty arrays are neither counted nor written.
        const std::vector<std::array<float, 3>>* deltas[3] = {&m.positionDeltas, &m.normalDeltas, &m.tangentDeltas};
        uint32_t streams = 0;
        for (auto* d : deltas)
            streams += d->empty() ? 0 : 1;
        w.put<uint32_t>(streams);
        for (uint32_t id = 0; id < 3; ++id)
        {
            if (deltas[id]->empty())
                continue;
            stream(id, 12);
            for (const auto& d : *deltas[id])
                w.write(d.data(), 12);
        }
    }
    return true;
}

} // namespace Horde3D
