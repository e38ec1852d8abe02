// Emission, update and motion of an emitter's particles.
#include "engine/pyro/CPyroFile.h"
#include "engine/pyro/CPyroParticleEmitter.h"
#include "engine/pyro/CPyroParticleLibrary.h"
#include "engine/pyro/CRandom.h"
#include "engine/pyro/Noise.h"

#include <cmath>
#include <cstring>
#include <new>

namespace PyroParticles
{

// The layer's birth parameters at the emitter's time, before factors and variation.
struct CPyroBirthValues
{
    float life, lifeVariation;
    float rate, rateVariation;
    float opacity, opacityVariation;
    float sizeX, sizeXVariation, sizeY, sizeYVariation;
    float velocity, velocityVariation;
    float spin, spinVariation;
    float meshSpin, meshSpinVariation;
    float weight, weightVariation;
    float noise, noiseVariation;
    float air, airVariation;
    float orbit, attraction;
    float reserved, reservedVariation;
    float coneMin, coneMax;

    // Emit builds this once per call, so the particles born in one step share these values; the
    // variations are applied for each particle in Birth. T is in kTimeScale units, like the keys.
    CPyroBirthValues(const CPyroParticleLayer& layer, float T)
    {
        const Engine::CKeyList* p = layer.Params;
        life = p[CPyroParticleLayer::Life].GetValue(T);
        lifeVariation = p[CPyroParticleLayer::LifeVariation].GetValue(T);
        rate = p[CPyroParticleLayer::Rate].GetValue(T);
        rateVariation = p[CPyroParticleLayer::RateVariation].GetValue(T);
        opacity = p[CPyroParticleLayer::Opacity].GetValue(T);
        opacityVariation = p[CPyroParticleLayer::OpacityVariation].GetValue(T);
        sizeX = p[CPyroParticleLayer::SizeX].GetValue(T);
        sizeXVariation = p[CPyroParticleLayer::SizeXVariation].GetValue(T);
        sizeY = p[CPyroParticleLayer::SizeY].GetValue(T);
        sizeYVariation = p[CPyroParticleLayer::SizeYVariation].GetValue(T);
        velocity = p[CPyroParticleLayer::Velocity].GetValue(T);
        velocityVariation = p[CPyroParticleLayer::VelocityVariation].GetValue(T);
        spin = p[CPyroParticleLayer::Spin].GetValue(T);
        spinVariation = p[CPyroParticleLayer::SpinVariation].GetValue(T);
        meshSpin = p[CPyroParticleLayer::MeshSpin].GetValue(T);
        meshSpinVariation = p[CPyroParticleLayer::MeshSpinVariation].GetValue(T);
        weight = p[CPyroParticleLayer::Weight].GetValue(T);
        weightVariation = p[CPyroParticleLayer::WeightVariation].GetValue(T);
        noise = p[CPyroParticleLayer::Noise].GetValue(T);
        noiseVariation = p[CPyroParticleLayer::NoiseVariation].GetValue(T);
        air = p[CPyroParticleLayer::Air].GetValue(T);
        airVariation = p[CPyroParticleLayer::AirVariation].GetValue(T);
        orbit = p[CPyroParticleLayer::Orbit].GetValue(T);
        attraction = p[CPyroParticleLayer::Attraction].GetValue(T);
        reserved = p[CPyroParticleLayer::Reserved].GetValue(T);
        reservedVariation = p[CPyroParticleLayer::ReservedVariation].GetValue(T);
        coneMin = p[CPyroParticleLayer::ConeMin].GetValue(T);
        coneMax = p[CPyroParticleLayer::ConeMax].GetValue(T);
    }
};

namespace
{
using Layer = CPyroParticleLayer;
using Prototype = CPyroParticleEmitterPrototype;

// Sub-emitters of a dead particle that started this recently still emit and keep it in its list.
const float kSubEmitterGrace = 0.1f;
// Hits one particle may take in one step: collision objects are the caller's, and two that keep
// reporting hits at time 0 must not stall the step.
const int kMaxHitsPerStep = 8;

// Up to 1, v is a share of b: 10 with 0.2 gives 8 to 12. Above 1, it widens the range from zero
// upwards: 10 with 3 gives 0 to 60. Both forms agree at v = 1. Without variation no random number
// is drawn.
float vary(float b, float v)
{
    if (v == 0)
        return b;
    const float r = Engine::GetRandom().RandSigned();
    return v <= 1 ? b * (1 + r * v) : b * v * (1 + r);
}

// Keeps the sign: a negative value varies like its magnitude.
float varySigned(float b, float v)
{
    if (v == 0)
        return b;
    return b < 0 ? -vary(-b, v) : vary(b, v);
}

bool randomBit()
{
    return Engine::GetRandom().Rand() >> 31;
}

// A float count truncated towards zero, within what an int32 holds (NaN counts nothing).
int64_t truncatedCount(double x)
{
    // The comparison is negated so that NaN ends here too. The bounds come before the cast because
    // converting a float that does not fit is undefined. Inside them, 2.9 gives 2 and -1.5 gives
    // -1.
    if (!(x > -2147483647.0))
        return 0;
    if (x > 2147483647.0)
        return 2147483647;
    return int64_t(x);
}

// Emissions per unit of the rate: one, or one per grid point of the shape.
int64_t shapeSlots(const Prototype& prototype)
{
    // ShapePosition decodes the slot number j with the same rules, so the two must change
    // together. A line of 5 points on both sides has 10 slots, a filled ellipse of 4 by 3 on both
    // sides 24.
    if (prototype.nShape == Prototype::SHAPE_POINT || !prototype.bGrid)
        return 1;
    // A count of zero or less leaves the grid without slots, so nothing is born. In 64 bits the
    // product of both counts and the sides cannot overflow.
    const int64_t g1 = prototype.nGridCount1 > 0 ? prototype.nGridCount1 : 0;
    const int64_t g2 = prototype.nGridCount2 > 0 ? prototype.nGridCount2 : 0;
    const int64_t sides = prototype.bReverse && prototype.bBothSides ? 2 : 1;
    switch (prototype.nShape)
    {
    case Prototype::SHAPE_LINE:
    case Prototype::SHAPE_ELLIPSE:
        return g1 * sides;
    case Prototype::SHAPE_FILLED_ELLIPSE:
        return g1 * g2 * sides;
    case Prototype::SHAPE_RECTANGLE:
        return g1 * g2;
    default:
        return 1;
    }
}

// A grid coordinate: i of count points from 0 to 1, 0 for fewer than two points.
float gridFraction(int64_t i, int32_t nCount)
{
    // Five points give 0, 0.25, 0.5, 0.75 and 1. The test also keeps a single point from dividing
    // by zero.
    return nCount < 2 ? 0.0f : float(i) / float(nCount - 1);
}
} // namespace

// First half of a step: sets the emitter's place and values, then emits and updates every layer.
// Move, the second half, uses the speeds, noise and spin that Update stores in the particles.
void CPyroParticleEmitter::Prepare(bool bEmitting, float fTime, float fTimeDelta, float x, float y, float z)
{
    m_Position[0] = x;
    m_Position[1] = y;
    m_Position[2] = z;

    float* d = m_DirectionVector;
    float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // A direction of almost no length becomes the x axis, which keeps the division below from
    // failing. The replacement is written to the member itself and so lasts beyond this call.
    if (length < 0.0001f)
    {
        d[0] = 1;
        d[1] = d[2] = 0;
        length = 1;
    }
    // Yaw counts from the y axis, hence x before y. The rows are the quad's two sides and its
    // normal, the normal pointing against the direction: (0, 1, 0) gives the rows (1, 0, 0), (0,
    // 0, 1) and (0, -1, 0).
    const float yaw = std::atan2(d[0], d[1]);
    const float pitch = std::asin(d[2] / length);
    const float basis[3][3] = {{std::cos(yaw), -std::sin(yaw), 0},
                               {-std::sin(yaw) * std::sin(pitch), -std::cos(yaw) * std::sin(pitch), std::cos(pitch)},
                               {-std::sin(yaw) * std::cos(pitch), -std::cos(yaw) * std::cos(pitch), -std::sin(pitch)}};
    std::memcpy(m_DirectionBasis, basis, sizeof(basis));

    const float T = kTimeScale * fTime;
    // Evaluated before the layers run, because Emit, ShapePosition and Birth read the factors and
    // the shape from m_Values.
    for (int i = 0; i < Prototype::NUM_PARAMS; ++i)
        m_Values[i] = m_pPrototype->Params[i].GetValue(T);

    for (CPyroParticleLayerState& state : m_Layers)
    {
        // Emission comes before the update so that newborn particles get their size, opacity,
        // colour and frame in the same step, before they can be drawn.
        UpdateAxes(state);
        Emit(state, bEmitting, fTime, fTimeDelta);
        Update(state, fTime, fTimeDelta);
    }
}

void CPyroParticleEmitter::UpdateAxes(CPyroParticleLayerState& state)
{
    const float(*camera)[3] = m_pTop->m_CameraMatrix;
    if (!Is3D())
    {
        std::memcpy(state.Axes, camera, sizeof(state.Axes));
        return;
    }
    const int32_t orientation = state.pLayer->nOrientation;
    // Without a source and without an axis rotation the axes stay as they are; WriteQuad does not
    // read them in that case and lays the quad in the x-y plane.
    const float(*source)[3] = orientation == Layer::ORIENTATION_CAMERA      ? camera
                              : orientation == Layer::ORIENTATION_DIRECTION ? m_DirectionBasis
                                                                            : nullptr;
    if (state.bAxisRotation)
    {
        if (!source)
        {
            std::memcpy(state.Axes, state.AxisRotation, sizeof(state.Axes));
            return;
        }
        // The rows of the layer's own rotation are expressed in the axes of the camera or the
        // direction, so the quad keeps its tilt relative to them as they turn.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                state.Axes[i][j] = state.AxisRotation[i][0] * source[0][j] + state.AxisRotation[i][1] * source[1][j] +
                                   state.AxisRotation[i][2] * source[2][j];
    }
    else if (source)
        std::memcpy(state.Axes, source, sizeof(state.Axes));
}

void CPyroParticleEmitter::Emit(CPyroParticleLayerState& state, bool bEmitting, float fTime, float fTimeDelta)
{
    const Layer& layer = *state.pLayer;
    if (layer.bBurst && state.bBurstDone)
        return;
    const float T = kTimeScale * fTime;
    CPyroBirthValues b(layer, T);
    // The sign is drawn once per call on the local copy, so the particles born in one step turn
    // the same way. The orbit's sign below is drawn separately.
    if (layer.bRandomSpinDirection && b.spin != 0 && randomBit())
        b.spin = -b.spin;
    if (layer.bRandomOrbitDirection && b.orbit != 0 && randomBit())
        b.orbit = -b.orbit;

    int64_t units;
    if (layer.bBurst)
        units = layer.nBurstCount;
    else
    {
        float rate = b.rate * m_Values[Prototype::RateFactor];
        if (b.rateVariation != 0)
            rate = vary(rate, b.rateVariation);
        // The fraction carries over, also while nothing is emitted.
        const float x = rate * fTimeDelta + state.fRemainder;
        // At a rate of 30 and a step of 0.05, x is 1.5: one unit now and 0.5 carried over. The
        // next step reaches 2.0 and emits two, so low rates and short steps lose nothing to
        // rounding.
        units = truncatedCount(x);
        // An infinite or NaN sum clears the remainder; otherwise it would spoil every later step.
        state.fRemainder = std::isfinite(x) ? x - float(units) : 0.0f;
    }
    // The remainder is already updated at this point. Particles with no life at all would expire
    // in their first update, so none are made.
    if (!bEmitting || units < 1 || (b.life * m_Values[Prototype::LifeFactor] == 0 && b.lifeVariation == 0))
        return;
    // A burst is spent only once it is emitted: an emitter made while not emitting (wheel dust,
    // engine smoke) still bursts when it starts.
    if (layer.bBurst)
        state.bBurstDone = true;

    // One unit fills the whole grid: 3 units on a line of 5 points make 15 particles, three at
    // each point. Without a grid there is one slot per unit.
    const int64_t slots = shapeSlots(*m_pPrototype);
    for (int64_t unit = 0; unit < units; ++unit)
        for (int64_t j = 0; j < slots; ++j)
            Birth(state, b, j, fTime);
}

// Sets the newborn's Position, Direction and fAngle from the prototype's shape and the values
// Prepare stored. The particle's pLayer must be set already. In 3D the direction is still relative
// to the emitter; Birth rotates it.
void CPyroParticleEmitter::ShapePosition(const CPyroBirthValues& b, int64_t j, CPyroParticle& particle) const
{
    Engine::CRandom& random = Engine::GetRandom();
    const Prototype& prototype = *m_pPrototype;
    const Layer& layer = *particle.pLayer->pLayer;
    const float width = m_Values[Prototype::ShapeWidth];
    const float height = m_Values[Prototype::ShapeHeight];
    const float shapeAngle = m_Values[Prototype::ShapeAngle];
    const bool grid = prototype.bGrid;
    const int32_t g1 = prototype.nGridCount1;
    const int32_t g2 = prototype.nGridCount2;
    const int32_t shape = prototype.nShape;

    // The spread is the full width, so half of it goes to either side: a spread of 1 radian gives
    // angles from -0.5 to 0.5 around the emission angle.
    float dirAngle =
        m_Values[Prototype::EmissionAngle] + random.RandSigned() * m_Values[Prototype::EmissionSpread] * 0.5f;

    bool mirror = false;
    if (shape != Prototype::SHAPE_POINT && shape != Prototype::SHAPE_RECTANGLE)
    {
        // bBothSides counts only together with bReverse; with one of them missing, bReverse alone
        // decides for all particles.
        if (!prototype.bReverse || !prototype.bBothSides)
            mirror = prototype.bReverse;
        else if (grid)
        {
            // Neighbouring slots share a grid point and differ in side: j = 7 is the mirrored
            // particle of point 3. Halving j must come before the shape uses it as a point number.
            mirror = j & 1;
            j /= 2;
        }
        else
            mirror = randomBit();
    }

    float* position = particle.Position;
    std::memcpy(position, m_Position, sizeof(m_Position));
    const float cosShape = std::cos(shapeAngle);
    const float sinShape = std::sin(shapeAngle);
    switch (shape)
    {
    case Prototype::SHAPE_LINE:
    {
        // Subtracting a half centres the line on the emitter: a width of 10 runs from -5 to 5.
        const float t = grid ? gridFraction(j, g1) : random.RandUnit();
        position[0] += (t - 0.5f) * width * cosShape;
        position[1] += (t - 0.5f) * width * sinShape;
        // A quarter turn is added, so an emission angle of 0 leaves at right angles to the line.
        dirAngle += shapeAngle + 1.57075f;
        break;
    }
    case Prototype::SHAPE_RECTANGLE:
    {
        float u, v;
        if (grid)
        {
            // At least one column, since j is divided by it. Slots run along a row first: with 4
            // columns, j = 6 is column 2 of row 1.
            const int64_t columns = g1 > 0 ? g1 : 1;
            u = gridFraction(j % columns, g1);
            v = gridFraction(j / columns, g2);
        }
        else
        {
            u = random.RandUnit();
            v = random.RandUnit();
        }
        const float p = (u - 0.5f) * width;
        const float q = (v - 0.5f) * height;
        position[0] += p * cosShape - q * sinShape;
        position[1] += p * sinShape + q * cosShape;
        dirAngle += shapeAngle + 1.57075f;
        break;
    }
    case Prototype::SHAPE_ELLIPSE:
    case Prototype::SHAPE_FILLED_ELLIPSE:
    {
        const int64_t columns = g1 > 0 ? g1 : 1;
        // Divides by the number of columns, not one less, because the outline closes: 4 points lie
        // at 0, 0.25, 0.5 and 0.75 of a turn, and one at 1 would fall on the first.
        const float m = grid ? float(j % columns) / float(columns) : random.RandUnit();
        float halfWidth = width * 0.5f;
        float halfHeight = height * 0.5f;
        if (shape == Prototype::SHAPE_FILLED_ELLIPSE)
        {
            // Grid rings start at one so that the first has a size and the last lies on the
            // outline: 3 rings have radii 1/3, 2/3 and 1. The square root spreads random points
            // evenly over the area; a plain random radius would crowd them at the centre.
            const float radius = grid ? float(j / columns + 1) / float(g2 > 0 ? g2 : 1) : std::sqrt(random.RandUnit());
            halfWidth *= radius;
            halfHeight *= radius;
        }
        const float phi = m * 6.283f;
        const float p = halfWidth * std::cos(phi);
        const float q = halfHeight * std::sin(phi);
        // The ellipse lies in the x-z plane.
        position[0] += p * cosShape - q * sinShape;
        position[2] += p * sinShape + q * cosShape;
        dirAngle += phi + shapeAngle;
        break;
    }
    default: // a point
        break;
    }

    switch (layer.nDirectionMode)
    {
    case Layer::DIRECTION_FIXED:
        particle.fAngle = float(layer.nDirectionAngle) * 0.0174533f;
        break;
    case Layer::DIRECTION_RANDOM:
        particle.fAngle = random.RandAngle();
        break;
    default:
        // The relative mode, and any value not listed above, lands here. dirAngle now includes the
        // random spread and the turn added by the shape.
        particle.fAngle = float(layer.nDirectionAngle) * 0.0174533f + dirAngle;
        break;
    }

    float* direction = particle.Direction;
    if (Is3D())
    {
        // The cone limits may be stored in either order.
        const float lo = std::fmin(b.coneMin, b.coneMax);
        const float hi = std::fmax(b.coneMin, b.coneMax);
        // Measured from the other pole, which makes the direction's z the cosine of the cone
        // angle: 0 points along +z and a quarter turn lies in the x-y plane.
        const float psi = 3.1415f - (lo + (hi - lo) * random.RandUnit());
        direction[0] = std::cos(dirAngle) * std::sin(psi);
        direction[1] = std::sin(dirAngle) * std::sin(psi);
        direction[2] = -std::cos(psi);
    }
    else
    {
        direction[0] = std::cos(dirAngle);
        direction[1] = std::sin(dirAngle);
        direction[2] = 0;
    }
    // Only the direction is reversed; the position and the quad's angle keep the values set above.
    if (mirror)
        for (int i = 0; i < 3; ++i)
            direction[i] = -direction[i];
}

void CPyroParticleEmitter::Birth(CPyroParticleLayerState& state, const CPyroBirthValues& b, int64_t j, float fTime)
{
    Engine::CRandom& random = Engine::GetRandom();
    const Layer& layer = *state.pLayer;
    // The particle is built in memory from the pool, so it must not be released with a plain
    // delete.
    auto* particle = new (CPyroParticlePool::Alloc()) CPyroParticle();
    particle->pLayer = &state;
    // Newborns go to the head, which keeps the list ordered from newest to oldest. RenderLayer
    // depends on that order, and on nParticles for sharing out counts.
    state.LinkHead(particle);
    ++state.nParticles;

    ShapePosition(b, j, *particle);
    // The centre for orbit and attraction in MoveParticle. It stays where the emitter was at
    // birth, even when the emitter moves on.
    std::memcpy(particle->EmitterPosition, m_Position, sizeof(m_Position));
    if (m_pCallback)
    {
        CPyroParticleSpawnInfo info = {particle->Position[0],  particle->Position[1],  particle->Position[2],
                                       particle->Direction[0], particle->Direction[1], particle->Direction[2],
                                       particle->fAngle,       m_Position[0],          m_Position[1],
                                       m_Position[2]};
        // The callback may change every field of info, and all of them are copied back. It sees
        // the direction before the 3D rotation below, which also applies to whatever it returns.
        m_pCallback(&info, m_pCallbackData);
        const float position[3] = {info.x, info.y, info.z};
        const float direction[3] = {info.dx, info.dy, info.dz};
        const float emitter[3] = {info.ex, info.ey, info.ez};
        std::memcpy(particle->Position, position, sizeof(position));
        std::memcpy(particle->Direction, direction, sizeof(direction));
        std::memcpy(particle->EmitterPosition, emitter, sizeof(emitter));
        particle->fAngle = info.angle;
    }
    // Taken after the callback so that a moved particle keeps its new place when attached. It is
    // relative to the emitter's real position, not to a centre the callback has changed.
    for (int i = 0; i < 3; ++i)
        particle->Offset[i] = particle->Position[i] - m_Position[i];
    if (Is3D())
    {
        // A copy, because the loop overwrites the components it still needs.
        const float d[3] = {particle->Direction[0], particle->Direction[1], particle->Direction[2]};
        for (int i = 0; i < 3; ++i)
            particle->Direction[i] =
                d[0] * m_DirectionMatrix[0][i] + d[1] * m_DirectionMatrix[1][i] + d[2] * m_DirectionMatrix[2][i];
    }

    const float* values = m_Values;
    particle->fScale = values[Prototype::ParticleScale];
    // A random phase lets particles born together follow different parts of the noise.
    particle->fNoisePhase = float(random.Rand() & 0x7FFF) * 0.1432f;
    // Copied at birth, so a later change of the emitter's blend colour affects new particles only.
    std::memcpy(particle->BlendColor, m_BlendColor, sizeof(m_BlendColor));
    particle->fBlendAmount = values[Prototype::BlendColorAmount];
    // In kTimeScale units like fLife, so that Update can divide age by life directly.
    particle->fBirthTime = kTimeScale * fTime;

    particle->fLife = vary(b.life * values[Prototype::LifeFactor], b.lifeVariation);
    const float spin = b.spin * values[Prototype::SpinFactor];
    particle->fBirthSpin = layer.bRandomSpinDirection ? varySigned(spin, b.spinVariation) : vary(spin, b.spinVariation);
    particle->fBirthOpacity = b.opacity * values[Prototype::OpacityFactor];
    // Opacity varies downwards only: 0.8 with a variation of 0.5 gives 0.4 to 0.8.
    if (b.opacityVariation != 0)
        particle->fBirthOpacity *= 1 - b.opacityVariation * random.RandUnit();
    particle->fBirthMeshSpin = vary(b.meshSpin * values[Prototype::MeshSpinFactor], b.meshSpinVariation);
    particle->fBirthWidth = vary(b.sizeX * values[Prototype::SizeFactor], b.sizeXVariation);
    particle->fBirthSpeed = vary(b.velocity * values[Prototype::VelocityFactor], b.velocityVariation);
    particle->fBirthNoise = vary(b.noise * values[Prototype::NoiseFactor], b.noiseVariation);
    particle->fBirthWeight = vary(b.weight * values[Prototype::WeightFactor], b.weightVariation);
    particle->fBirthAir = vary(b.air * values[Prototype::AirFactor], b.airVariation);
    particle->fReserved = vary(b.reserved * values[Prototype::ReservedFactor], b.reservedVariation);
    // Linked heights take the width after its variation; varying them separately would distort the
    // quad.
    particle->fBirthHeight =
        layer.bLinkedSize ? particle->fBirthWidth : vary(b.sizeY * values[Prototype::SizeFactor], b.sizeYVariation);
    const float orbit = b.orbit * values[Prototype::OrbitFactor];
    // Orbit and attraction have no variation key, so the layer's value also serves as the
    // variation: an orbit of 0.5 with factor 1 gives 0.25 to 0.75.
    particle->fBirthOrbit = layer.bRandomOrbitDirection ? varySigned(orbit, b.orbit) : vary(orbit, b.orbit);
    particle->fBirthAttraction = vary(b.attraction * values[Prototype::AttractionFactor], b.attraction);

    const std::vector<CMeshRefList::CEntry>& meshes = layer.Meshes.GetEntries();
    if (!meshes.empty())
    {
        const CMeshRefList::CEntry* entry = &meshes.front();
        if (meshes.size() > 1)
        {
            uint32_t r = random.Rand();
            const uint32_t total = layer.Meshes.GetTotalWeight();
            if (total != 0)
            {
                // A choice by weight: with weights 1 and 3, r is 0 to 3; 0 picks the first entry,
                // and 1 to 3 pick the second. When all weights are zero, the entries are equally
                // likely.
                r %= total;
                size_t k = 0;
                while (k + 1 < meshes.size() && r >= meshes[k].nWeight)
                    r -= meshes[k++].nWeight;
                entry = &meshes[k];
            }
            else
                entry = &meshes[r % meshes.size()];
        }
        particle->pMesh = entry->pMesh;
        particle->fMeshScale = entry->fScale;
        if (entry->bRandomRotation)
        {
            float* axis = particle->MeshAxis;
            float squared;
            // Draws again while the vector is short, since normalising one close to zero would
            // divide by almost nothing.
            do
            {
                for (int i = 0; i < 3; ++i)
                    axis[i] = random.RandSigned();
                squared = axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2];
            } while (squared < 0.1f);
            const float length = std::sqrt(squared);
            for (int i = 0; i < 3; ++i)
                axis[i] /= length;
            particle->fMeshAngle = random.RandAngle();
        }
    }

    // The frame count is tested because a remainder by zero is undefined; a bitmap may have no
    // frames.
    if (layer.pBitmap && layer.pBitmap->bRandomStartFrame && layer.pBitmap->GetNumFrames() >= 1)
        particle->nStartFrame = int32_t(random.Rand() % uint32_t(layer.pBitmap->GetNumFrames()));

    StartSubEmitters(*particle, Prototype::ATTACH_BIRTH, fTime);
}

// The start time stored here is the zero of the sub-emitter's own clock: Update and Move pass it
// the time since then.
void CPyroParticleEmitter::StartSubEmitters(CPyroParticle& particle, int32_t nAttachMode, float fTime)
{
    for (const auto& prototype : particle.pLayer->pLayer->GetSubEmitters())
        if (prototype->nAttachMode == nAttachMode)
            particle.SubEmitters.push_back({fTime, std::make_unique<CPyroParticleEmitter>(prototype.get(), this)});
}

// For the first 0.1 s after its start a sub-emitter keeps the particle even while empty, because
// it may not have emitted yet. After that it does so only while it has particles and is not
// endless.
bool CPyroParticleEmitter::KeepsDeadParticle(const CPyroParticle& particle, float fTime)
{
    // Sub-emitters that can never empty would keep their dead particle, and so the memory of every
    // particle that ever died, for ever: those leave with their particle.
    for (const CPyroSubEmitter& sub : particle.SubEmitters)
        if (fTime - sub.fStartTime < kSubEmitterGrace || (!sub.pEmitter->IsEndless() && sub.pEmitter->HasParticles()))
            return true;
    return false;
}

// Over-life curves are multiplied with the birth values afresh each step, so nothing accumulates
// except the weight in Direction. Sub-emitters are prepared from here, dead particles' ones
// included.
void CPyroParticleEmitter::Update(CPyroParticleLayerState& state, float fTime, float fTimeDelta)
{
    const Layer& layer = *state.pLayer;
    const Engine::CKeyList* p = layer.Params;
    const float T = kTimeScale * fTime;
    // Weight pulls towards larger y in 2D and smaller y in 3D.
    const float gravity = (Is3D() ? -1.0f : 1.0f) * kTimeScale * fTimeDelta * 25;
    const CPyroBitmap* bitmap = layer.pBitmap;
    const bool animated = bitmap && bitmap->GetNumFrames() >= 2;

    CPyroParticle* next = nullptr;
    for (CPyroParticle* particle = state.pHead; particle; particle = next)
    {
        // Fetched first, because the particle may be freed below.
        next = particle->pNext;
        const float age = T - particle->fBirthTime;
        // A life of zero or less counts as used up and is not divided by.
        const float lifeFraction = particle->fLife > 0 ? age / particle->fLife : 1.0f;
        // Immortal particles stay at the start of their over-life curves, but the colour below
        // still follows lifeFraction and goes on changing.
        const float u = layer.bImmortal ? 0.0f : lifeFraction;
        if (u >= 1)
        {
            // Death takes two updates at least: the first marks the particle and starts its death
            // sub-emitters, and a later one frees it once no sub-emitter holds it. Freeing it in
            // the first would destroy them before they emit.
            if (particle->bAlive)
            {
                particle->bAlive = false;
                StartSubEmitters(*particle, Prototype::ATTACH_DEATH, fTime);
            }
            else if (!KeepsDeadParticle(*particle, fTime))
            {
                FreeParticle(state, particle);
                continue;
            }
        }

        const float scale = particle->fScale;
        particle->fSpeed = p[Layer::VelocityOverLife].GetValue(u) * particle->fBirthSpeed;
        particle->fSpin = p[Layer::SpinOverLife].GetValue(u) * particle->fBirthSpin;
        particle->fMeshSpin = p[Layer::MeshSpinOverLife].GetValue(u) * particle->fBirthMeshSpin;
        particle->fNoise = p[Layer::NoiseOverLife].GetValue(u) * particle->fBirthNoise;
        particle->fAir = p[Layer::AirOverLife].GetValue(u) * particle->fBirthAir;
        particle->fOrbit = p[Layer::OrbitOverLife].GetValue(u) * particle->fBirthOrbit;
        particle->fAttraction = p[Layer::AttractionOverLife].GetValue(u) * particle->fBirthAttraction;
        particle->fOpacity = p[Layer::OpacityOverLife].GetValue(u) * particle->fBirthOpacity;
        const float widthOverLife = p[Layer::SizeXOverLife].GetValue(u);
        particle->fWidth = widthOverLife * particle->fBirthWidth * scale;
        particle->fHeight =
            (layer.bLinkedSize ? widthOverLife : p[Layer::SizeYOverLife].GetValue(u)) * particle->fBirthHeight * scale;

        // A random colour is picked once and kept, which bColorChosen records; otherwise the
        // particle would flicker from step to step.
        if (!layer.Color.bRandom)
        {
            layer.Color.GetColor(lifeFraction, particle->Color);
            particle->bColorChosen = true;
        }
        else if (!particle->bColorChosen)
        {
            layer.Color.GetColor(Engine::GetRandom().RandUnit(), particle->Color);
            particle->bColorChosen = true;
        }

        particle->nFrame = animated ? bitmap->GetAnimationFrame(particle->nStartFrame, age / kTimeScale) : 0;
        // Weight builds up in the direction, which MoveParticle multiplies by the speed. Direction
        // therefore does not stay at unit length, and a particle whose speed is zero does not
        // fall.
        particle->Direction[1] += gravity * p[Layer::WeightOverLife].GetValue(u) * particle->fBirthWeight;

        // A dead particle's sub-emitters stop emitting once their start has passed: their particles
        // play out and the dead particle can leave.
        for (CPyroSubEmitter& sub : particle->SubEmitters)
        {
            const float subTime = fTime - sub.fStartTime;
            sub.pEmitter->Prepare(particle->bAlive || subTime < kSubEmitterGrace, subTime, fTimeDelta,
                                  particle->Position[0], particle->Position[1], particle->Position[2]);
        }
    }
}

void CPyroParticleEmitter::Move(float fTime, float fTimeDelta)
{
    for (CPyroParticleLayerState& state : m_Layers)
    {
        int32_t index = 0;
        // The index is the place in the list, newest first, and starts again at 0 for each layer.
        // It reaches the collision objects and shifts as particles are born or freed, so it does
        // not identify a particle for longer than a step.
        for (CPyroParticle* particle = state.pHead; particle; particle = particle->pNext)
            MoveParticle(state, *particle, index++, fTime, fTimeDelta);
    }
}

void CPyroParticleEmitter::MoveParticle(CPyroParticleLayerState& state, CPyroParticle& particle, int32_t nIndex,
                                        float fTime, float fTimeDelta)
{
    float noise[3] = {0, 0, 0};
    const float amplitude = particle.fNoise;
    if (amplitude != 0)
    {
        // Integrates the noise over the step. As the end of one step is the start of the next, the
        // drift does not depend on how time is cut up. The shifts by 450 and 940 give the axes
        // different noise.
        const float w = 2.5f * fTime + particle.fNoisePhase;
        const float e = w + 2.5f * fTimeDelta;
        noise[0] = amplitude * 0.01f * Engine::NoiseIntegral(w, e);
        noise[1] = amplitude * 0.01f * Engine::NoiseIntegral(w + 450, e + 450);
        if (Is3D())
            noise[2] = amplitude * 0.01f * Engine::NoiseIntegral(w + 940, e + 940);
    }
    float velocity[3];
    for (int i = 0; i < 3; ++i)
        velocity[i] = particle.Direction[i] * particle.fSpeed + m_AirVector[i] * particle.fAir;

    float* position = particle.Position;
    // The noise stretches or shortens the time step for each axis, so it acts in proportion to the
    // velocity and does not move a particle at rest. The collision branch goes in straight pieces
    // without it.
    if (m_CollisionObjects.empty())
        for (int i = 0; i < 3; ++i)
            position[i] += (fTimeDelta + noise[i]) * velocity[i] * particle.fScale;
    else
    {
        // Scaled beforehand, so that the collision objects see the velocity the particle really
        // moves with.
        for (float& v : velocity)
            v *= particle.fScale;
        float remaining = fTimeDelta;
        float time = fTime;
        int last = -1;
        float direction[3];
        std::memcpy(direction, particle.Direction, sizeof(direction));
        // Finds the earliest hit, takes over its result and goes on with the time left: a hit at
        // 0.02 in a step of 0.05 leaves 0.03. The object just hit is skipped in the next round, so
        // that it does not stop the particle again on the spot.
        for (int hits = 0; remaining > 0 && hits < kMaxHitsPerStep; ++hits)
        {
            int best = -1;
            float bestTime = 0;
            float bestState[9];
            for (size_t k = 0; k < m_CollisionObjects.size(); ++k)
            {
                if (int(k) == last)
                    continue;
                float hit[9];
                // Every object works on its own copy, so changes made by one that is not the
                // earliest are dropped.
                std::memcpy(hit, position, 12);
                std::memcpy(hit + 3, velocity, 12);
                std::memcpy(hit + 6, direction, 12);
                float hitTime = remaining;
                if (m_CollisionObjects[k]->Collide(time, remaining, particle.fWidth, particle.fHeight, hit, hit + 3,
                                                   hit + 6, nIndex, &hitTime, 0) &&
                    (best < 0 || hitTime < bestTime))
                {
                    best = int(k);
                    // Kept within the time left, so that remaining cannot become negative.
                    bestTime = std::fmin(std::fmax(hitTime, 0.0f), remaining);
                    std::memcpy(bestState, hit, sizeof(hit));
                }
            }
            if (best < 0)
                break;
            remaining -= bestTime;
            time += bestTime;
            last = best;
            std::memcpy(position, bestState, 12);
            std::memcpy(velocity, bestState + 3, 12);
            std::memcpy(direction, bestState + 6, 12);
        }
        // What is left of the step is travelled in a straight line, also when the limit on hits
        // ended the loop.
        for (int i = 0; i < 3; ++i)
            position[i] += remaining * velocity[i];
        // Only the direction outlasts the step. The next one builds the velocity again from
        // Direction, speed and air, so a bounce has to be expressed in the direction to last.
        std::memcpy(particle.Direction, direction, sizeof(direction));
    }

    const float orbit = particle.fOrbit;
    const float attraction = particle.fAttraction;
    if (orbit != 0 || attraction != 0)
    {
        float ox = position[0] - particle.EmitterPosition[0];
        float oy = position[1] - particle.EmitterPosition[1];
        if (orbit != 0)
        {
            const float a = orbit * fTimeDelta;
            const float c = std::cos(a), s = std::sin(a);
            // Held in a temporary because the next line still needs the old ox. A quarter turn
            // takes the offset (10, 0) to (0, 10); z is left alone.
            const float rx = c * ox - s * oy;
            oy = s * ox + c * oy;
            ox = rx;
            // The quad turns along with its orbit, except in layers that face the camera.
            if (state.pLayer->nOrientation != Layer::ORIENTATION_CAMERA)
                particle.fAngle += a;
        }
        if (attraction != 0)
        {
            // Takes away a share of the distance: an attraction of 2 over a step of 0.05 leaves
            // 0.9 of it. A negative value pushes outwards.
            ox *= 1 - attraction * fTimeDelta;
            oy *= 1 - attraction * fTimeDelta;
        }
        position[0] = particle.EmitterPosition[0] + ox;
        position[1] = particle.EmitterPosition[1] + oy;
    }
    particle.fAngle += particle.fSpin * fTimeDelta;
    particle.fMeshAngle += particle.fMeshSpin * fTimeDelta;

    // Sub-emitters move on their own clock, the same one Update gave to Prepare, which keeps their
    // noise continuous.
    for (CPyroSubEmitter& sub : particle.SubEmitters)
        sub.pEmitter->Move(fTime - sub.fStartTime, fTimeDelta);
}

} // namespace PyroParticles
