/*
 * Builds the live state of an emitter from its prototype and gives its owner the calls to place,
 * colour, query and empty it. The constructor makes one layer state per prototype layer; particles
 * hang in that state as a doubly linked list, and a particle may own further emitters. Calls that
 * concern the whole tree, such as counting or setting the camera, go from layer to particle to
 * sub-emitter and recurse. Reset and the destructor return particles to the pool through
 * ClearLayer and FreeParticle. The prototype has to outlive the emitter, because the layer states
 * point to its layers.
 */
#include "engine/pyro/CPyroParticleEmitter.h"

#include "engine/pyro/CPyroFile.h"
#include "engine/pyro/CPyroParticleLibrary.h"

#include <cassert>
#include <cmath>
#include <cstring>

namespace PyroParticles
{

// Inserts the particle as the newest. In an empty list it becomes the tail as well; nParticles is
// left to the caller.
void CPyroParticleLayerState::LinkHead(CPyroParticle* pParticle)
{
    pParticle->pPrev = nullptr;
    pParticle->pNext = pHead;
    if (pHead)
        pHead->pPrev = pParticle;
    else
        pTail = pParticle;
    pHead = pParticle;
}

// A missing neighbour means the particle is at that end, so pHead or pTail moves instead; removing
// the sole particle sets both to null. The particle must be in this list, or the ends of the wrong
// list change.
void CPyroParticleLayerState::Unlink(CPyroParticle* pParticle)
{
    if (pParticle->pPrev)
        pParticle->pPrev->pNext = pParticle->pNext;
    else
        pHead = pParticle->pNext;
    if (pParticle->pNext)
        pParticle->pNext->pPrev = pParticle->pPrev;
    else
        pTail = pParticle->pPrev;
    pParticle->pPrev = pParticle->pNext = nullptr;
}

CPyroParticleEmitter::CPyroParticleEmitter(const CPyroParticleEmitterPrototype* pPrototype,
                                           CPyroParticleEmitter* pParent)
    : m_pPrototype(pPrototype), m_pParent(pParent), m_pTop(pParent ? pParent->m_pTop : this),
      m_pLibrary(pPrototype->GetFile()->GetLibrary())
{
    std::memcpy(m_BlendColor, pPrototype->BlendColor, sizeof(m_BlendColor));
    std::memcpy(m_AirVector, pPrototype->AirVector, sizeof(m_AirVector));
    // Sub-emitters see the camera their top-level emitter was last given.
    std::memcpy(m_CameraMatrix, m_pTop->m_CameraMatrix, sizeof(m_CameraMatrix));

    // Sized once: particles point back to their state through pLayer, so growing the vector later
    // would leave those pointers dangling.
    m_Layers.resize(pPrototype->GetLayers().size());
    for (size_t i = 0; i < m_Layers.size(); ++i)
    {
        CPyroParticleLayerState& state = m_Layers[i];
        const CPyroParticleLayer& layer = *pPrototype->GetLayers()[i];
        state.pLayer = &layer;
        state.pEmitter = this;
        state.Pivot[0] = layer.Pivot[0];
        state.Pivot[1] = layer.Pivot[1];
        // The rotation that the layer's axis angles give never changes.
        state.bAxisRotation = layer.AxisAngles[0] != 0 || layer.AxisAngles[1] != 0 || layer.AxisAngles[2] != 0;
        // The product is Rz * Ry * Rx for column vectors, with angles in radians. Angles of 0, 0
        // and pi/2 give the rows (0, -1, 0), (1, 0, 0), (0, 0, 1), which turn the x axis onto y.
        const float s1 = std::sin(layer.AxisAngles[0]), c1 = std::cos(layer.AxisAngles[0]);
        const float s2 = std::sin(layer.AxisAngles[1]), c2 = std::cos(layer.AxisAngles[1]);
        const float s3 = std::sin(layer.AxisAngles[2]), c3 = std::cos(layer.AxisAngles[2]);
        const float rotation[3][3] = {{c2 * c3, s1 * s2 * c3 - c1 * s3, c1 * s2 * c3 + s1 * s3},
                                      {c2 * s3, s1 * s2 * s3 + c1 * c3, c1 * s2 * s3 - s1 * c3},
                                      {-s2, s1 * c2, c1 * c2}};
        std::memcpy(state.AxisRotation, rotation, sizeof(rotation));
    }
}

CPyroParticleEmitter::~CPyroParticleEmitter()
{
    Reset();
}

// Unlinking comes first because it reads the links inside the record. The explicit destructor call
// destroys the SubEmitters vector, and so each sub-emitter with its own particles, before the
// record goes back to the pool. A caller walking the list has to fetch pNext beforehand.
void CPyroParticleEmitter::FreeParticle(CPyroParticleLayerState& state, CPyroParticle* pParticle)
{
    state.Unlink(pParticle);
    --state.nParticles;
    pParticle->~CPyroParticle();
    CPyroParticlePool::Free(pParticle);
}

void CPyroParticleEmitter::ClearLayer(CPyroParticleLayerState& state)
{
    while (state.pHead)
        FreeParticle(state, state.pHead);
    state.nParticles = 0;
    state.fRemainder = 0;
    // With the flag cleared, a burst layer counts as still emitting again.
    state.bBurstDone = false;
}

void CPyroParticleEmitter::Reset()
{
    for (CPyroParticleLayerState& state : m_Layers)
        ClearLayer(state);
}

// Steps with the stored emitting flag and position, which start as true and the origin.
void CPyroParticleEmitter::Prepare(float fTime, float fTimeDelta)
{
    Prepare(m_bEmitting, fTime, fTimeDelta, m_Position[0], m_Position[1], m_Position[2]);
}

void CPyroParticleEmitter::SetCameraMatrix(const float* pMatrix44)
{
    // Takes the upper left 3x3 of a matrix with rows of four: m_CameraMatrix[1][2] comes from
    // element 6.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m_CameraMatrix[r][c] = pMatrix44[r * 4 + c];
    // The axes follow at once, not only from the next Prepare: the renderer hands over the camera
    // right before it draws, and quads still facing the camera of an earlier frame (or none, for an
    // effect just made) are drawn turned away, thin streaks seen from the side.
    for (CPyroParticleLayerState& state : m_Layers)
        UpdateAxes(state);
    // Sub-emitters copied the matrix when they were made, so a new one has to be handed to each.
    // Layers that define no sub-emitters are skipped without walking their particles.
    for (CPyroParticleLayerState& state : m_Layers)
        if (!state.pLayer->GetSubEmitters().empty())
            for (CPyroParticle* p = state.pHead; p; p = p->pNext)
                for (CPyroSubEmitter& sub : p->SubEmitters)
                    sub.pEmitter->SetCameraMatrix(pMatrix44);
}

void CPyroParticleEmitter::SetLocalMatrix(const float* pMatrix34)
{
    static const float kIdentity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    std::memcpy(m_LocalMatrix, pMatrix34, sizeof(m_LocalMatrix));
    // Bit for bit: a matrix that is only nearly the identity is still applied.
    m_bLocalIsIdentity = std::memcmp(m_LocalMatrix, kIdentity, sizeof(kIdentity)) == 0;
}

void CPyroParticleEmitter::SetDirectionMatrix(const float* pMatrix33)
{
    // Nine floats without padding, unlike the rows of four that SetCameraMatrix takes.
    std::memcpy(m_DirectionMatrix, pMatrix33, sizeof(m_DirectionMatrix));
}

void CPyroParticleEmitter::SetAirVector(float x, float y, float z)
{
    SetComponents(m_AirVector, {x, y, z});
}

void CPyroParticleEmitter::GetAirVector(float* pX, float* pY, float* pZ) const
{
    GetComponents(m_AirVector, {pX, pY, pZ});
}

void CPyroParticleEmitter::SetBlendColor(float r, float g, float b, float a)
{
    SetComponents(m_BlendColor, {r, g, b, a});
}

void CPyroParticleEmitter::GetBlendColor(float* pR, float* pG, float* pB, float* pA) const
{
    GetComponents(m_BlendColor, {pR, pG, pB, pA});
}

void CPyroParticleEmitter::SetColor(float r, float g, float b, float a)
{
    SetComponents(m_Color, {r, g, b, a});
}

void CPyroParticleEmitter::GetColor(float* pR, float* pG, float* pB, float* pA) const
{
    GetComponents(m_Color, {pR, pG, pB, pA});
}

// The emitter's own lists are enough: sub-emitters live on particles, so without a particle here
// there are none below either.
bool CPyroParticleEmitter::HasParticles() const
{
    for (const CPyroParticleLayerState& state : m_Layers)
        if (state.pHead)
            return true;
    return false;
}

// A layer that is not a burst keeps this true whatever m_bEmitting says. False needs every layer
// to be a burst that is done, or no layers at all.
bool CPyroParticleEmitter::IsStillEmitting() const
{
    for (const CPyroParticleLayerState& state : m_Layers)
        if (!state.pLayer->bBurst || !state.bBurstDone)
            return true;
    return false;
}

// Includes the sub-emitters at every depth: 3 particles that each carry a sub-emitter with 5
// particles count as 3 + 15 = 18.
int32_t CPyroParticleEmitter::GetNumParticles() const
{
    int32_t count = 0;
    for (const CPyroParticleLayerState& state : m_Layers)
    {
        count += state.nParticles;
        if (!state.pLayer->GetSubEmitters().empty())
            for (const CPyroParticle* p = state.pHead; p; p = p->pNext)
                for (const CPyroSubEmitter& sub : p->SubEmitters)
                    count += sub.pEmitter->GetNumParticles();
    }
    return count;
}

void CPyroParticleEmitter::AddCollisionObject(IPyroCollisionObject* pObject)
{
    // Room for 8 at first, doubling when full.
    if (m_CollisionObjects.capacity() == 0)
        m_CollisionObjects.reserve(8);
    // Only the pointer is kept, so the object must stay valid while the emitter uses it. Adding it
    // twice stores it twice, and Reset does not empty the list.
    m_CollisionObjects.push_back(pObject);
}

void CPyroParticleEmitter::SetOffset(float x, float y, float z)
{
    SetComponents(m_Offset, {x, y, z});
}

void CPyroParticleEmitter::GetOffset(float* pX, float* pY, float* pZ) const
{
    GetComponents(m_Offset, {pX, pY, pZ});
}

void CPyroParticleEmitter::GetOffsetVector(float* pVector) const
{
    std::memcpy(pVector, m_Offset, sizeof(m_Offset));
}

void CPyroParticleEmitter::SetParticleCallback(PyroParticleCallback pCallback, void* pData)
{
    m_pCallback = pCallback;
    m_pCallbackData = pData;
}

} // namespace PyroParticles
