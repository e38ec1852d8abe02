#pragma once

#include "engine/pyro/CKeyList.h"
#include "engine/pyro/CPyroAse.h"
#include "engine/pyro/CStringBase.h"
#include "engine/pyro/Pyro.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace Engine
{
class CArchive;
}

namespace PyroParticles
{

class CPyroBitmap;
class CPyroFile;
class CPyroParticleEmitterPrototype;
class CPyroParticleLibrary;

// The component setters and getters of prototypes and emitters: air vectors, colours, offsets.
inline void SetComponents(float* pDst, std::initializer_list<float> values)
{
    for (float value : values)
        *pDst++ = value;
}
inline void GetComponents(const float* pSrc, std::initializer_list<float*> out)
{
    for (float* value : out)
        *value = *pSrc++;
}

// Visits the bitmaps that layers refer to, through sub-emitters too.
class IPyroParticleShapeVisitor
{
public:
    virtual ~IPyroParticleShapeVisitor() = default;
    virtual void Visit(const CPyroBitmap* pBitmap) = 0;
};

// Finds out whether any layer refers to one bitmap.
class CPyroParticleShapeIsUsedVisitor : public IPyroParticleShapeVisitor
{
public:
    explicit CPyroParticleShapeIsUsedVisitor(const CPyroBitmap* pBitmap) : m_pBitmap(pBitmap) {}
    void Visit(const CPyroBitmap* pBitmap) override { m_bFound = m_bFound || pBitmap == m_pBitmap; }
    bool IsFound() const { return m_bFound; }

private:
    const CPyroBitmap* m_pBitmap;
    bool m_bFound = false;
};

// A particle's colour over its life: keys of (life fraction, red, green, blue, alpha), linear
// between keys, optionally repeated or sampled once at random.
struct CPyroColorGradient
{
    struct CKey
    {
        float time;
        float color[4];
    };

    std::vector<CKey> Keys;
    int32_t nRepeat = 1; // below 2: once
    bool bRandom = false;

    // The colour at x; white for a gradient without keys.
    void GetColor(float x, float* pColor) const;
};

// One kind of particle of a prototype: bitmap, blending, colour and 42 keyframed parameters, with
// its own sub-emitter prototypes that ride on its particles. Read-only once loaded; filled by the
// reader, or field by field when an effect is written.
class CPyroParticleLayer
{
public:
    // In the order the file stores them. Birth values are evaluated at the emitter's time, over-life
    // values at a particle's life fraction and multiply the birth value.
    enum EParam
    {
        Life, // time units of 1/50 s
        SizeX,
        Spin, // radians per second
        Velocity,
        Rate, // particles per second
        Opacity,
        Noise,
        LifeVariation,
        SizeXVariation,
        RateVariation,
        NoiseVariation,
        VelocityVariation,
        SizeXOverLife,
        NoiseOverLife,
        VelocityOverLife,
        SpinOverLife,
        SizeY,
        SizeYVariation,
        SizeYOverLife,
        Weight,
        WeightOverLife,
        WeightVariation,
        Air,
        AirVariation,
        AirOverLife,
        OpacityOverLife,
        OpacityVariation,
        Reserved,
        ReservedVariation,
        Spare3,
        ConeMin, // radians
        ConeMax,
        Orbit,
        Attraction,
        Spare1,
        Spare2,
        OrbitOverLife,
        AttractionOverLife,
        SpinVariation,
        MeshSpin,
        MeshSpinVariation,
        MeshSpinOverLife,
        NUM_PARAMS
    };
    static const char* GetParamName(int32_t nParam);

    // How a newborn particle's quad angle is chosen.
    enum EDirection
    {
        DIRECTION_RELATIVE = 0, // direction angle plus the emission angle
        DIRECTION_RANDOM = 1,
        DIRECTION_FIXED = 2 // direction angle alone
    };
    // How the quads of 3D effects face: their own axes, the camera, or the emitter's direction.
    enum EOrientation
    {
        ORIENTATION_AXES = 0,
        ORIENTATION_CAMERA = 1,
        ORIENTATION_DIRECTION = 2
    };
    // Stored layer flags.
    enum
    {
        FLAG_BURST = 1,
        FLAG_IMMORTAL = 2,
        FLAG_RANDOM_SPIN_DIRECTION = 4,
        FLAG_RANDOM_ORBIT_DIRECTION = 16,
        FLAG_SEPARATE_SIZE = 32
    };

    CPyroParticleLayer(CPyroParticleEmitterPrototype* pPrototype);
    CPyroParticleLayer(const CPyroParticleLayer&) = delete;
    CPyroParticleLayer& operator=(const CPyroParticleLayer&) = delete;
    ~CPyroParticleLayer();

    // The stored layer record of file version nVersion. Throws CPyroException for an orientation type
    // the drawing does not know and for sub-emitters nested deeper than kMaxNesting.
    void Deserialize(Engine::CArchive& archive, int32_t nVersion, int32_t nDepth);
    void Serialize(Engine::CArchive& archive) const;
    void Accept(IPyroParticleShapeVisitor& visitor) const;

    uint32_t GetFlags() const;
    // Adds an empty sub-emitter prototype.
    CPyroParticleEmitterPrototype& AddSubEmitter();

    CPyroParticleEmitterPrototype* GetPrototype() const { return m_pPrototype; }
    CPyroFile* GetFile() const;
    const std::vector<std::unique_ptr<CPyroParticleEmitterPrototype>>& GetSubEmitters() const { return m_SubEmitters; }

    Engine::CKeyList Params[NUM_PARAMS];
    Engine::CStringBase Name;
    CPyroBitmap* pBitmap = nullptr;
    bool bAdditive = true;
    bool bFlipU = false, bFlipV = false;
    bool bBurst = false, bImmortal = false, bRandomSpinDirection = false, bRandomOrbitDirection = false;
    bool bLinkedSize = true; // height follows width
    bool bNewestFirst = false;
    bool bAlphaSource = true; // source factor SRCALPHA, else ONE
    float fAttachment = 0;    // 0: particles stay where they were born; 1: they move with the emitter
    int32_t nOrientation = ORIENTATION_CAMERA;
    float AxisAngles[3] = {0, 0, 0}; // radians
    int32_t nBurstCount = 1;
    float Pivot[2] = {0, 0}; // in half extents; 0, 0 is the quad's centre
    int32_t nDirectionMode = DIRECTION_RELATIVE;
    int32_t nDirectionAngle = 0; // degrees
    CPyroColorGradient Color;
    CMeshRefList Meshes;

private:
    CPyroParticleEmitterPrototype* m_pPrototype;
    std::vector<std::unique_ptr<CPyroParticleEmitterPrototype>> m_SubEmitters;
};

// An emitter as stored: its parameters, emission shape and layers. Emitters (CPyroParticleEmitter)
// are instances of it.
class CPyroParticleEmitterPrototype : public IPyroParticleEmitterPrototype
{
public:
    // In the order the file stores them; evaluated at the emitter's time. Factors multiply the birth
    // value of the layer parameter of the same stem.
    enum EParam
    {
        LifeFactor,
        SizeFactor,
        RateFactor,
        SpinFactor,
        VelocityFactor,
        OpacityFactor,
        NoiseFactor,
        EmissionAngle,  // radians
        EmissionSpread, // radians, full width
        WeightFactor,
        ParticleScale,
        ShapeAngle, // radians
        ShapeWidth,
        ShapeHeight,
        BlendColorAmount,
        AirFactor,
        ReservedFactor,
        OrbitFactor,
        AttractionFactor,
        MeshSpinFactor,
        NUM_PARAMS
    };
    static const char* GetParamName(int32_t nParam);

    enum EShape
    {
        SHAPE_POINT = 0,
        SHAPE_LINE = 1,
        SHAPE_ELLIPSE = 2, // outline
        SHAPE_FILLED_ELLIPSE = 3,
        SHAPE_RECTANGLE = 4
    };
    // When a sub-emitter starts on its particle.
    enum EAttach
    {
        ATTACH_BIRTH = 0,
        ATTACH_DEATH = 1
    };
    // Stored prototype flags.
    enum
    {
        FLAG_3D = 1
    };

    // Sub-emitters may nest this deep; effects need a few levels, and a limit keeps the reader's
    // recursion bounded on any input.
    static const int32_t kMaxNesting = 16;

    CPyroParticleEmitterPrototype(CPyroFile* pFile, CPyroParticleLayer* pParentLayer);
    CPyroParticleEmitterPrototype(const CPyroParticleEmitterPrototype&) = delete;
    CPyroParticleEmitterPrototype& operator=(const CPyroParticleEmitterPrototype&) = delete;
    ~CPyroParticleEmitterPrototype() override;

    // The stored prototype record of file version nVersion, nDepth levels below a top-level one.
    void Deserialize(Engine::CArchive& archive, int32_t nVersion, int32_t nDepth);
    void Serialize(Engine::CArchive& archive) const;
    void Accept(IPyroParticleShapeVisitor& visitor) const;
    // The fewest bytes a stored prototype of the version takes: counts of them are checked against it.
    static int64_t GetMinStoredBytes(int32_t nVersion);

    CPyroParticleLayer& AddLayer();

    bool Is3D() const override;
    const char* GetName() const override { return Name.c_str(); }
    void SetAirVector(float x, float y, float z) override;
    void GetAirVector(float* pX, float* pY, float* pZ) const override;
    void SetBlendColor(float r, float g, float b, float a) override;
    void GetBlendColor(float* pR, float* pG, float* pB, float* pA) const override;
    void SetUserData(void* pData) override { m_pUserData = pData; }
    void* GetUserData() const override { return m_pUserData; }
    float GetStoredValue() const override { return fStoredValue; }
    bool IsEndless() const override;

    CPyroFile* GetFile() const { return m_pFile; }
    CPyroParticleLayer* GetParentLayer() const { return m_pParentLayer; }
    CPyroParticleEmitterPrototype* GetParentPrototype() const;
    const std::vector<std::unique_ptr<CPyroParticleLayer>>& GetLayers() const { return m_Layers; }

    Engine::CKeyList Params[NUM_PARAMS];
    Engine::CStringBase Name;
    float BlendColor[4] = {0.5f, 0.5f, 0.5f, 1};
    float AirVector[3] = {0, 0, 0};
    bool bGrid = false, bReverse = false, bBothSides = false;
    int32_t nGridCount1 = 1, nGridCount2 = 1;
    int32_t nShape = SHAPE_POINT;
    int32_t nAttachMode = ATTACH_BIRTH;
    float fStoredValue = 100;
    bool b3D = false;

private:
    CPyroFile* m_pFile;
    CPyroParticleLayer* m_pParentLayer;
    std::vector<std::unique_ptr<CPyroParticleLayer>> m_Layers;
    void* m_pUserData = nullptr;
};

} // namespace PyroParticles
