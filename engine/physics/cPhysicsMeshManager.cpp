/*
 * Builds Bullet shapes from XML physics descriptions and caches them. getPhysicsMesh searches the
 * cache and on a miss calls the file overload of loadPhysicsMesh, which reads the description and
 * its companion mesh data and passes both to the overload that works on bytes. There each Shape
 * element is created, filled, placed and collected, and the collection ends as one bare shape or
 * as a compound. The loaders are static and never touch mEntries, so they work without a manager
 * and leave the shape to the caller.
 */
#include "engine/physics/cPhysicsMeshManager.h"

#include "engine/core/cLogger.h"
#include "engine/physics/PhysicsFiles.h"
#include "engine/physics/PhysicsMeshData.h"
#include "engine/physics/PhysicsXml.h"

#include <pugixml.hpp>

#include <cmath>
#include <strings.h>

namespace Tesk
{

cPhysicsMeshManager::cPhysicsMeshManager()
{
    mSingleton = this;
}

cPhysicsMeshManager::~cPhysicsMeshManager()
{
    releaseAll();
    // A newer manager may have registered itself since; only the one still registered clears the
    // pointer.
    if (mSingleton == this)
        mSingleton = nullptr;
}

sPhysicsMesh* cPhysicsMeshManager::getPhysicsMesh(const char* fileName, float scale)
{
    if (!fileName)
        return nullptr;
    // Scales are compared exactly, so 1.0 and 1.001 give two entries with separate shapes.
    for (const auto& entry : mEntries)
        if (entry->scale == scale && strcasecmp(entry->name.c_str(), fileName) == 0)
            return entry.get();

    // The entry's own defaults, friction 0.5 and restitution 0.1, go in by reference and stay
    // where the description names no value.
    auto entry = std::make_unique<sPhysicsMesh>();
    entry->shape.reset(loadPhysicsMesh(fileName, scale, entry->walkable, entry->friction, entry->restitution));
    if (!entry->shape)
        return nullptr;
    entry->name = fileName;
    entry->scale = scale;
    // The list holds pointers, so growing it leaves entries handed out earlier at their addresses.
    mEntries.push_back(std::move(entry));
    return mEntries.back().get();
}

void cPhysicsMeshManager::releaseAll()
{
    mEntries.clear();
}

bool cPhysicsMeshManager::readMeshData(const char* fileName, sMeshData& out)
{
    std::vector<uint8_t> bytes;
    if (!readPhysicsFile(fileName, bytes))
        return false;
    // Parsed into a local first, so a failure halfway cannot leave out partly filled.
    sMeshData parsed;
    if (!parseMeshData(bytes.data(), bytes.size(), parsed, fileName))
        return false;
    out = parsed;
    return true;
}

BulletShape* cPhysicsMeshManager::loadPhysicsMesh(const char* fileName, float scale, bool& walkable, float& friction,
                                                  float& restitution)
{
    std::vector<uint8_t> xml;
    if (!readPhysicsFile(fileName, xml))
        return nullptr;
    sMeshData mesh;
    const std::string meshName = meshDataFileName(fileName);
    // Mesh data is optional: without it boxes and other simple shapes still load, while mesh and
    // convex ones are dropped with a warning.
    const bool haveMesh = readMeshData(meshName.c_str(), mesh);
    return loadPhysicsMesh(xml.data(), xml.size(), haveMesh ? &mesh : nullptr, scale, walkable, friction, restitution,
                           fileName);
}

namespace
{

// Builds the triangle-mesh or convex part of a description from its ranges of the mesh data; false
// (with a warning) when the data is missing or the ranges do not fit it.
bool fillFromMeshData(BulletShape* shape, const pugi::xml_node& node, const sMeshData* mesh, const char* fileName)
{
    const int vertFirst = node.attribute("vertFirst").as_int(0);
    const int vertCount = node.attribute("vertCount").as_int(0);
    if (!mesh)
    {
        logMessage(kLogWarning, "Physics mesh %s: no mesh data for a %s shape", fileName,
                   node.attribute("type").value());
        return false;
    }
    // Checked before any element address is taken. With 100 vertices, 90+10 fits since 90 <=
    // 100-10, while 90+11 does not; subtracting the count avoids the overflow that first+count
    // could run into.
    if (!rangeFits(vertFirst, vertCount, mesh->vertices.size()))
    {
        logMessage(kLogWarning, "Physics mesh %s: vertices %d+%d outside the %d in the mesh data", fileName, vertFirst,
                   vertCount, mesh->vertices.size());
        return false;
    }
    if (shape->getType() == eShapeType::Convex)
    {
        // The count is tested first because an empty range may start at the very end of the array,
        // where indexing would be out of bounds.
        if (vertCount > 0 && static_cast<BulletShapeConvex*>(shape)->setPoints(&mesh->vertices[vertFirst], vertCount))
            return true;
        logMessage(kLogWarning, "Physics mesh %s: convex shape without points", fileName);
        return false;
    }

    const int idxStart = node.attribute("idxStart").as_int(0);
    const int idxCount = node.attribute("idxCount").as_int(0);
    if (!rangeFits(idxStart, idxCount, int(mesh->indices.size())))
    {
        logMessage(kLogWarning, "Physics mesh %s: indices %d+%d outside the %d in the mesh data", fileName, idxStart,
                   idxCount, int(mesh->indices.size()));
        return false;
    }
    // Indices count from the shape's first vertex; setMesh refuses any outside its vertices.
    return static_cast<BulletShapeStaticConcave*>(shape)->setMesh(
        vertCount ? &mesh->vertices[vertFirst] : nullptr, vertCount,
        idxCount ? mesh->indices.data() + idxStart : nullptr, idxCount);
}

// A "QuatOri" turns the shape when it is a rotation; an empty (zero) or broken quaternion would turn
// it into nothing, so it is refused and the "Ori" angles stay.
void readRotation(const pugi::xml_node& q, const char* file, btTransform& local)
{
    btQuaternion rotation(q.attribute("x").as_float(0), q.attribute("y").as_float(0), q.attribute("z").as_float(0),
                          q.attribute("w").as_float(0));
    const float length2 = rotation.length2();
    // Also refuses components so large that their squares overflow to infinity. A quaternion (0,
    // 0, 0, 2) has length2 4 and is divided by 2; the origin of the transform is kept.
    if (std::isfinite(length2) && length2 > 0)
    {
        local.setRotation(rotation / std::sqrt(length2));
        return;
    }
    logMessage(kLogWarning, "%s: %s (%g, %g, %g, %g) is not a rotation; keeping the \"Ori\" angles", file,
               q.path().c_str(), double(rotation.x()), double(rotation.y()), double(rotation.z()),
               double(rotation.w()));
}

} // namespace

BulletShape* cPhysicsMeshManager::loadPhysicsMesh(const uint8_t* xml, size_t size, const sMeshData* mesh, float scale,
                                                  bool& walkable, float& friction, float& restitution,
                                                  const char* fileName)
{
    pugi::xml_document doc;
    if (!xml || size == 0 || !doc.load_buffer(xml, size))
        return nullptr;
    const pugi::xml_node body = doc.child("Body");
    if (!body)
        return nullptr;
    const char* file = fileName ? fileName : "";
    // Only the number 1 turns it on; a present attribute with another value turns it off, an
    // absent one keeps the caller's value.
    if (pugi::xml_attribute a = body.attribute("walkable"))
        walkable = a.as_int() == 1;
    friction = readNumber(body, "friction", friction, eNumber::NonNegative, file);
    restitution = readNumber(body, "restitution", restitution, eNumber::NonNegative, file);
    const int32_t material = physicsMaterialFromName(body.attribute("material").value());

    std::vector<std::unique_ptr<BulletShape>> shapes;
    bool anyOffset = false;
    for (pugi::xml_node node = body.child("Shape"); node; node = node.next_sibling("Shape"))
    {
        // An unknown type word skips just this shape, not the whole description.
        std::unique_ptr<BulletShape> shape(newShapeOfType(node.attribute("type").value(), true));
        if (!shape)
            continue;
        // Mass scales linearly, like the lengths: 10 at scale 2 becomes 20.
        const float mass = readNumber(node, "mass", 0, eNumber::NonNegative, file) * scale;
        const btVector3 position = readXyz(node.child("Pos"), 0, eNumber::Finite, file) * scale;
        const btVector3 ypr = readYpr(node.child("Ori"), file);
        btTransform local(yprBasis(ypr), position);
        if (pugi::xml_node q = node.child("QuatOri"))
            readRotation(q, file, local);
        // Uses the scaled position: a Pos of 0.02 at scale 0.25 is 0.005 and does not count as an
        // offset.
        const bool offset = position.length() > 0.01f || ypr.length() > 0.01f;

        float params[3] = {0, 0, 0};
        switch (shape->getType())
        {
        case eShapeType::Box:
            params[0] = readNumber(node, "a", 0, eNumber::NonNegative, file) * scale;
            params[1] = readNumber(node, "b", 0, eNumber::NonNegative, file) * scale;
            params[2] = readNumber(node, "c", 0, eNumber::NonNegative, file) * scale;
            break;
        case eShapeType::Sphere:
        case eShapeType::Cylinder:
        case eShapeType::Capsule:
            params[0] = readNumber(node, "radius", 0, eNumber::NonNegative, file) * scale;
            params[1] = readNumber(node, "height", 0, eNumber::NonNegative, file) * scale;
            break;
        // The continue in this branch goes on with the for loop, so a shape whose data does not
        // fit is freed and left out while the others are kept.
        default:
            // Mesh and convex vertices are used as stored: the scale does not apply to them.
            if (!fillFromMeshData(shape.get(), node, mesh, fileName))
                continue;
            break;
        }
        shape->create(local, params, mass);
        // Only shapes that were kept count, so a dropped one cannot force a compound.
        anyOffset = anyOffset || offset;
        shapes.push_back(std::move(shape));
    }

    if (shapes.empty())
        return nullptr;
    // A lone shape is the body itself and loses its offset, except in descriptions without mesh data
    // where an offset shape is kept in place inside a compound.
    if (shapes.size() == 1 && !(anyOffset && !mesh))
    {
        shapes[0]->setMaterial(material);
        return shapes[0].release();
    }
    return makeCompound(shapes, material);
}

} // namespace Tesk
