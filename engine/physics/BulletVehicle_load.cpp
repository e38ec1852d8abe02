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

namespace Tesk
{

namespace
{
// The "value" attribute of a child element, or the default when element or attribute is missing.
float childValue(const pugi::xml_node& parent, const char* name, float missing)
{
    return parent.child(name).attribute("value").as_float(missing);
}
} // namespace

void BulletVehicle::load(const char* fileName, const btTransform& start)
{
    std::vector<uint8_t> bytes;
    if (!readPhysicsFile(fileName, bytes))
    {
        logMessage(kLogWarning, "BulletVehicle create error. File not found: %s", fileName ? fileName : "");
        return;
    }
    loadFromMemory(bytes.data(), bytes.size(), start);
}

void BulletVehicle::loadFromMemory(const uint8_t* xml, size_t size, const btTransform& start)
{
    pugi::xml_document doc;
    if (!xml || !doc.load_buffer(xml, size))
        return;
    const pugi::xml_node vehicle = doc.child("VEHICLE");
    if (!vehicle)
        return;
    if (pugi::xml_node chassis = vehicle.child("CHASSIS"))
        loadChassis(chassis, start);
    if (!mChassis)
        return;

    if (pugi::xml_node wheels = vehicle.child("WHEELS"))
        loadWheels(wheels);
    if (pugi::xml_node friction = vehicle.child("FRICTION"))
    {
        mSideGrip = friction.attribute("side").as_float(0);
        mForwardGrip = friction.attribute("forward").as_float(0);
        mAirDrag = friction.attribute("air").as_float(mAirDrag);
        mRollingResistance = friction.attribute("rolling").as_float(mRollingResistance);
        if (pugi::xml_attribute brake = friction.attribute("brakeforce"))
            mBrakeTorque = kBrakeTorque * brake.as_float();
        for (pugi::xml_node e = friction.child("SLIPCURVE").child("ELEM"); e; e = e.next_sibling("ELEM"))
            addSlipCurvePoint(e.attribute("slip").as_float(0), e.attribute("force").as_float(0));
    }
    if (pugi::xml_node engine = vehicle.child("ENGINE"))
        loadEngine(engine);
}

void BulletVehicle::loadChassis(const pugi::xml_node& chassis, const btTransform& start)
{
    if (mChassis)
        return;
    std::vector<std::unique_ptr<BulletShape>> shapes;
    for (pugi::xml_node node = chassis.child("SHAPE"); node; node = node.next_sibling("SHAPE"))
    {
        std::unique_ptr<BulletShape> shape(newShapeOfType(node.attribute("type").value(), false));
        if (!shape)
            continue;
        if (shape->getType() == eShapeType::Convex)
        {
            // A hull without points cannot carry a body: such a part is left out.
            const char* file = node.attribute("file").value();
            const int first = node.attribute("vertFirst").as_int(0);
            const int count = node.attribute("vertCount").as_int(0);
            sMeshData mesh;
            if (!cPhysicsMeshManager::readMeshData(file, mesh) || count <= 0 ||
                !rangeFits(first, count, mesh.vertices.size()) ||
                !static_cast<BulletShapeConvex*>(shape.get())->setPoints(&mesh.vertices[first], count))
            {
                logMessage(kLogWarning, "Vehicle chassis: convex part without points from \"%s\" (%d+%d)", file, first,
                           count);
                continue;
            }
        }
        const pugi::xml_node sizeNode = node.child("SIZE");
        const btVector3 size = sizeNode ? readXyz(sizeNode, 0) : btVector3(1, 1, 1);
        const float params[3] = {size.x(), size.y(), size.z()};
        const btTransform local(yprBasis(readYpr(node.child("ORI"))), readXyz(node.child("POS"), 0));
        shape->create(local, params, node.attribute("mass").as_float(0));
        shapes.push_back(std::move(shape));
    }
    if (shapes.empty())
        return;

    // A lone shape is the chassis itself and loses its offset.
    BulletShape* shape = shapes.size() == 1 ? shapes[0].release() : makeCompound(shapes, ePhysicsMaterial::None);
    mShapes.emplace_back(shape);
    mChassis.reset(new BulletRigidBody(mWorld));
    mChassis->create(shape, start, eCollisionGroup::Vehicle,
                     eCollisionGroup::Default | eCollisionGroup::Vehicle | eCollisionGroup::Debris |
                         eCollisionGroup::Static);
    mChassis->setFriction(0.8f);
    mChassis->disableDeactivation();
}

void BulletVehicle::loadWheels(const pugi::xml_node& wheels)
{
    for (pugi::xml_node node = wheels.child("WHEEL"); node; node = node.next_sibling("WHEEL"))
    {
        sWheelDesc desc;
        desc.connectionPoint = readXyz(node.child("CONNECTIONPOINT"), 0);
        desc.restLength = childValue(node, "SUSPENSION_RESTLENGTH", desc.restLength);
        desc.travel = childValue(node, "SUSPENSIONTRAVEL", desc.travel / 100.0f) * 100.0f;
        desc.stiffness = childValue(node, "STIFFNESS", desc.stiffness);
        desc.dampingCompression = childValue(node, "DAMPINGCOMPRESSION", desc.dampingCompression);
        desc.dampingRelaxation = childValue(node, "DAMPINGRELAXATION", desc.dampingRelaxation);
        desc.steered = node.child("STEERED").attribute("value").as_int(0) != 0;
        desc.driveRatio = childValue(node, "DRIVERATIO", desc.driveRatio);
        desc.radius = childValue(node, "RADIUS", desc.radius);
        desc.camberMin = node.child("CAMBER").attribute("min").as_float(0);
        desc.camberMax = node.child("CAMBER").attribute("max").as_float(0);
        mWheels.push_back(std::make_unique<BulletWheel>(desc, mWorld, mChassis.get()));
    }
}

void BulletVehicle::addSlipCurvePoint(float slip, float force)
{
    mSlipCurve.push_back({slip, force});
}

void BulletVehicle::loadEngine(const pugi::xml_node& node)
{
    mEngine = std::make_unique<BulletVehicleEngine>();
    mEngine->setup(this, node.attribute("idleRpm").as_float(999), node.attribute("maxRpm").as_float(7000),
                   node.attribute("friction").as_float(40), node.attribute("mass").as_float(0.18f));
    for (pugi::xml_node e = node.child("TORQUETABLE").child("ELEM"); e; e = e.next_sibling("ELEM"))
        mEngine->addTorquePoint(e.attribute("rpm").as_float(0), e.attribute("torque").as_float(0));
    if (pugi::xml_node gearbox = node.child("GEARBOX"))
    {
        std::vector<float> ratios;
        for (pugi::xml_node r = gearbox.child("RATIO"); r; r = r.next_sibling("RATIO"))
            ratios.push_back(r.attribute("value").as_float(0));
        mEngine->setGearbox(ratios.data(), int(ratios.size()), gearbox.attribute("diffratio").as_float(3.0f),
                            gearbox.attribute("revratio").as_float(-2.0f));
    }
}

} // namespace Tesk
