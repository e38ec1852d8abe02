/*
 * Holds the stored description of emitters: it sets the defaults, loads and saves the description,
 * and evaluates colour gradients. The data is a tree in which a prototype owns layers and a layer
 * owns the prototypes of its sub-emitters, so Deserialize, Serialize and Accept each recurse
 * through both classes in turn. Deserialize takes the fields in a fixed order and fills in what
 * older versions lack, while Serialize writes the newest layout only. A field added to one has to
 * be added to the other at the same place, and to the minimum byte counts.
 */
#include "engine/pyro/CPyroParticleEmitterPrototype.h"

#include "engine/pyro/CArchive.h"
#include "engine/pyro/CPyroFile.h"
#include "engine/pyro/Exceptions.h"

#include <cassert>
#include <cmath>

namespace PyroParticles
{

using Engine::CArchive;

namespace
{
// Indexed by the layer's EParam values, so the names must stand in the order of that enum. A name
// too many does not compile, but one too few leaves a null pointer at the end.
const char* const kLayerParamNames[CPyroParticleLayer::NUM_PARAMS] = {"Life",
                                                                      "SizeX",
                                                                      "Spin",
                                                                      "Velocity",
                                                                      "Rate",
                                                                      "Opacity",
                                                                      "Noise",
                                                                      "LifeVariation",
                                                                      "SizeXVariation",
                                                                      "RateVariation",
                                                                      "NoiseVariation",
                                                                      "VelocityVariation",
                                                                      "SizeXOverLife",
                                                                      "NoiseOverLife",
                                                                      "VelocityOverLife",
                                                                      "SpinOverLife",
                                                                      "SizeY",
                                                                      "SizeYVariation",
                                                                      "SizeYOverLife",
                                                                      "Weight",
                                                                      "WeightOverLife",
                                                                      "WeightVariation",
                                                                      "Air",
                                                                      "AirVariation",
                                                                      "AirOverLife",
                                                                      "OpacityOverLife",
                                                                      "OpacityVariation",
                                                                      "Reserved",
                                                                      "ReservedVariation",
                                                                      "Spare3",
                                                                      "ConeMin",
                                                                      "ConeMax",
                                                                      "Orbit",
                                                                      "Attraction",
                                                                      "Spare1",
                                                                      "Spare2",
                                                                      "OrbitOverLife",
                                                                      "AttractionOverLife",
                                                                      "SpinVariation",
                                                                      "MeshSpin",
                                                                      "MeshSpinVariation",
                                                                      "MeshSpinOverLife"};

const char* const kEmitterParamNames[CPyroParticleEmitterPrototype::NUM_PARAMS] = {
    "LifeFactor",    "SizeFactor",     "RateFactor",    "SpinFactor",       "VelocityFactor",
    "OpacityFactor", "NoiseFactor",    "EmissionAngle", "EmissionSpread",   "WeightFactor",
    "ParticleScale", "ShapeAngle",     "ShapeWidth",    "ShapeHeight",      "BlendColorAmount",
    "AirFactor",     "ReservedFactor", "OrbitFactor",   "AttractionFactor", "MeshSpinFactor"};

// The fewest bytes a stored record can take (every list empty, every string empty), to check counts
// against the bytes left before anything is made for them.
const int64_t kKeyListBytes = 8;
// Five floats: the time and four colour components.
const int64_t kColorKeyBytes = 20;

// Adds up the fields that a layer of this version always has; the bitmap id is left out because it
// follows only when the layer has a bitmap. From 0x27000 on there are 42 key lists, so 42 * 8 + 89
// = 425 bytes. If the result were larger than a real minimal layer, valid files could be refused.
int64_t minLayerBytes(int32_t nVersion)
{
    // The groups match the readParams calls in the layer's Deserialize: Life to SpinOverLife,
    // Weight to OpacityOverLife, Reserved to Spare3, ConeMin to SpinVariation and MeshSpin to
    // MeshSpinOverLife.
    int64_t keyLists = 16 + 7 + 3 + 9 + 3;
    keyLists += nVersion >= 0x26000 ? 3 : 0;
    keyLists += nVersion >= 0x27000 ? 1 : 0;
    // has bitmap, name, additive, direction mode and angle, flips, flags, gradient (count, repeat,
    // random), attachment, newest first, sub-emitter count, orientation, axis angles, mesh count,
    // alpha source, burst count, pivot
    return keyLists * kKeyListBytes + 4 + 1 + 4 + 8 + 8 + 4 + 12 + 4 + 4 + 4 + 4 + 12 + 4 + 4 + 4 + 8;
}

// nLast is included. The lists lie in the file in enum order without any tag, so renumbering the
// parameters changes the file format.
void readParams(CArchive& archive, int32_t nVersion, Engine::CKeyList* pParams, int32_t nFirst, int32_t nLast)
{
    for (int32_t i = nFirst; i <= nLast; ++i)
        pParams[i].ReadKeyList(archive, nVersion);
}

void writeParams(CArchive& archive, const Engine::CKeyList* pParams, int32_t nFirst, int32_t nLast)
{
    for (int32_t i = nFirst; i <= nLast; ++i)
        pParams[i].WriteKeyList(archive);
}
} // namespace

// Keys must be sorted by time. Without keys the colour is opaque white; before the first key and,
// when nothing repeats, after the last one the end colours hold.
void CPyroColorGradient::GetColor(float x, float* pColor) const
{
    const size_t count = Keys.size();
    // Stays null as long as the colour still has to be interpolated between two keys.
    const CKey* key = nullptr;
    if (count == 0)
    {
        for (int c = 0; c < 4; ++c)
            pColor[c] = 1;
        return;
    }
    const float first = Keys.front().time;
    const float last = Keys.back().time;
    if (count == 1 || x <= first)
        key = &Keys.front();
    else
    {
        // A repeat needs a span to repeat over; without one the gradient plays once.
        if (nRepeat >= 2 && last > first)
            x = first + std::fmod(float(nRepeat) * x, last - first);
        else if (x >= last)
            key = &Keys.back();
    }
    if (!key)
    {
        // Starting at 1 guarantees a key before the one found. The search stops at the first key
        // that is not earlier than x.
        size_t k = 1;
        while (k < count && Keys[k].time < x)
            ++k;
        // Not found only for x = NaN.
        if (k == count)
            key = &Keys.back();
        else
        {
            const CKey& a = Keys[k - 1];
            const CKey& b = Keys[k];
            const float span = b.time - a.time;
            // With keys at 0.2 and 0.6, x = 0.3 gives f = 0.1 / 0.4 = 0.25, a quarter of the way
            // to the later colour. Two keys at the same time have no span to divide by, so the
            // later one wins.
            const float f = span > 0 ? (x - a.time) / span : 1.0f;
            for (int c = 0; c < 4; ++c)
                pColor[c] = a.color[c] + f * (b.color[c] - a.color[c]);
            return;
        }
    }
    for (int c = 0; c < 4; ++c)
        pColor[c] = key->color[c];
}

const char* CPyroParticleLayer::GetParamName(int32_t nParam)
{
    // An index out of range gives an empty string rather than null, so callers can print the
    // result unchecked.
    return nParam >= 0 && nParam < NUM_PARAMS ? kLayerParamNames[nParam] : "";
}

CPyroParticleLayer::CPyroParticleLayer(CPyroParticleEmitterPrototype* pPrototype) : m_pPrototype(pPrototype)
{
    // A layer written field by field starts with parameters of 0 and over-life factors of 1: it
    // emits nothing until it is given a life and a rate.
    for (Engine::CKeyList& param : Params)
        param.SetConstant(0);
    // Has to follow the loop above, which would otherwise set these back to 0. Opacity is in the
    // list although it is not an over-life factor.
    for (EParam param : {SizeXOverLife, NoiseOverLife, VelocityOverLife, SpinOverLife, SizeYOverLife, WeightOverLife,
                         AirOverLife, OpacityOverLife, OrbitOverLife, AttractionOverLife, MeshSpinOverLife, Opacity})
        Params[param].SetConstant(1);
}

// Destroys the sub-emitter prototypes too, and through them their layers, down the whole branch.
CPyroParticleLayer::~CPyroParticleLayer() = default;

CPyroFile* CPyroParticleLayer::GetFile() const
{
    return m_pPrototype->GetFile();
}

// Packs the bools into the stored bits, the reverse of what Deserialize does. FLAG_SEPARATE_SIZE
// has the opposite sense of bLinkedSize, so it is set when the sizes are not linked. Bits without
// a bool of their own are not kept from a loaded file.
uint32_t CPyroParticleLayer::GetFlags() const
{
    return (bBurst ? FLAG_BURST : 0) | (bImmortal ? FLAG_IMMORTAL : 0) |
           (bRandomSpinDirection ? FLAG_RANDOM_SPIN_DIRECTION : 0) |
           (bRandomOrbitDirection ? FLAG_RANDOM_ORBIT_DIRECTION : 0) | (bLinkedSize ? 0 : FLAG_SEPARATE_SIZE);
}

// The reference stays valid when more sub-emitters are added, since the vector moves only the
// owning pointers. The new prototype keeps a pointer to this layer, so the layer must stay at its
// address.
CPyroParticleEmitterPrototype& CPyroParticleLayer::AddSubEmitter()
{
    m_SubEmitters.push_back(std::make_unique<CPyroParticleEmitterPrototype>(GetFile(), this));
    return *m_SubEmitters.back();
}

// Visits depth first, this layer's bitmap before those of its sub-emitters. A bitmap used by
// several layers is visited once for each of them.
void CPyroParticleLayer::Accept(IPyroParticleShapeVisitor& visitor) const
{
    if (pBitmap)
        visitor.Visit(pBitmap);
    for (const auto& sub : m_SubEmitters)
        sub->Accept(visitor);
}

// nDepth is the nesting level of the prototype that owns this layer. If reading throws, the layer
// is left partly filled.
void CPyroParticleLayer::Deserialize(CArchive& archive, int32_t nVersion, int32_t nDepth)
{
    pBitmap = nullptr;
    // The id follows only when the flag is set. It is looked up at once, so the file's bitmaps
    // have to be known before its layers are read.
    if (archive.ReadBool32())
        pBitmap = GetFile()->FindBitmap(archive.ReadUInt32());
    archive.ReadString(Name);
    bAdditive = archive.ReadBool32();
    nDirectionMode = archive.ReadInt32();
    nDirectionAngle = archive.ReadInt32();
    bFlipU = archive.ReadBool32();
    bFlipV = archive.ReadBool32();
    const uint32_t flags = archive.ReadUInt32();
    bBurst = flags & FLAG_BURST;
    bImmortal = flags & FLAG_IMMORTAL;
    bRandomSpinDirection = flags & FLAG_RANDOM_SPIN_DIRECTION;
    bRandomOrbitDirection = flags & FLAG_RANDOM_ORBIT_DIRECTION;
    // Stored inverted: flags of 0 mean linked sizes.
    bLinkedSize = !(flags & FLAG_SEPARATE_SIZE);

    Color.Keys.resize(size_t(archive.ReadCount(kColorKeyBytes)));
    for (CPyroColorGradient::CKey& key : Color.Keys)
    {
        key.time = archive.ReadFloat();
        for (float& c : key.color)
            c = archive.ReadFloat();
    }
    Color.nRepeat = archive.ReadInt32();
    Color.bRandom = archive.ReadBool32();

    readParams(archive, nVersion, Params, Life, SpinOverLife);
    if (nVersion >= 0x26000)
        readParams(archive, nVersion, Params, SizeY, SizeYOverLife);
    else
    {
        // Files before 0x26000 have one size for both directions, so the height takes over the
        // width's value, variation and course over life. SizeX and its companions have been read
        // by now.
        Params[SizeY] = Params[SizeX];
        Params[SizeYVariation] = Params[SizeXVariation];
        Params[SizeYOverLife] = Params[SizeXOverLife];
    }
    readParams(archive, nVersion, Params, Weight, OpacityOverLife);
    if (nVersion >= 0x27000)
        Params[OpacityVariation].ReadKeyList(archive, nVersion);
    else
        Params[OpacityVariation].SetConstant(0);
    fAttachment = archive.ReadFloat();
    bNewestFirst = archive.ReadBool32();
    readParams(archive, nVersion, Params, Reserved, Spare3);

    const int32_t subEmitters = archive.ReadCount(CPyroParticleEmitterPrototype::GetMinStoredBytes(nVersion));
    // The byte check alone would allow very deep recursion, as one level needs only 225 + 425 =
    // 650 bytes in the newest layout. A layer at depth kMaxNesting is still accepted as long as it
    // has no sub-emitters.
    if (subEmitters > 0 && nDepth >= CPyroParticleEmitterPrototype::kMaxNesting)
        throw CPyroException("Layer '%s': sub-emitters nest deeper than %d levels", Name.c_str(),
                             CPyroParticleEmitterPrototype::kMaxNesting);
    // Reading into a layer that was filled before replaces its sub-emitters instead of adding to
    // them.
    m_SubEmitters.clear();
    for (int32_t i = 0; i < subEmitters; ++i)
        AddSubEmitter().Deserialize(archive, nVersion, nDepth + 1);

    nOrientation = archive.ReadInt32();
    // Relies on these two being the lowest and highest orientation values; a new type outside them
    // would be refused here.
    if (nOrientation < ORIENTATION_AXES || nOrientation > ORIENTATION_DIRECTION)
        throw CPyroException("Layer '%s' has unknown orientation type %d", Name.c_str(), nOrientation);
    for (float& angle : AxisAngles)
        angle = archive.ReadFloat();
    readParams(archive, nVersion, Params, ConeMin, SpinVariation);
    Meshes.Deserialize(archive, GetFile()->GetMeshes());
    bAlphaSource = archive.ReadBool32();
    nBurstCount = archive.ReadInt32();
    readParams(archive, nVersion, Params, MeshSpin, MeshSpinOverLife);
    Pivot[0] = archive.ReadFloat();
    Pivot[1] = archive.ReadFloat();
}

// Writes every field of the newest layout without asking for a version, so the result reads back
// correctly only as version 0x27000 or later.
void CPyroParticleLayer::Serialize(CArchive& archive) const
{
    // Checked before this layer writes anything, but what its prototype and earlier layers wrote
    // is already in the archive, so the output is incomplete after the throw.
    if (!Meshes.GetEntries().empty())
        throw CPyroException("Layer '%s' has meshes, which the writer cannot store", Name.c_str());
    archive.WriteBool32(pBitmap != nullptr);
    if (pBitmap)
        archive.WriteUInt32(pBitmap->nId);
    archive.WriteString(Name);
    archive.WriteBool32(bAdditive);
    archive.WriteInt32(nDirectionMode);
    archive.WriteInt32(nDirectionAngle);
    archive.WriteBool32(bFlipU);
    archive.WriteBool32(bFlipV);
    archive.WriteUInt32(GetFlags());

    archive.WriteUInt32(uint32_t(Color.Keys.size()));
    for (const CPyroColorGradient::CKey& key : Color.Keys)
    {
        archive.WriteFloat(key.time);
        for (float c : key.color)
            archive.WriteFloat(c);
    }
    archive.WriteInt32(Color.nRepeat);
    archive.WriteBool32(Color.bRandom);

    // One range covers what Deserialize reads in four steps, because the lists that came with
    // later versions lie between the older ones.
    writeParams(archive, Params, Life, OpacityVariation);
    archive.WriteFloat(fAttachment);
    archive.WriteBool32(bNewestFirst);
    writeParams(archive, Params, Reserved, Spare3);
    archive.WriteUInt32(uint32_t(m_SubEmitters.size()));
    for (const auto& sub : m_SubEmitters)
        sub->Serialize(archive);
    archive.WriteInt32(nOrientation);
    for (float angle : AxisAngles)
        archive.WriteFloat(angle);
    writeParams(archive, Params, ConeMin, SpinVariation);
    // Stands for the whole mesh list, which the check at the top has shown to be empty.
    archive.WriteUInt32(0); // meshes
    archive.WriteBool32(bAlphaSource);
    archive.WriteInt32(nBurstCount);
    writeParams(archive, Params, MeshSpin, MeshSpinOverLife);
    archive.WriteFloat(Pivot[0]);
    archive.WriteFloat(Pivot[1]);
}

// Works like minLayerBytes, for a prototype without layers: 20 * 8 + 65 = 225 bytes from 0x25000
// on, and 213 before, when the shape height and the second grid count were not stored. With 1000
// bytes left, no more than four prototypes can follow.
int64_t CPyroParticleEmitterPrototype::GetMinStoredBytes(int32_t nVersion)
{
    const int64_t keyLists = nVersion >= 0x25000 ? 20 : 19;
    const int64_t gridCounts = nVersion >= 0x25000 ? 8 : 4;
    // air vector, layer count, name, blend colour, grid, reverse, both sides, shape, flags, attach
    // mode, stored value
    return keyLists * kKeyListBytes + 8 + 4 + 1 + 16 + 4 + gridCounts + 4 + 4 + 4 + 4 + 4 + 4;
}

const char* CPyroParticleEmitterPrototype::GetParamName(int32_t nParam)
{
    return nParam >= 0 && nParam < NUM_PARAMS ? kEmitterParamNames[nParam] : "";
}

CPyroParticleEmitterPrototype::CPyroParticleEmitterPrototype(CPyroFile* pFile, CPyroParticleLayer* pParentLayer)
    : m_pFile(pFile), m_pParentLayer(pParentLayer)
{
    // A prototype written field by field starts with factors of 1 and a point of no size.
    for (Engine::CKeyList& param : Params)
        param.SetConstant(1);
    // Overrides the 1 from the loop above, so the order matters. ReservedFactor is the only one of
    // the factors that starts at 0.
    for (EParam param :
         {EmissionAngle, EmissionSpread, ShapeAngle, ShapeWidth, ShapeHeight, BlendColorAmount, ReservedFactor})
        Params[param].SetConstant(0);
}

CPyroParticleEmitterPrototype::~CPyroParticleEmitterPrototype() = default;

// Steps over the layer in between; null means this is a top-level prototype.
CPyroParticleEmitterPrototype* CPyroParticleEmitterPrototype::GetParentPrototype() const
{
    return m_pParentLayer ? m_pParentLayer->GetPrototype() : nullptr;
}

// A live emitter makes its layer states when it is constructed, so a layer added afterwards
// appears only in emitters made later.
CPyroParticleLayer& CPyroParticleEmitterPrototype::AddLayer()
{
    m_Layers.push_back(std::make_unique<CPyroParticleLayer>(this));
    return *m_Layers.back();
}

void CPyroParticleEmitterPrototype::Accept(IPyroParticleShapeVisitor& visitor) const
{
    for (const auto& layer : m_Layers)
        layer->Accept(visitor);
}

// The flag of the topmost prototype decides for the whole tree. A sub-emitter's own b3D is loaded
// and saved but has no effect here.
bool CPyroParticleEmitterPrototype::Is3D() const
{
    const CPyroParticleEmitterPrototype* top = this;
    while (top->GetParentPrototype())
        top = top->GetParentPrototype();
    return top->b3D;
}

// Live emitters copied the vector when they were made, so a change reaches only those made
// afterwards. The same goes for the blend colour.
void CPyroParticleEmitterPrototype::SetAirVector(float x, float y, float z)
{
    SetComponents(AirVector, {x, y, z});
}

void CPyroParticleEmitterPrototype::GetAirVector(float* pX, float* pY, float* pZ) const
{
    GetComponents(AirVector, {pX, pY, pZ});
}

void CPyroParticleEmitterPrototype::SetBlendColor(float r, float g, float b, float a)
{
    SetComponents(BlendColor, {r, g, b, a});
}

void CPyroParticleEmitterPrototype::GetBlendColor(float* pR, float* pG, float* pB, float* pA) const
{
    GetComponents(BlendColor, {pR, pG, pB, pA});
}

// One immortal layer is enough. Only the prototype's own layers are asked, not those of its
// sub-emitters.
bool CPyroParticleEmitterPrototype::IsEndless() const
{
    for (const auto& layer : m_Layers)
        if (layer->bImmortal)
            return true;
    return false;
}

void CPyroParticleEmitterPrototype::Deserialize(CArchive& archive, int32_t nVersion, int32_t nDepth)
{
    readParams(archive, nVersion, Params, LifeFactor, ShapeWidth);
    if (nVersion >= 0x25000)
        Params[ShapeHeight].ReadKeyList(archive, nVersion);
    readParams(archive, nVersion, Params, BlendColorAmount, AirFactor);
    AirVector[0] = archive.ReadFloat();
    AirVector[1] = archive.ReadFloat();
    // The file holds only x and y, so z is 0 after loading.
    AirVector[2] = 0;
    Params[ReservedFactor].ReadKeyList(archive, nVersion);

    const int32_t layers = archive.ReadCount(minLayerBytes(nVersion));
    // Destroys the old layers, to which live emitters of this prototype still point, so none may
    // exist while it is read again.
    m_Layers.clear();
    // The layers get the same nDepth; the level rises only where a layer reads its sub-emitters.
    for (int32_t i = 0; i < layers; ++i)
        AddLayer().Deserialize(archive, nVersion, nDepth);

    // The name comes after the layers, so it is not yet known while they load; errors found in a
    // layer give the layer's name instead.
    archive.ReadString(Name);
    for (float& c : BlendColor)
        c = archive.ReadFloat();
    bGrid = archive.ReadBool32();
    nGridCount1 = archive.ReadInt32();
    // Older files have a single count for both directions: a stored 5 means 5 by 5.
    nGridCount2 = nVersion >= 0x25000 ? archive.ReadInt32() : nGridCount1;
    bReverse = archive.ReadBool32();
    bBothSides = archive.ReadBool32();
    nShape = archive.ReadInt32();
    b3D = archive.ReadUInt32() & FLAG_3D;
    readParams(archive, nVersion, Params, OrbitFactor, MeshSpinFactor);
    nAttachMode = archive.ReadInt32();
    fStoredValue = archive.ReadFloat();

    // Older editors stored the shape's half width and no height.
    if (nVersion < 0x25000)
    {
        // The width has to be doubled before it is copied: a stored 3 becomes a width of 6 and
        // then a height of 6. Copied first, the height would stay at half.
        Params[ShapeWidth].ScaleValues(2);
        Params[ShapeHeight] = Params[ShapeWidth];
    }
}

void CPyroParticleEmitterPrototype::Serialize(CArchive& archive) const
{
    // This range includes ShapeHeight, which Deserialize reads on its own because older files lack
    // it.
    writeParams(archive, Params, LifeFactor, AirFactor);
    archive.WriteFloat(AirVector[0]);
    archive.WriteFloat(AirVector[1]);
    Params[ReservedFactor].WriteKeyList(archive);
    archive.WriteUInt32(uint32_t(m_Layers.size()));
    for (const auto& layer : m_Layers)
        layer->Serialize(archive);
    archive.WriteString(Name);
    for (float c : BlendColor)
        archive.WriteFloat(c);
    archive.WriteBool32(bGrid);
    archive.WriteInt32(nGridCount1);
    archive.WriteInt32(nGridCount2);
    archive.WriteBool32(bReverse);
    archive.WriteBool32(bBothSides);
    archive.WriteInt32(nShape);
    // Only the 3D bit is written; other bits of a loaded flags word were dropped on reading.
    archive.WriteUInt32(b3D ? FLAG_3D : 0);
    writeParams(archive, Params, OrbitFactor, MeshSpinFactor);
    archive.WriteInt32(nAttachMode);
    archive.WriteFloat(fStoredValue);
}

} // namespace PyroParticles
