// Turning an emitter's particles into quads through the library's shared vertex buffer.
#include "engine/pyro/CPyroFile.h"
#include "engine/pyro/CPyroParticleEmitter.h"
#include "engine/pyro/CPyroParticleLibrary.h"
#include "engine/pyro/CRandom.h"
#include "engine/pyro/MatrixMath.h"

#include <cassert>
#include <cmath>
#include <cstring>

namespace PyroParticles
{

namespace
{
using Layer = CPyroParticleLayer;

// A colour channel as a byte: clamped first, since opacities above 1 and tints outside [0, 1]
// would otherwise wrap around into other channels (NaN becomes 0).
uint32_t channelByte(float value)
{
    const float clamped = value > 0 ? (value < 1 ? value : 1.0f) : 0.0f;
    // Adding the half rounds to the nearest byte: 0.5 gives 128, and 1 gives 255.5, which
    // truncates to 255, so the result fits in eight bits and can be shifted into place without
    // masking.
    return uint32_t(clamped * 255 + 0.5f);
}

// Writes one vertex and moves out past it, so consecutive calls fill a quad. The layout is
// position (12 bytes), optionally rhw (4), colour (4) and texture coordinates (8): 28 bytes with
// rhw, 24 without.
void writeVertex(uint8_t*& out, const float* position, uint32_t color, float u, float v, bool rhw)
{
    std::memcpy(out, position, 12);
    out += 12;
    if (rhw)
    {
        const float one = 1;
        std::memcpy(out, &one, 4);
        out += 4;
    }
    std::memcpy(out, &color, 4);
    const float uv[2] = {u, v};
    std::memcpy(out + 4, uv, 8);
    out += 12;
}
} // namespace

int32_t CPyroParticleEmitter::Render()
{
    // A tint with zero alpha skips the whole emitter, its sub-emitters included. The overload that
    // takes a count does not make this test.
    if (m_Color[3] == 0)
        return 0;
    return Render(-1, 0);
}

// The count applies to each layer separately, not to the emitter as a whole. A negative count
// means no limit, zero draws nothing.
int32_t CPyroParticleEmitter::Render(int32_t nCount, int32_t nFlags)
{
    int32_t drawn = 0;
    for (CPyroParticleLayerState& state : m_Layers)
        drawn += RenderLayer(state, state.pHead, state.pTail, nCount, nFlags);
    return drawn;
}

// Draws the list from pHead (newest) to pTail (oldest) and returns the number of quads written.
// With a positive count, nFlags 0 takes the newest nCount particles, while other flags pick
// particles at random.
int32_t CPyroParticleEmitter::RenderLayer(CPyroParticleLayerState& state, CPyroParticle* pHead, CPyroParticle* pTail,
                                          int32_t nCount, int32_t nFlags)
{
    if (nCount == 0 || !pHead || !m_pLibrary || !m_pLibrary->CanRender())
        return 0;
    const Layer& layer = *state.pLayer;
    int32_t drawn = 0;

    // Sub-emitters draw first, under their particles; a count is shared out in proportion.
    if (!layer.GetSubEmitters().empty())
    {
        int64_t total = 0;
        if (nCount > 0)
        {
            // With 60 particles here, 40 in one sub-emitter and a count of 50, that sub-emitter
            // gets 40 * 50 / 100 = 20. The sums and the product are in 64 bits so that large
            // counts do not overflow.
            total = state.nParticles;
            for (const CPyroParticle* p = pHead; p; p = p->pNext)
                for (const CPyroSubEmitter& sub : p->SubEmitters)
                    total += sub.pEmitter->GetNumParticles();
        }
        for (CPyroParticle* p = pHead; p; p = p->pNext)
            for (CPyroSubEmitter& sub : p->SubEmitters)
            {
                if (nCount < 0)
                    drawn += sub.pEmitter->Render(-1, nFlags);
                else if (total > 0)
                {
                    const int32_t k = int32_t(int64_t(sub.pEmitter->GetNumParticles()) * nCount / total);
                    if (k > 0)
                        drawn += sub.pEmitter->Render(k, nFlags);
                }
            }
    }

    PyroGraphics::IDevice& device = *m_pLibrary->GetDevice();
    // This has to follow the sub-emitters, because their layers set the blend function on the same
    // device.
    device.SetBlendFunc(layer.bAlphaSource ? PyroGraphics::IDevice::SRCALPHA : PyroGraphics::IDevice::ONE,
                        layer.bAdditive ? PyroGraphics::IDevice::ONE : PyroGraphics::IDevice::INVSRCALPHA);

    // Oldest first (additive layers always), so that newer particles cover older ones.
    const bool newestFirst = !layer.bAdditive && layer.bNewestFirst;
    CPyroParticle* p = newestFirst ? pHead : pTail;
    if (!newestFirst && nCount > 0 && nFlags == 0)
    {
        // Steps to the nCount-th newest particle and walks back to the head from there. With five
        // particles and a count of 3, it moves twice and then draws the third newest, the second
        // newest and the newest.
        p = pHead;
        for (int32_t i = 1; i < nCount && p->pNext; ++i)
            p = p->pNext;
    }

    // Remember what the device and the layer state were last set up for, so that runs of particles
    // with the same frame share one batch. The frame starts at -1 so that frame 0 counts as a
    // change.
    const CPyroParticleLayerState* previousState = nullptr;
    int32_t previousFrame = -1;
    for (int32_t visited = 0; p; p = newestFirst ? p->pNext : p->pPrev, ++visited)
    {
        // In random mode a particle is picked with a chance of nCount in nParticles, so 25 of 100
        // draws about 25 quads, not exactly that many, and the choice differs from call to call.
        bool selected = true;
        if (nCount > 0 && nFlags == 0)
        {
            if (visited >= nCount)
                break;
        }
        else if (nCount > 0 && nCount < state.nParticles)
            selected = int32_t(Engine::GetRandom().Rand() % uint32_t(state.nParticles)) < nCount;
        // Dead particles can still be in the list for the sake of their sub-emitters. The negated
        // comparison also skips an opacity that is NaN.
        if (!selected || !p->bAlive || !(p->fOpacity > 0.01f))
            continue;

        CPyroParticleLayerState& particleState = *p->pLayer;
        CPyroParticleEmitter& owner = *particleState.pEmitter;
        if (p->nFrame != previousFrame)
        {
            // Quads already in the buffer belong to the old texture and must be drawn before it
            // changes. A change of state alone keeps the texture, so states mixed in one list rely
            // on sharing a bitmap.
            m_pLibrary->Flush();
            const CPyroBitmap* bitmap = particleState.pLayer->pBitmap;
            const bool hasFrame = bitmap && p->nFrame >= 0 && p->nFrame < bitmap->GetNumFrames();
            device.SetTexture(0, hasFrame ? bitmap->Frames[size_t(p->nFrame)].pTexture.get() : nullptr);
            owner.SetUpFrame(particleState, p->nFrame);
        }
        else if (&particleState != previousState)
            owner.SetUpFrame(particleState, p->nFrame);
        previousState = &particleState;
        previousFrame = p->nFrame;
        owner.WriteQuad(particleState, *p);
        ++drawn;
    }
    // The last batch must go out before another layer changes the blend function or the texture.
    m_pLibrary->Flush();
    return drawn;
}

// Fills the FrameSize, Pivot and UV that WriteQuad reads, so it has to run before the first quad
// of a state and after a change of frame.
void CPyroParticleEmitter::SetUpFrame(CPyroParticleLayerState& state, int32_t nFrame)
{
    const Layer& layer = *state.pLayer;
    const CPyroBitmap* bitmap = layer.pBitmap;
    float uA = 0, vA = 0, uB = 1, vB = 1;
    state.FrameSize[0] = state.FrameSize[1] = 64;
    // A bitmap whose frames were never stored draws like none.
    if (bitmap && bitmap->GetNumFrames() > 0)
    {
        assert(nFrame >= 0 && nFrame < bitmap->GetNumFrames() && "nObject >= 0 && nObject < m_nObjects");
        const CPyroBitmapFrame& frame =
            bitmap->Frames[size_t(nFrame >= 0 && nFrame < bitmap->GetNumFrames() ? nFrame : 0)];
        state.FrameSize[0] = frame.fWidth;
        state.FrameSize[1] = frame.fHeight;
        uA = frame.uA;
        vA = frame.vA;
        uB = frame.uB;
        vB = frame.vB;
    }
    state.Pivot[0] = layer.Pivot[0];
    state.Pivot[1] = layer.Pivot[1];
    state.UV[0] = layer.bFlipU ? uB : uA;
    state.UV[2] = layer.bFlipU ? uA : uB;
    // V runs the opposite way in 2D and 3D, because y grows downwards in one and upwards in the
    // other. Without bFlipV, 2D puts vA at the quad's low y edge and 3D puts vB there.
    const bool topIsA = Is3D() == layer.bFlipV;
    state.UV[1] = topIsA ? vA : vB;
    state.UV[3] = topIsA ? vB : vA;
}

// Relies on SetUpFrame for size, pivot and texture coordinates, and on UpdateAxes, run from
// Prepare, for the axes of oriented quads.
void CPyroParticleEmitter::WriteQuad(const CPyroParticleLayerState& state, const CPyroParticle& particle)
{
    assert(&state == particle.pLayer && "this == Particle.pLayer");
    const Layer& layer = *state.pLayer;
    const CPyroParticleEmitter& top = *m_pTop;

    float rgba[4];
    // An amount of 0 keeps the particle's own colour and 1 replaces it with the blend colour; the
    // emitter's tint multiplies the result. Opacity acts on alpha only.
    const float amount = particle.fBlendAmount;
    for (int c = 0; c < 4; ++c)
        rgba[c] = (particle.Color[c] * (1 - amount) + particle.BlendColor[c] * amount) * m_Color[c];
    rgba[3] *= particle.fOpacity;
    const uint32_t r = channelByte(rgba[0]), g = channelByte(rgba[1]), b = channelByte(rgba[2]),
                   a = channelByte(rgba[3]);
    // Opaque red is 0xFF0000FF in the first layout and 0xFFFF0000 in the second.
    const uint32_t color =
        m_pLibrary->UsesRGBAColors() ? r | g << 8 | b << 16 | a << 24 : b | g << 8 | r << 16 | a << 24;

    float centre[3];
    std::memcpy(centre, particle.Position, sizeof(centre));
    // The attached place is the emitter's present position plus the offset at birth. At 0.25, a
    // particle at 10 whose attached place is 20 is drawn at 12.5; at 1 its own motion does not
    // show.
    const float attachment = layer.fAttachment;
    if (attachment != 0)
        for (int i = 0; i < 3; ++i)
        {
            const float attached = m_Position[i] + particle.Offset[i];
            centre[i] = attachment == 1 ? attached : centre[i] + attachment * (attached - centre[i]);
        }

    // These are half extents, since the corners lie at plus and minus X and Y: a frame 64 wide
    // with fWidth 0.5 gives a quad 64 wide before the emitter's scale.
    const float U = state.FrameSize[0] * particle.fWidth;
    const float V = state.FrameSize[1] * particle.fHeight;
    const float angle = particle.fAngle;
    const bool is3D = Is3D();
    const bool oriented = is3D && (layer.nOrientation == Layer::ORIENTATION_CAMERA ||
                                   layer.nOrientation == Layer::ORIENTATION_DIRECTION || state.bAxisRotation);
    float X[3], Y[3];
    if (!oriented)
    {
        const float c = std::cos(angle), s = std::sin(angle);
        X[0] = U * c;
        X[1] = U * s;
        X[2] = 0;
        Y[0] = -V * s;
        Y[1] = V * c;
        Y[2] = 0;
    }
    else
    {
        // The third axis is the quad's normal, so turning the other two about it spins the quad
        // within its own plane.
        const float* normal = state.Axes[2];
        const Engine::CMatrix34 rotation =
            Engine::QuatToMatrix(Engine::QuatFromAxisAngle({angle, normal[0], normal[1], normal[2]}));
        for (int i = 0; i < 3; ++i)
        {
            X[i] = U * (rotation.m[i][0] * state.Axes[0][0] + rotation.m[i][1] * state.Axes[0][1] +
                        rotation.m[i][2] * state.Axes[0][2]);
            Y[i] = V * (rotation.m[i][0] * state.Axes[1][0] + rotation.m[i][1] * state.Axes[1][1] +
                        rotation.m[i][2] * state.Axes[1][2]);
        }
    }

    // X and Y are already rotated, so the quad turns about its pivot. A pivot of (1, 0) puts the
    // middle of the edge on the +X side at the particle's position.
    float c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = centre[i] - state.Pivot[0] * X[i] - state.Pivot[1] * Y[i];
    // The corners go round the quad, and texCoords below must keep the same order.
    const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    float corners[4][3];
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 3; ++i)
            corners[k][i] = (c[i] + signs[k][0] * X[i] + signs[k][1] * Y[i]) * top.m_fScale + top.m_Offset[i];
    // The matrix is for quads lying flat in the x-y plane; those built from the state's axes do
    // without it.
    if (!oriented && !top.m_bLocalIsIdentity)
        for (float* corner : corners)
        {
            const float x = corner[0], y = corner[1], z = corner[2];
            for (int i = 0; i < 3; ++i)
                corner[i] = top.m_LocalMatrix[i][0] * x + top.m_LocalMatrix[i][1] * y + top.m_LocalMatrix[i][2] * z +
                            top.m_LocalMatrix[i][3];
        }

    if (oriented && particle.pMesh)
    {
        // Nothing draws meshes yet: the device is told the mesh's place and the particle shows as
        // its quad.
        Engine::CMatrix34 world = Engine::QuatToMatrix(Engine::QuatFromAxisAngle(
            {particle.fMeshAngle, particle.MeshAxis[0], particle.MeshAxis[1], particle.MeshAxis[2]}));
        const float* meshScale = particle.pMesh->Scale;
        const float s = particle.fMeshScale;
        Engine::MatrixScale(world, s * meshScale[0], s * meshScale[1], s * meshScale[2], 1);
        Engine::MatrixTranslate(world, c[0], c[1], c[2]);
        PyroGraphics::IDevice& device = *m_pLibrary->GetDevice();
        device.SetWorldMatrix(&world.m[0][0]);
        static const float kIdentity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
        // The identity goes back at once, because the quad's corners are already placed and the
        // mesh's matrix must not move them.
        device.SetWorldMatrix(kIdentity);
    }

    const float* uv = state.UV;
    const float texCoords[4][2] = {{uv[0], uv[1]}, {uv[2], uv[1]}, {uv[2], uv[3]}, {uv[0], uv[3]}};
    const bool rhw = !(m_pLibrary->GetFlags() & PYRO_LIBRARY_NO_RHW);
    uint8_t* out = m_pLibrary->BeginQuad();
    for (int k = 0; k < 4; ++k)
        writeVertex(out, corners[k], color, texCoords[k][0], texCoords[k][1], rhw);
}

} // namespace PyroParticles
