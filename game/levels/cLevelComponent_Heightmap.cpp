/*
 * Turns a track's height profile, theme name and ground ids into scenery, ground and collision,
 * and reads and writes those three as chunks. load fills the data, build makes the background and
 * the ground from it, and unload removes what was built, with the data too if asked. The build
 * mode decides between two routes: collision strip, road and voxel ground, or flat strips that
 * start as empty nodes and receive their geometry in a second pass. Road and collision share one
 * smoothed height, while flat strips take the raw samples.
 */
#include "game/levels/cLevelComponent_Heightmap.h"

#include "engine/core/cConfigChunkReader.h"
#include "engine/core/cConfigChunkWriter.h"
#include "engine/core/cLogger.h"
#include "engine/physics/BulletRigidBody.h"
#include "engine/physics/BulletShape.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "engine/root/cGameEngine.h"
#include "engine/root/cGameWorld.h"
#include "game/levels/LevelData.h"
#include "game/levels/cLevelLibrary.h"
#include "game/levels/cThemeTable.h"
#include "game/voxel/VoxelMesh.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

Tesk::sClassInfo* cLevelComponent_Heightmap::sClass = nullptr;

namespace
{

const uint32_t kTagTheme = Tesk::makeChunkTag("THME");
const uint32_t kTagHeightmap = Tesk::makeChunkTag("HMAP");
const uint32_t kTagGroundIds = Tesk::makeChunkTag("GDID");
// Samples of one flat strip and unit steps of one road chunk.
const uint32_t kChunkLength = 64;

// The format must hold exactly one integer conversion. A result longer than 63 characters is cut
// off, since snprintf keeps room for the terminating zero.
std::string numbered(const char* format, uint32_t i)
{
    char name[64];
    std::snprintf(name, sizeof(name), format, int(i));
    return name;
}

Tesk::cRenderResourceMaterial loadedMaterial(const char* name)
{
    // The resource is looked up by name, so the file is read only when the material is not loaded
    // yet.
    Tesk::cRenderResourceMaterial material(name, 0);
    if (!material.isLoaded())
        material.loadFromFile();
    return material;
}

// The geometry of empty model nodes that get their own geometry later.
Tesk::cRenderResourceGeometry emptyGeometry()
{
    Tesk::cRenderResourceGeometry geometry("empty", 0);
    if (!geometry.isLoaded())
        geometry.loadDefault();
    return geometry;
}

// A generated geometry of that name with the arrays, replacing earlier content.
Tesk::cRenderResourceGeometry builtGeometry(const std::string& name, int vertexCount,
                                            const std::vector<float>& positions, const std::vector<uint32_t>& indices,
                                            const int16_t* normals, const std::vector<float>& texCoords)
{
    // Geometries are found by name and a rebuild uses the same names again, so earlier content has
    // to be unloaded before new arrays go in. Positions hold three floats per vertex and texCoords
    // two; normals may be null, as they are for the flat strips.
    Tesk::cRenderResourceGeometry geometry(name.c_str(), 0);
    if (geometry.isLoaded())
        geometry.unload();
    geometry.build(vertexCount, int(indices.size()), positions.data(), indices.data(), normals, texCoords.data(),
                   nullptr);
    return geometry;
}

void placeAt(Tesk::cRenderNode& node, float x, float y, float z)
{
    // The seven constants are the identity rotation as a quaternion (0, 0, 0, 1) and a scale of 1
    // on the three axes.
    node.setTransform(x, y, z, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
}

} // namespace

// These members are defined here rather than in the header because the unique_ptr members need the
// complete node and face list types to destroy them, and the header only declares those types.
sGroundSegment::sGroundSegment() = default;
sGroundSegment::sGroundSegment(sGroundSegment&&) noexcept = default;
sGroundSegment& sGroundSegment::operator=(sGroundSegment&&) noexcept = default;
sGroundSegment::~sGroundSegment() = default;

void cLevelComponent_Heightmap::registerClass()
{
    // A repeated call keeps the class info of the first one.
    if (sClass == nullptr)
        sClass = Tesk::registerClass("cLevelComponent_Heightmap", "cLevelComponent", &newInstance);
}

cLevelComponent_Heightmap::cLevelComponent_Heightmap()
{
    // With an empty theme table the name stays empty, and findTheme then decides at build time
    // what that means.
    if (const sTheme* first = cThemeTable::get().getFirstTheme())
        mThemeName = first->name;
}

cLevelComponent_Heightmap::~cLevelComponent_Heightmap()
{
    // A virtual call inside a destructor runs this class's own unload, so built objects and data
    // both go here.
    unload(true);
}

// Chunks may come in different orders and unknown tags are passed over. A failed chunk makes the
// result false but does not stop the loop, so the later chunks are still read. The read call
// stands left of "&& ok" for that reason: the other way round, one failure would skip the reading
// of the chunks after it.
bool cLevelComponent_Heightmap::load(Tesk::cConfigChunkReader& reader)
{
    bool ok = true;
    uint32_t tag = 0, size = 0;
    while (reader.chunkBegin(tag, size))
    {
        if (tag == kTagGroundIds)
            ok = readGroundIds(reader) && ok;
        else if (tag == kTagHeightmap)
            ok = readHeightmap(reader) && ok;
        else if (tag == kTagTheme)
            setTheme(reader.readString(""));
        reader.chunkEnd();
    }
    return ok;
}

// Expects the count, spacing, minimum and maximum, then one 16-bit value per sample. The member is
// replaced only at the very end, so a refused chunk leaves an earlier profile as it was.
bool cLevelComponent_Heightmap::readHeightmap(Tesk::cConfigChunkReader& reader)
{
    const uint32_t count = reader.readU32(0);
    const float spacing = reader.readFloat(0.0f);
    const float min = reader.readFloat(0.0f);
    const float max = reader.readFloat(0.0f);
    // In 64 bits: twice a count near 2^32 must not wrap round to a small size.
    const uint64_t bytes = uint64_t(count) * 2u;
    // The negated comparison also refuses NaN, which a plain "spacing <= 0" would let through;
    // infinity needs the separate test.
    if (count == 0 || !(spacing > 0.0f) || !std::isfinite(spacing))
    {
        Tesk::logMessage(Tesk::kLogError, "HMAP: %u samples at spacing %g refused", count, double(spacing));
        return false;
    }
    // A negative remainder is raised to 0 first, as the cast to unsigned would otherwise turn it
    // into a huge number that passes.
    if (bytes > uint64_t(std::max(reader.getRemaining(), 0)))
    {
        Tesk::logMessage(Tesk::kLogError, "HMAP: %u samples, %d bytes left", count, reader.getRemaining());
        return false;
    }
    // Written as negations so that NaN heights are refused too. The length limit is inclusive:
    // 131072 samples at spacing 0.5 give 65536 steps and pass, one more sample rounds up to 65537
    // and fails.
    if (!(std::fabs(min) <= kMaxHeight) || !(std::fabs(max) <= kMaxHeight) ||
        std::ceil(double(spacing) * double(count)) > double(kMaxSteps))
    {
        Tesk::logMessage(Tesk::kLogError, "HMAP: %u samples at spacing %g between %g and %g refused", count,
                         double(spacing), double(min), double(max));
        return false;
    }
    const uint8_t* data = reader.readData(uint32_t(bytes));
    if (data == nullptr)
        return false;
    std::vector<float> samples(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        // Low byte first, whatever the byte order of the machine. The value 0 maps to min and
        // 65535 to max; bytes FF 7F are 32767, which between 0 and 10 gives about 4.9999.
        const uint32_t v = uint32_t(data[2 * i]) | uint32_t(data[2 * i + 1]) << 8;
        samples[i] = min + (max - min) * (float(v) / 65535.0f);
    }
    mHeightfield = std::make_unique<cHeightfield>(samples.data(), count, spacing);
    return true;
}

// One byte per id after the count. A count of 0 is valid and empties the list, while a count
// larger than the remaining bytes is refused and keeps the old ids.
bool cLevelComponent_Heightmap::readGroundIds(Tesk::cConfigChunkReader& reader)
{
    const uint32_t count = reader.readU32(0);
    if (count == 0)
    {
        mGroundIds.clear();
        return true;
    }
    if (uint64_t(count) > uint64_t(std::max(reader.getRemaining(), 0)))
    {
        Tesk::logMessage(Tesk::kLogError, "GDID: %u ground ids, %d bytes left", count, reader.getRemaining());
        return false;
    }
    const uint8_t* data = reader.readData(count);
    if (data == nullptr)
        return false;
    mGroundIds.assign(data, data + count);
    return true;
}

// Writes the layout load reads. The height chunk is left out when there is no profile, but the id
// chunk is written even when empty, so that loading it clears the list.
void cLevelComponent_Heightmap::save(Tesk::cConfigChunkWriter& writer)
{
    writer.chunkBegin(kTagTheme);
    writer.writeString(mThemeName.c_str());
    writer.chunkEnd();

    if (mHeightfield)
    {
        float min = 0.0f, max = 0.0f;
        mHeightfield->getRange(min, max);
        // A flat track has max equal to min, and the scaling below would divide by zero. Widening
        // the range to at least 1 prevents that, and since the widened max is what gets stored,
        // the heights still decode correctly.
        if (max < min + 1.0f)
            max = min + 1.0f;
        const uint32_t count = mHeightfield->getCount();
        std::vector<uint8_t> values(size_t(count) * 2);
        for (uint32_t i = 0; i < count; ++i)
        {
            // Adding 0.5 before the truncation rounds to the nearest step. With a range of 0 to
            // 10, height 5 becomes 32767.5 + 0.5 = 32768 and reads back as about 5.0001. The clamp
            // keeps rounding at the ends inside 16 bits.
            const float scaled = (mHeightfield->getSamples()[i] - min) / (max - min) * 65535.0f + 0.5f;
            const uint32_t v = uint32_t(std::clamp(std::trunc(scaled), 0.0f, 65535.0f));
            values[2 * i] = uint8_t(v);
            values[2 * i + 1] = uint8_t(v >> 8);
        }
        writer.chunkBegin(kTagHeightmap);
        writer.writeU32(count);
        writer.writeFloat(mHeightfield->getSpacing());
        writer.writeFloat(min);
        writer.writeFloat(max);
        writer.writeData(values.data(), uint32_t(values.size()));
        writer.chunkEnd();
    }

    writer.chunkBegin(kTagGroundIds);
    writer.writeU32(uint32_t(mGroundIds.size()));
    if (!mGroundIds.empty())
    {
        std::vector<uint8_t> ids(mGroundIds.size());
        for (size_t i = 0; i < ids.size(); ++i)
            ids[i] = uint8_t(mGroundIds[i] & 0xFF);
        writer.writeData(ids.data(), uint32_t(ids.size()));
    }
    writer.chunkEnd();
}

// A null name counts as empty. An unknown name is replaced by the first theme's name, so
// mThemeName then names a theme that exists; only with an empty table does the requested name
// stay, and the level's environment is not touched.
void cLevelComponent_Heightmap::setTheme(const char* name)
{
    mThemeName = name != nullptr ? name : "";
    const cThemeTable& table = cThemeTable::get();
    const sTheme* theme = table.findTheme(mThemeName.c_str());
    if (theme == nullptr)
    {
        theme = table.getFirstTheme();
        if (theme == nullptr)
            return;
        mThemeName = theme->name;
    }
    // The component may have no level yet, in which case only the name is recorded.
    if (cLevel* level = getLevel())
        level->setEnvironmentName(theme->environment.c_str());
}

const sTheme* cLevelComponent_Heightmap::findTheme() const
{
    return cThemeTable::get().findTheme(mThemeName.c_str());
}

Tesk::cRenderWorld* cLevelComponent_Heightmap::getRenderWorld() const
{
    Tesk::cGameWorld* world = getLevel() != nullptr ? getLevel()->getWorld() : nullptr;
    return world != nullptr ? world->getRenderWorld() : nullptr;
}

// The order matters for flat mode: buildMeshes creates the strip nodes, and only then can
// buildFlatGround fill them. In the two voxel modes the loop has no effect, because
// buildFlatGround returns at once.
void cLevelComponent_Heightmap::build()
{
    mBuilt = true;
    buildBackground();
    buildMeshes();
    for (uint32_t i = 0; i < mSegments.size(); ++i)
        buildFlatGround(i);
}

void cLevelComponent_Heightmap::setBuildMode(int32_t mode)
{
    if (mode == mBuildMode)
        return;
    mBuildMode = mode;
    // Before the first build the mode is only recorded: the race sets it right before building,
    // and the ground would otherwise be built twice.
    if (!mBuilt)
        return;
    // Only the ground is made again; the background does not depend on the mode and stays.
    buildMeshes();
    for (uint32_t i = 0; i < mSegments.size(); ++i)
        buildFlatGround(i);
}

void cLevelComponent_Heightmap::clearGround()
{
    mSegments.clear();
    mRoadMeshes.clear();
}

// With dropData false the profile, theme name and ground ids survive, so build can run again from
// the same data. mBuilt is reset so that a mode set afterwards is again only recorded.
void cLevelComponent_Heightmap::unload(bool dropData)
{
    mBuilt = false;
    clearGround();
    // buildBackground only appends tiles, so this is where old ones are removed.
    mBackground.clear();
    mCollisionBody.reset();
    mCollisionShape.reset();
    if (dropData)
    {
        mHeightfield.reset();
        mThemeName.clear();
        mGroundIds.clear();
    }
}

// Takes 11 profile heights from half a unit before the distance to half a unit after it. The
// weight is the square of a triangle: 0 at both ends, 0.04 one step in, 1 in the middle, 3.4 in
// total. Near 0 the samples reach to negative distances, so getHeight is asked for those as well.
// Without a profile the result is 0.
float cLevelComponent_Heightmap::getSmoothedHeight(float distance) const
{
    if (!mHeightfield)
        return 0.0f;
    float sum = 0.0f, weights = 0.0f;
    for (int k = 0; k <= 10; ++k)
    {
        const float a = 1.0f - 2.0f * std::fabs(0.1f * float(k) - 0.5f);
        const float w = a * a;
        sum += w * mHeightfield->getHeight(distance - 0.5f + 0.1f * float(k));
        weights += w;
    }
    // Rounds to the nearest quarter: a mean of 3.3 gives floor(13.2 + 0.5) / 4 = 3.25.
    return std::floor(4.0f * sum / weights + 0.5f) / 4.0f;
}

void cLevelComponent_Heightmap::buildMeshes()
{
    clearGround();
    Tesk::cRenderWorld* renderWorld = getRenderWorld();
    if (!mHeightfield || renderWorld == nullptr)
        return; // a level without profile has nothing to build from
    if (mBuildMode == kBuildAll || mBuildMode == kBuildRace)
    {
        buildCollision();
        // The voxel ground is made only if the road was. A theme without a road image therefore
        // gets neither, though the collision strip is already in place.
        if (buildRoad())
            buildVoxelGround();
        return;
    }
    Tesk::cRenderResourceMaterial material = loadedMaterial("ground.material");
    Tesk::cRenderResourceGeometry empty = emptyGeometry();
    const uint32_t count = mHeightfield->getCount();
    // Cuts the samples into strips of 64, the last one shorter: 130 samples give strips of 64, 64
    // and 2.
    for (uint32_t a = 0; kChunkLength * a < count; ++a)
    {
        const uint32_t length = std::min(count - kChunkLength * a, kChunkLength);
        sGroundSegment segment;
        segment.start = mHeightfield->getSpacing() * float(kChunkLength * a);
        segment.node = std::make_unique<Tesk::cRenderNodeModel>(renderWorld, empty);
        // The mesh range has to match what buildFlatGround fills in later: two triangles per step,
        // and length + 1 rows of two vertices, so a full strip has 384 indices and vertices 0 to
        // 129.
        segment.node->addMesh(numbered("ground_mesh_%d", a).c_str(), material.getHandle(), 0, 0, int(6 * length), 0,
                              int(2 * length + 1));
        placeAt(*segment.node, 0.0f, 0.0f, 0.0f);
        mSegments.push_back(std::move(segment));
    }
}

// Replaces the empty geometry of one strip node. An index out of range, another mode or a missing
// profile or node is simply ignored.
void cLevelComponent_Heightmap::buildFlatGround(uint32_t a)
{
    if (mBuildMode != kBuildFlat || a >= mSegments.size() || !mHeightfield || !mSegments[a].node)
        return;
    const uint32_t count = mHeightfield->getCount();
    const uint32_t first = kChunkLength * a;
    const uint32_t length = std::min(count - first, kChunkLength);
    std::vector<float> positions, texCoords;
    std::vector<uint32_t> indices;
    for (uint32_t i = 0; i <= length; ++i)
    {
        // There is one row more than steps, so a strip ends on the first sample of the next and
        // leaves no gap. Past the last sample its height is repeated: with 130 samples, strip 2
        // has rows 128, 129 and 130, and row 130 takes the height of sample 129.
        const float h = mHeightfield->getSamples()[std::min(first + i, count - 1)];
        const float z = mHeightfield->getSpacing() * float(first + i);
        positions.insert(positions.end(), {2.0f, h, z, -2.0f, h, z});
        texCoords.insert(texCoords.end(), {0.0f, 0.08f * float(i), 1.0f, 0.08f * float(i)});
    }
    for (uint32_t i = 0; i < length; ++i)
    {
        const uint32_t v = 2 * i;
        // Vertex v lies at x = 2 and v + 1 at x = -2, with the next row at v + 2 and v + 3. This
        // order winds both triangles counter-clockwise seen from above.
        indices.insert(indices.end(), {v + 2, v, v + 1, v + 2, v + 1, v + 3});
    }
    Tesk::cRenderResourceGeometry geometry = builtGeometry(
        numbered("heightmap_ground_%d", a), int(positions.size() / 3), positions, indices, nullptr, texCoords);
    mSegments[a].node->setGeometry(geometry);
}

// Builds a strip of triangles with one row per whole unit, 3 to either side of the centre and so
// one unit wider than the road. Fewer than two steps cannot form a quad, and then no collision
// exists. The old body and shape are gone even when the method returns early.
void cLevelComponent_Heightmap::buildCollision()
{
    mCollisionBody.reset();
    mCollisionShape.reset();
    Tesk::cGameWorld* world = getLevel() != nullptr ? getLevel()->getWorld() : nullptr;
    Tesk::PhysicsWorld* physics = world != nullptr ? world->getPhysicsWorld() : nullptr;
    const uint32_t n = mHeightfield ? mHeightfield->getStepCount() : 0;
    if (physics == nullptr || n < 2)
        return;
    btAlignedObjectArray<btVector3> vertices;
    vertices.reserve(int(2 * n));
    for (uint32_t d = 0; d < n; ++d)
    {
        // The road uses this same function for the far edge of its steps, so from distance 1 on
        // the visible surface and the collision surface have equal heights.
        const float h = getSmoothedHeight(float(d));
        vertices.push_back(btVector3(3.0f, h, float(d)));
        vertices.push_back(btVector3(-3.0f, h, float(d)));
    }
    std::vector<int32_t> indices;
    indices.reserve(size_t(n - 1) * 6);
    for (uint32_t d = 0; d + 1 < n; ++d)
    {
        const int32_t v = int32_t(2 * d);
        indices.insert(indices.end(), {v + 2, v, v + 1, v + 2, v + 1, v + 3});
    }
    mCollisionShape = std::make_unique<Tesk::BulletShapeStaticConcave>();
    mCollisionShape->create(btTransform::getIdentity(), nullptr, 0.0f);
    if (!mCollisionShape->setMesh(&vertices[0], vertices.size(), indices.data(), int(indices.size())))
    {
        // No body is made for a shape that got no mesh.
        mCollisionShape.reset();
        return;
    }
    mCollisionBody.reset(
        physics->createRigidBody(mCollisionShape.get(), btTransform::getIdentity(), Tesk::eCollisionGroup::Static, 15));
}

// Makes one node per 64 unit steps, with three quads per step: side wall, top and bevelled edge.
// Returns false when theme, road image, render world or profile is missing, which also keeps
// buildMeshes from making the voxel ground. An image path that is refused only leaves the
// material's texture alone; the road is still built.
bool cLevelComponent_Heightmap::buildRoad()
{
    const sTheme* theme = findTheme();
    Tesk::cRenderResourceMaterial material = loadedMaterial("road.material");
    if (theme != nullptr && !theme->roadImage.empty() && isDataRelativePath(theme->path + theme->roadImage, "Road"))
    {
        Tesk::cRenderResourceTexture texture((theme->path + theme->roadImage).c_str(), 0);
        material.setSamplerTexture(0, texture.getHandle());
    }
    Tesk::cRenderResourceGeometry empty = emptyGeometry();
    mRoadMeshes.clear();
    Tesk::cRenderWorld* renderWorld = getRenderWorld();
    if (theme == nullptr || theme->roadImage.empty() || renderWorld == nullptr || !mHeightfield)
        return false;

    const uint32_t n = mHeightfield->getStepCount();
    // B is the height at the near edge of the current step, U the texture position along the road
    // and z the distance. They run on across chunks, so neighbouring chunks meet at the same
    // height.
    float B = mHeightfield->getHeight(0.0f);
    float U = 0.0f;
    float z = 0.0f;
    for (uint32_t c = 0; kChunkLength * c < n; ++c)
    {
        const uint32_t length = std::min(n - kChunkLength * c, kChunkLength);
        auto node = std::make_unique<Tesk::cRenderNodeModel>(renderWorld, empty);
        // Three quads per step make 18 indices and 12 vertices, so the last vertex is 12 * length
        // - 1.
        node->addMesh(numbered("road_mesh_%d", c).c_str(), material.getHandle(), 0, 0, int(18 * length), 0,
                      int(12 * length - 1));
        placeAt(*node, 0.0f, 0.0f, 0.0f);
        // Drops the whole part, which a repeating texture does not show, so that the coordinate
        // stays small on long tracks: 8.3 goes on as 0.3.
        U -= std::floor(U);

        std::vector<float> positions, texCoords;
        std::vector<int16_t> normals;
        std::vector<uint32_t> indices;
        positions.reserve(size_t(length) * 36);
        texCoords.reserve(size_t(length) * 24);
        normals.reserve(size_t(length) * 36);
        indices.reserve(size_t(length) * 18);
        for (uint32_t step = 0; step < length; ++step)
        {
            const float m = getSmoothedHeight(z + 1.0f);
            // A becomes the lowest of 11 raw heights over the step, and C the drop of the side
            // wall, which puts both lower corners at least 2 units below A. With B = 5, m = 4.75
            // and A = 4.5, C is 2.5 and the corners lie at 2.5 and 2.25.
            float A = mHeightfield->getHeight(z);
            for (int k = 1; k <= 10; ++k)
                A = std::min(A, mHeightfield->getHeight(z + 0.1f * float(k)));
            const float C = std::max(std::fabs(A - B), std::fabs(A - m)) + 2.0f;
            // The top falls by e over one unit, so its length is sqrt(e * e + 1) and its normal is
            // (0, 1, e) divided by that length. With e = 0.75 the length is 1.25, U grows by
            // 0.15625 and the stored normal is (0, 26213, 19660).
            const float e = B - m;
            const float slope = std::sqrt(e * e + 1.0f);
            const float U2 = U + slope / 8.0f;
            const int16_t side[3] = {-32768, 0, 0};
            const int16_t top[3] = {0, int16_t(32767.0f / slope), int16_t(32767.0f * e / slope)};
            // The bevel drops 0.25 over 0.25 sideways, so its normal is (-1, 1, e), whose length
            // is sqrt(e * e + 2).
            const float bevelLength = std::sqrt(e * e + 2.0f);
            const int16_t bevel[3] = {int16_t(-32767.0f / bevelLength), int16_t(32767.0f / bevelLength),
                                      int16_t(32767.0f * e / bevelLength)};
            struct sVertex
            {
                float x, y, z, u, v;
                const int16_t* normal;
            };
            const float z1 = z + 1.0f;
            // Positions along shared edges are repeated because each quad has its own normal and
            // texture band. There is no wall at x = 2.
            const sVertex vertices[12] = {
                {-2.0f, B - 0.25f, z, B / 8.0f, 0.0f, side},
                {-2.0f, B - C, z, (B - C) / 8.0f, 0.0f, side},
                {-2.0f, m - 0.25f, z1, m / 8.0f, 0.125f, side},
                {-2.0f, m - C, z1, (m - C) / 8.0f, 0.125f, side},
                {2.0f, B, z, U, 0.5f, top},
                {-1.75f, B, z, U, 0.96875f, top},
                {2.0f, m, z1, U2, 0.5f, top},
                {-1.75f, m, z1, U2, 0.96875f, top},
                {-1.75f, B, z, U, 0.96875f, bevel},
                {-2.0f, B - 0.25f, z, U, 1.0f, bevel},
                {-1.75f, m, z1, U2, 0.96875f, bevel},
                {-2.0f, m - 0.25f, z1, U2, 1.0f, bevel},
            };
            const uint32_t first = uint32_t(positions.size() / 3);
            for (const sVertex& v : vertices)
            {
                positions.insert(positions.end(), {v.x, v.y, v.z});
                texCoords.insert(texCoords.end(), {v.u, v.v});
                normals.insert(normals.end(), {v.normal[0], v.normal[1], v.normal[2]});
            }
            for (uint32_t o = first; o < first + 12; o += 4)
                indices.insert(indices.end(), {o, o + 1, o + 2, o + 1, o + 3, o + 2});
            // The far edge becomes the near edge of the next step, which closes the surface
            // between them.
            B = m;
            U = U2;
            z = z1;
        }
        Tesk::cRenderResourceGeometry geometry = builtGeometry(numbered("road_geom_%d", c), int(positions.size() / 3),
                                                               positions, indices, normals.data(), texCoords);
        node->setGeometry(geometry);
        mRoadMeshes.push_back(std::move(node));
    }
    return true;
}

// Lines up copies of each background model along the track. Nothing is placed unless the theme
// exists, the library knows its environment and there are both a render world and a profile. A
// model that is refused or fails to load is skipped.
void cLevelComponent_Heightmap::buildBackground()
{
    const int kNoShadowCasting = 2;
    const sTheme* theme = findTheme();
    if (theme == nullptr)
    {
        Tesk::logMessage(Tesk::kLogWarning, "Invalid theme name:%s", mThemeName.c_str());
        return;
    }
    cLevelLibrary* library = cLevelLibrary::mSingleton;
    Tesk::cRenderWorld* renderWorld = getRenderWorld();
    if (library == nullptr || library->getEnvironment(theme->environment.c_str()) == nullptr ||
        renderWorld == nullptr || !mHeightfield)
        return;
    float tileLength = 0.0f;
    for (const std::string& path : theme->backgroundPaths)
    {
        if (!isDataRelativePath(theme->path + path, "Background"))
            continue;
        Tesk::cRenderResourceModel model((theme->path + path).c_str(), 0);
        model.loadNow();
        if (!model.isLoaded())
            continue;
        int32_t tiles = 10;
        for (int32_t i = 0; i < tiles; ++i)
        {
            auto node = std::make_unique<Tesk::cRenderNodeModel>(renderWorld, model);
            if (tileLength == 0.0f)
            {
                float box[6] = {0, 0, 0, 0, 0, 0};
                node->getLocalAABB(&box[0], &box[1], &box[2], &box[3], &box[4], &box[5]);
                // Length of the model along z, less 0.01 so that neighbouring tiles overlap
                // slightly and show no gap. It is measured once, and models after that use the
                // same spacing.
                tileLength = box[5] - box[2] - 0.01f;
                // A model without length would need endless tiles.
                if (!(tileLength > 0.0f) || !std::isfinite(tileLength))
                {
                    Tesk::logMessage(Tesk::kLogWarning, "Background model %s%s has no length", theme->path.c_str(),
                                     path.c_str());
                    tileLength = 0.0f;
                    break;
                }
                // Two extra tiles cover the ends: a track of 1000 with tiles of 300 needs
                // ceil(3.33) + 2 = 6. The cap is applied before the cast, so a tiny tile length
                // cannot overflow the integer.
                const double wanted = std::ceil(double(mHeightfield->getLength()) / double(tileLength)) + 2.0;
                tiles = int32_t(std::min(wanted, double(kMaxBackgroundTiles)));
            }
            // Index i - 1 puts the first tile one length before the start, so scenery is also
            // there behind distance 0.
            placeAt(*node, 50.0f, -220.0f, theme->backgroundOffsetZ + tileLength * float(i - 1));
            // The tiles lie far beyond the sun's shadowed range: they cast into the shadow map nothing
            // a surface in that range would receive (render flag 2).
            node->setFlags(kNoShadowCasting, true);
            mBackground.push_back(std::move(node));
        }
    }
}

void cLevelComponent_Heightmap::updateFrame(float offset)
{
    cLevel* level = getLevel();
    // Only a negative offset widens the shadow range: -10 gives 2 * 10 + 5 = 25, while 0 or a
    // positive offset gives 5.
    if (level != nullptr && level->getSunLight() != nullptr)
        level->getSunLight()->setShadowParams(1, false, 2.0f * std::max(-offset, 0.0f) + 5.0f, 0.0f);
    // Without an engine the clock stands still, but the uniform below is still set.
    if (Tesk::cGameEngine* engine = cSingleton<Tesk::cGameEngine>::mSingleton)
        mTime += engine->getFrameTime();
    Tesk::cRenderResourceMaterial global("renderWorldGlobal.material", 0);
    global.setUniform("globalTime", false, mTime * 0.001f, 0.0f, 0.0f, 0.0f);
}
