#pragma once

#include "engine/pyro/CPyroAse.h"
#include "engine/pyro/CPyroParticleEmitterPrototype.h"
#include "engine/pyro/Pyro.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace PyroParticles
{

class CPyroParticleEmitter;
class CPyroParticleLibrary;
struct CPyroParticleLayerState;
struct CPyroBirthValues;

// A sub-emitter riding on a particle, and when it started (seconds of the particle's emitter).
struct CPyroSubEmitter
{
    float fStartTime;
    std::unique_ptr<CPyroParticleEmitter> pEmitter;
};

// One particle. Records come from the shared pool (CPyroParticlePool) and live in their layer
// state's list, newest at the head. Sizes and lifetimes are in the units of the layer parameters.
struct CPyroParticle
{
    CPyroParticleLayerState* pLayer = nullptr;
    CPyroParticle* pPrev = nullptr; // towards the head (newer)
    CPyroParticle* pNext = nullptr; // towards the tail (older)

    float Position[3] = {};
    float Direction[3] = {}; // the unit emission direction, bent by gravity
    float fAngle = 0;        // rotation of the quad, radians
    float fSpeed = 0, fSpin = 0, fMeshSpin = 0;
    float fMeshAngle = 0;
    float fScale = 1;
    float fNoise = 0, fAir = 0, fOrbit = 0, fAttraction = 0;
    float fNoisePhase = 0;
    float fWidth = 0, fHeight = 0;
    float EmitterPosition[3] = {}; // at birth
    float Offset[3] = {};          // from the emitter, at birth
    float fOpacity = 0;
    float Color[4] = {1, 1, 1, 1};
    float BlendColor[4] = {};
    float fBlendAmount = 0;

    float fBirthTime = 0, fLife = 0;
    float fBirthOpacity = 0, fBirthSpeed = 0, fBirthSpin = 0, fBirthMeshSpin = 0, fBirthNoise = 0;
    float fBirthWidth = 0, fBirthHeight = 0, fBirthWeight = 0, fBirthAir = 0, fBirthOrbit = 0;
    float fBirthAttraction = 0, fReserved = 0;

    const CPyroAse::CMesh* pMesh = nullptr;
    float MeshAxis[3] = {0, 0, 1};
    float fMeshScale = 1;

    bool bAlive = true;
    bool bColorChosen = false;
    int32_t nFrame = 0, nStartFrame = 0;

    std::vector<CPyroSubEmitter> SubEmitters;
};

// One layer of one emitter: its particles and what the emission and drawing carry between steps.
struct CPyroParticleLayerState
{
    const CPyroParticleLayer* pLayer = nullptr;
    CPyroParticleEmitter* pEmitter = nullptr;
    CPyroParticle* pHead = nullptr; // newest
    CPyroParticle* pTail = nullptr; // oldest
    int32_t nParticles = 0;
    float fRemainder = 0; // emission carried to the next step
    bool bBurstDone = false;
    bool bAxisRotation = false; // the layer has axis angles
    float AxisRotation[3][3] = {};
    float Axes[3][3] = {}; // width axis, height axis, normal of 3D quads
    // Drawing: the frame being drawn, its size and texture rectangle, and the layer's pivot.
    float UV[4] = {0, 0, 1, 1}; // u left, v top, u right, v bottom
    float FrameSize[2] = {64, 64};
    float Pivot[2] = {0, 0};

    void LinkHead(CPyroParticle* pParticle);
    void Unlink(CPyroParticle* pParticle);
};

// A live instance of an emitter prototype: what the renderer extension and the GUI's particle
// widgets drive every frame. Sub-emitters are instances too, owned by the particle they ride on;
// they take their 3D flag, scale, offset and local matrix from the top-level emitter.
class CPyroParticleEmitter : public IPyroParticleEmitter
{
public:
    static constexpr float kTimeScale = 50;

    CPyroParticleEmitter(const CPyroParticleEmitterPrototype* pPrototype, CPyroParticleEmitter* pParent);
    CPyroParticleEmitter(const CPyroParticleEmitter&) = delete;
    CPyroParticleEmitter& operator=(const CPyroParticleEmitter&) = delete;
    ~CPyroParticleEmitter() override;

    void Reset() override;
    int32_t Render() override;
    int32_t Render(int32_t nCount, int32_t nFlags) override;
    void Prepare(float fTime, float fTimeDelta) override;
    void Prepare(bool bEmitting, float fTime, float fTimeDelta, float x, float y, float z) override;
    void Move(float fTime, float fTimeDelta) override;
    bool Is3D() const override { return m_pPrototype->Is3D(); }
    const char* GetName() const override { return m_pPrototype->GetName(); }
    void SetCameraMatrix(const float* pMatrix44) override;
    void SetLocalMatrix(const float* pMatrix34) override;
    void SetDirectionMatrix(const float* pMatrix33) override;
    void SetAirVector(float x, float y, float z) override;
    void GetAirVector(float* pX, float* pY, float* pZ) const override;
    void SetBlendColor(float r, float g, float b, float a) override;
    void GetBlendColor(float* pR, float* pG, float* pB, float* pA) const override;
    void SetColor(float r, float g, float b, float a) override;
    void GetColor(float* pR, float* pG, float* pB, float* pA) const override;
    bool HasParticles() const override;
    bool IsStillEmitting() const override;
    int32_t GetNumParticles() const override;
    void AddCollisionObject(IPyroCollisionObject* pObject) override;
    void SetOffset(float x, float y, float z) override;
    void GetOffset(float* pX, float* pY, float* pZ) const override;
    void SetScale(float fScale) override { m_fScale = fScale; }
    float GetScale() const override { return m_fScale; }
    void SetParticleCallback(PyroParticleCallback pCallback, void* pData) override;
    void SetUserData(void* pData) override { m_pUserData = pData; }
    void* GetUserData() const override { return m_pUserData; }
    float GetStoredValue() const override { return m_pPrototype->GetStoredValue(); }
    bool IsEndless() const override { return m_pPrototype->IsEndless(); }
    void GetOffsetVector(float* pVector) const override;
    float GetTimeScale() const override { return kTimeScale; }

    const CPyroParticleEmitterPrototype* GetPrototype() const { return m_pPrototype; }
    CPyroParticleEmitter* GetParent() const { return m_pParent; }
    const std::vector<CPyroParticleLayerState>& GetLayerStates() const { return m_Layers; }
    std::vector<CPyroParticleLayerState>& GetLayerStates() { return m_Layers; }
    // The emitter parameters at the last Prepare.
    float GetCurrentValue(int32_t nParam) const { return m_Values[nParam]; }
    // The basis the direction vector gives (rows: width axis, height axis, normal).
    const float (*GetDirectionBasis() const)[3] { return m_DirectionBasis; }

    // Draws the particles from pTail back to pHead (or the other way, by the layer's order) of one
    // layer; the list may run through the states of several emitters of one prototype.
    int32_t RenderLayer(CPyroParticleLayerState& state, CPyroParticle* pHead, CPyroParticle* pTail, int32_t nCount,
                        int32_t nFlags);

private:
    // Simulation (CPyroParticleEmitter_Simulation.cpp).
    void UpdateAxes(CPyroParticleLayerState& state);
    void Emit(CPyroParticleLayerState& state, bool bEmitting, float fTime, float fTimeDelta);
    void Birth(CPyroParticleLayerState& state, const CPyroBirthValues& b, int64_t j, float fTime);
    // Position, direction and quad angle of a particle born at slot j of the emission shape.
    void ShapePosition(const CPyroBirthValues& b, int64_t j, CPyroParticle& particle) const;
    static bool KeepsDeadParticle(const CPyroParticle& particle, float fTime);
    void Update(CPyroParticleLayerState& state, float fTime, float fTimeDelta);
    void MoveParticle(CPyroParticleLayerState& state, CPyroParticle& particle, int32_t nIndex, float fTime,
                      float fTimeDelta);
    void StartSubEmitters(CPyroParticle& particle, int32_t nAttachMode, float fTime);
    void FreeParticle(CPyroParticleLayerState& state, CPyroParticle* pParticle);
    void ClearLayer(CPyroParticleLayerState& state);

    // Drawing (CPyroParticleEmitter_Render.cpp).
    void SetUpFrame(CPyroParticleLayerState& state, int32_t nFrame);
    void WriteQuad(const CPyroParticleLayerState& state, const CPyroParticle& particle);

    const CPyroParticleEmitterPrototype* m_pPrototype;
    CPyroParticleEmitter* m_pParent;
    CPyroParticleEmitter* m_pTop; // the top-level emitter (this one when it has no parent)
    CPyroParticleLibrary* m_pLibrary;

    float m_BlendColor[4];
    float m_Color[4] = {1, 1, 1, 1};
    float m_fScale = 1;
    float m_Offset[3] = {0, 0, 0};
    float m_Values[CPyroParticleEmitterPrototype::NUM_PARAMS] = {};
    float m_DirectionVector[3] = {0, 0, 0};
    float m_DirectionBasis[3][3] = {};
    float m_DirectionMatrix[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    float m_Position[3] = {0, 0, 0};
    bool m_bEmitting = true;
    float m_AirVector[3];
    float m_CameraMatrix[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    float m_LocalMatrix[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    bool m_bLocalIsIdentity = true;
    PyroParticleCallback m_pCallback = nullptr;
    void* m_pCallbackData = nullptr;
    void* m_pUserData = nullptr;
    std::vector<CPyroParticleLayerState> m_Layers;
    std::vector<IPyroCollisionObject*> m_CollisionObjects;
};

} // namespace PyroParticles
