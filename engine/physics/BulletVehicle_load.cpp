/*
 * Builds a car from an XML vehicle definition. Control runs from load, which fetches the bytes, to
 * loadFromMemory, which parses them, reads the friction values itself and hands the CHASSIS,
 * WHEELS and ENGINE elements to their own loaders. The chassis has to come first, because each
 * wheel is constructed with a pointer to its body. Failures are not thrown: they end up as text in
 * mLoadError, while refused numbers fall back to a default passed along with each read.
 */
#include "engine/physics/BulletVehicle.h"

#include "engine/core/cLogger.h"
#include "engine/physics/BulletRigidBody.h"
#include "engine/physics/BulletShape.h"
#include "engine/physics/PhysicsFiles.h"
#include "engine/physics/PhysicsMeshData.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/PhysicsXml.h"
#include "engine/physics/cPhysicsMeshManager.h"

#include <pugixml.hpp>

#include <string>

namespace Tesk
{

namespace
{
// The "value" attribute of a child element, or the default when element or attribute is missing or
// the value is refused.
float childValue(const pugi::xml_node& parent, const char* name, float missing, eNumber kind, const char* file)
{
    return readNumber(parent.child(name), "value", missing, kind, file);
}
} // namespace

// A file that cannot be read sets only the error text; chassis, wheels and definition name stay as
// they were. Otherwise the result in mLoadError is the one loadFromMemory leaves.
void BulletVehicle::load(const char* fileName, const btTransform& start)
{
    std::vector<uint8_t> bytes;
    if (!readPhysicsFile(fileName, bytes))
    {
        logMessage(kLogWarning, "BulletVehicle create error. File not found: %s", fileName ? fileName : "");
        mLoadError = "missing";
        return;
    }
    loadFromMemory(bytes.data(), bytes.size(), start, fileName);
}

void BulletVehicle::loadFromMemory(const uint8_t* xml, size_t size, const btTransform& start, const char* fileName)
{
    mDefinitionName = fileName ? fileName : "";
    mLoadError.clear();
    const char* file = mDefinitionName.c_str();
    pugi::xml_document doc;
    // pugixml's load_buffer parses its own copy, so the caller may free the bytes afterwards. A
    // null pointer skips the parser and is reported as "empty" below.
    const pugi::xml_parse_result parsed = xml ? doc.load_buffer(xml, size) : pugi::xml_parse_result();
    if (!xml || !parsed)
    {
        mLoadError =
            xml ? std::string("not XML (") + parsed.description() + " at byte " + std::to_string(parsed.offset) + ")"
                : "empty";
        return;
    }
    const pugi::xml_node vehicle = doc.child("VEHICLE");
    if (!vehicle)
    {
        mLoadError = "no VEHICLE element";
        return;
    }
    if (pugi::xml_node chassis = vehicle.child("CHASSIS"))
        loadChassis(chassis, start);
    // Tests the body and not the element: a CHASSIS whose SHAPE parts were all skipped also leaves
    // mChassis null, and wheels need a body to hang on.
    if (!mChassis)
    {
        mLoadError = "no CHASSIS with a usable SHAPE";
        return;
    }

    if (pugi::xml_node wheels = vehicle.child("WHEELS"))
        loadWheels(wheels);
    if (pugi::xml_node friction = vehicle.child("FRICTION"))
    {
        // Once a FRICTION element exists, a missing side or forward grip reads as 0, whereas air
        // and rolling keep their member defaults. Without the element both grips stay at 4.
        mSideGrip = readNumber(friction, "side", 0, eNumber::NonNegative, file);
        mForwardGrip = readNumber(friction, "forward", 0, eNumber::NonNegative, file);
        mAirDrag = readNumber(friction, "air", mAirDrag, eNumber::NonNegative, file);
        mRollingResistance = readNumber(friction, "rolling", mRollingResistance, eNumber::NonNegative, file);
        // The file gives a factor, not a torque: 0.5 yields 280 * 0.5 = 140 N*m per unit of brake
        // input, and a missing attribute keeps 280.
        mBrakeTorque = kBrakeTorque * readNumber(friction, "brakeforce", 1, eNumber::NonNegative, file);
        for (pugi::xml_node e = friction.child("SLIPCURVE").child("ELEM"); e; e = e.next_sibling("ELEM"))
            addSlipCurvePoint(readNumber(e, "slip", 0, eNumber::Finite, file),
                              readNumber(e, "force", 0, eNumber::Finite, file));
    }
    if (pugi::xml_node engine = vehicle.child("ENGINE"))
        loadEngine(engine);
    // Reported last and without undoing anything: the chassis, friction values and engine loaded
    // so far remain in place.
    if (mWheels.empty())
        mLoadError = "no WHEELS with a WHEEL";
}

void BulletVehicle::loadChassis(const pugi::xml_node& chassis, const btTransform& start)
{
    // An existing body is kept, since wheels hold a raw pointer to it that replacing it would
    // leave dangling.
    if (mChassis)
        return;
    const char* file = mDefinitionName.c_str();
    std::vector<std::unique_ptr<BulletShape>> shapes;
    for (pugi::xml_node node = chassis.child("SHAPE"); node; node = node.next_sibling("SHAPE"))
    {
        std::unique_ptr<BulletShape> shape(newShapeOfType(node.attribute("type").value(), false));
        if (!shape)
            continue;
        if (shape->getType() == eShapeType::Convex)
        {
            // A hull without points cannot carry a body: such a part is left out.
            const char* meshFile = node.attribute("file").value();
            const int first = node.attribute("vertFirst").as_int(0);
            const int count = node.attribute("vertCount").as_int(0);
            sMeshData mesh;
            // The order of these tests matters: the range is checked against the vertex count
            // before the address of the first vertex is taken, so a bad vertFirst or vertCount
            // never indexes outside the mesh.
            if (!cPhysicsMeshManager::readMeshData(meshFile, mesh) || count <= 0 ||
                !rangeFits(first, count, mesh.vertices.size()) ||
                !static_cast<BulletShapeConvex*>(shape.get())->setPoints(&mesh.vertices[first], count))
            {
                logMessage(kLogWarning, "Vehicle chassis: convex part without points from \"%s\" (%d+%d)", meshFile,
                           first, count);
                continue;
            }
        }
        const pugi::xml_node sizeNode = node.child("SIZE");
        // No SIZE element means a unit size, but a SIZE that is present passes 0 as the fallback
        // for its coordinates.
        const btVector3 size = sizeNode ? readXyz(sizeNode, 0, eNumber::NonNegative, file) : btVector3(1, 1, 1);
        const float params[3] = {size.x(), size.y(), size.z()};
        const btTransform local(yprBasis(readYpr(node.child("ORI"), file)),
                                readXyz(node.child("POS"), 0, eNumber::Finite, file));
        shape->create(local, params, readNumber(node, "mass", 0, eNumber::NonNegative, file));
        shapes.push_back(std::move(shape));
    }
    if (shapes.empty())
        return;

    // A lone shape is the chassis itself and loses its offset.
    BulletShape* shape = shapes.size() == 1 ? shapes[0].release() : makeCompound(shapes, ePhysicsMaterial::None);
    // mShapes takes ownership here; the body below receives only the raw pointer.
    mShapes.emplace_back(shape);
    mChassis.reset(new BulletRigidBody(mWorld));
    mChassis->create(shape, start, eCollisionGroup::Vehicle,
                     eCollisionGroup::Default | eCollisionGroup::Vehicle | eCollisionGroup::Debris |
                         eCollisionGroup::Static);
    mChassis->setFriction(0.8f);
    // Bullet stops simulating a body that has gone to sleep, and applying a force does not wake
    // it. A parked car would then ignore its suspension and engine.
    mChassis->disableDeactivation();
}

void BulletVehicle::loadWheels(const pugi::xml_node& wheels)
{
    const char* file = mDefinitionName.c_str();
    for (pugi::xml_node node = wheels.child("WHEEL"); node; node = node.next_sibling("WHEEL"))
    {
        // The suspension divides by its rest length and the tyre by its radius.
        sWheelDesc desc;
        desc.connectionPoint = readXyz(node.child("CONNECTIONPOINT"), 0, eNumber::Finite, file);
        desc.restLength = childValue(node, "SUSPENSION_RESTLENGTH", desc.restLength, eNumber::Positive, file);
        // The file gives travel in the same unit as the rest length, while the descriptor holds
        // hundredths of it. A value of 0.2 is stored as 20, which BulletWheel divides by 100
        // again. The default is scaled down first so that it survives the multiplication
        // unchanged.
        desc.travel = childValue(node, "SUSPENSIONTRAVEL", desc.travel / 100.0f, eNumber::NonNegative, file) * 100.0f;
        desc.stiffness = childValue(node, "STIFFNESS", desc.stiffness, eNumber::NonNegative, file);
        desc.dampingCompression =
            childValue(node, "DAMPINGCOMPRESSION", desc.dampingCompression, eNumber::NonNegative, file);
        desc.dampingRelaxation =
            childValue(node, "DAMPINGRELAXATION", desc.dampingRelaxation, eNumber::NonNegative, file);
        desc.steered = node.child("STEERED").attribute("value").as_int(0) != 0;
        // A ratio of 0 marks an undriven wheel: the engine step skips it, so it gets no drive
        // torque.
        desc.driveRatio = childValue(node, "DRIVERATIO", desc.driveRatio, eNumber::NonNegative, file);
        desc.radius = childValue(node, "RADIUS", desc.radius, eNumber::Positive, file);
        // Both limits are angles in radians, as BulletWheel::getTransform passes the camber to a
        // quaternion unconverted.
        desc.camberMin = readNumber(node.child("CAMBER"), "min", 0, eNumber::Finite, file);
        desc.camberMax = readNumber(node.child("CAMBER"), "max", 0, eNumber::Finite, file);
        mWheels.push_back(std::make_unique<BulletWheel>(desc, mWorld, mChassis.get()));
    }
}

void BulletVehicle::addSlipCurvePoint(float slip, float force)
{
    mSlipCurve.push_back({slip, force});
}

void BulletVehicle::loadEngine(const pugi::xml_node& node)
{
    const char* file = mDefinitionName.c_str();
    // Replaces any earlier engine. The fallbacks below, such as 999 rpm at idle and friction 40,
    // override the initial values in BulletVehicleEngine itself.
    mEngine = std::make_unique<BulletVehicleEngine>();
    // The engine's speed divides by its inertia ("mass").
    mEngine->setup(this, readNumber(node, "idleRpm", 999, eNumber::NonNegative, file),
                   readNumber(node, "maxRpm", 7000, eNumber::NonNegative, file),
                   readNumber(node, "friction", 40, eNumber::NonNegative, file),
                   readNumber(node, "mass", 0.18f, eNumber::Positive, file));
    // Points are kept in file order without sorting, and getTorque expects ascending rpm. With
    // 1000 rpm at 200 and 3000 rpm at 300, an engine at 2000 rpm gets 250.
    for (pugi::xml_node e = node.child("TORQUETABLE").child("ELEM"); e; e = e.next_sibling("ELEM"))
        mEngine->addTorquePoint(readNumber(e, "rpm", 0, eNumber::Finite, file),
                                readNumber(e, "torque", 0, eNumber::Finite, file));
    // Without a GEARBOX element the engine keeps its built-in ratios.
    if (pugi::xml_node gearbox = node.child("GEARBOX"))
    {
        // The first RATIO becomes gear 0, which is neutral, so the first driving gear is the
        // second entry. setGearbox drops entries past the seventh.
        std::vector<float> ratios;
        for (pugi::xml_node r = gearbox.child("RATIO"); r; r = r.next_sibling("RATIO"))
            ratios.push_back(readNumber(r, "value", 0, eNumber::Finite, file));
        // With no RATIO at all the data pointer may be null; the count of 0 keeps setGearbox from
        // reading it.
        mEngine->setGearbox(ratios.data(), int(ratios.size()),
                            readNumber(gearbox, "diffratio", 3.0f, eNumber::Finite, file),
                            readNumber(gearbox, "revratio", -2.0f, eNumber::Finite, file));
    }
}

} // namespace Tesk
