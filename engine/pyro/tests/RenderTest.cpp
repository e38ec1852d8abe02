#include "engine/pyro/CArchive.h"
#include "engine/pyro/CPyroFile.h"
#include "engine/pyro/CPyroParticleEmitter.h"
#include "engine/pyro/CPyroParticleLibrary.h"
#include "engine/pyro/CRandom.h"
#include "engine/pyro/Exceptions.h"
#include "engine/pyro/tests/RecordingDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace PyroParticles;
using Layer = CPyroParticleLayer;
using Prototype = CPyroParticleEmitterPrototype;
using pyro_test::RecordingDevice;
using Vertex = RecordingDevice::Vertex;
using PyroGraphics::IDevice;

namespace
{
// One prototype of one layer whose particles live long, placed by hand on the emitter.
class Drawing : public ::testing::Test
{
protected:
    void SetUp() override { make(0); }
    void TearDown() override
    {
        file.reset();
        library.reset();
    }

    void make(int32_t flags)
    {
        Engine::GetRandom().Seed(99);
        file.reset();
        library.reset(static_cast<CPyroParticleLibrary*>(NewParticleLibrary(PYRO_SDK_VERSION, flags)));
        library->CreateDeviceObjects(&device, nullptr);
        file = std::make_unique<CPyroFile>(library.get());
        prototype = &file->AddPrototype();
        layer = &prototype->AddLayer();
        setUp(*layer);
    }

    static void setUp(Layer& l)
    {
        l.Params[Layer::Life].SetConstant(5000);
        l.Params[Layer::SizeX].SetConstant(1);
        l.Params[Layer::Opacity].SetConstant(1);
        l.bBurst = true;
        l.nDirectionMode = Layer::DIRECTION_FIXED;
    }

    // An emitter with n particles of the first layer, born at (x, y, 0) on the first Prepare.
    std::unique_ptr<CPyroParticleEmitter> emitter(int n, float x = 0, float y = 0)
    {
        for (const auto& l : prototype->GetLayers())
            l->nBurstCount = n;
        auto e = std::make_unique<CPyroParticleEmitter>(prototype, nullptr);
        e->Prepare(true, 0, 0.02f, x, y, 0);
        return e;
    }

    std::vector<Vertex> vertices() const { return device.vertices(library->GetVertexSize()); }

    RecordingDevice device;
    std::unique_ptr<CPyroParticleLibrary> library;
    std::unique_ptr<CPyroFile> file;
    Prototype* prototype = nullptr;
    Layer* layer = nullptr;
};

void expectCorners(const std::vector<Vertex>& v, size_t first, const float (&expected)[4][3], const char* what)
{
    ASSERT_GE(v.size(), first + 4) << what;
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_NEAR(v[first + size_t(k)].x, expected[k][0], 1e-3) << what << ", corner " << k;
        EXPECT_NEAR(v[first + size_t(k)].y, expected[k][1], 1e-3) << what << ", corner " << k;
        EXPECT_NEAR(v[first + size_t(k)].z, expected[k][2], 1e-3) << what << ", corner " << k;
    }
}
} // namespace

TEST_F(Drawing, AParticleOfSizeOneWithoutBitmapIsAQuad128UnitsWide)
{
    auto e = emitter(1, 300, 200);
    EXPECT_EQ(e->Render(), 1);
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].first, 0);
    EXPECT_EQ(device.draws[0].quads, 1);
    EXPECT_EQ(device.texture, nullptr);
    const std::vector<Vertex> v = vertices();
    const float corners[4][3] = {{236, 136, 0}, {364, 136, 0}, {364, 264, 0}, {236, 264, 0}};
    expectCorners(v, 0, corners, "quad");
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(v[size_t(k)].u, uv[k][0]);
        EXPECT_EQ(v[size_t(k)].v, uv[k][1]);
        EXPECT_EQ(v[size_t(k)].color, 0xFFFFFFFFu);
    }
    // The 28-byte layout carries RHW 1.0 after the position; the library made its buffer for it.
    float rhw;
    std::memcpy(&rhw, device.draws[0].vertices.data() + 12, 4);
    EXPECT_EQ(rhw, 1.0f);
    EXPECT_EQ(library->GetVertexFormat(), 0x1000Du);
    EXPECT_EQ(device.writes[0].bytes, 4 * 28);
}

TEST_F(Drawing, WithoutRhwVerticesAre24Bytes)
{
    make(PYRO_LIBRARY_NO_RHW);
    auto e = emitter(1, 10, 20);
    e->Render();
    EXPECT_EQ(library->GetVertexFormat(), 0x10009u);
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].vertices.size(), 4u * 24);
    const std::vector<Vertex> v = vertices();
    const float corners[4][3] = {{-54, -44, 0}, {74, -44, 0}, {74, 84, 0}, {-54, 84, 0}};
    expectCorners(v, 0, corners, "quad");
    EXPECT_EQ(v[2].u, 1);
    EXPECT_EQ(v[0].color, 0xFFFFFFFFu);
}

TEST_F(Drawing, FlipsAndThe3DFlagChooseTheTextureCorners)
{
    // A frame whose rectangle is (0.1, 0.2)-(0.6, 0.9), so that each corner's choice shows.
    CPyroBitmap& bitmap = file->AddBitmap();
    CPyroBitmapFrame& frame = bitmap.AddFrame();
    frame.uA = 0.1f;
    frame.vA = 0.2f;
    frame.uB = 0.6f;
    frame.vB = 0.9f;
    layer->pBitmap = &bitmap;
    layer->nOrientation = Layer::ORIENTATION_AXES;
    const struct
    {
        bool is3D, flipU, flipV;
        float uLeft, vTop;
    } cases[] = {{false, false, false, 0.1f, 0.2f}, {false, true, false, 0.6f, 0.2f}, {false, false, true, 0.1f, 0.9f},
                 {true, false, false, 0.1f, 0.9f},  {true, false, true, 0.1f, 0.2f},  {true, true, true, 0.6f, 0.2f}};
    for (const auto& c : cases)
    {
        prototype->b3D = c.is3D;
        layer->bFlipU = c.flipU;
        layer->bFlipV = c.flipV;
        device.draws.clear();
        auto e = emitter(1);
        e->Render();
        const std::vector<Vertex> v = vertices();
        ASSERT_EQ(v.size(), 4u);
        const float uRight = c.uLeft == 0.1f ? 0.6f : 0.1f;
        const float vBottom = c.vTop == 0.2f ? 0.9f : 0.2f;
        const float expected[4][2] = {{c.uLeft, c.vTop}, {uRight, c.vTop}, {uRight, vBottom}, {c.uLeft, vBottom}};
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ(v[size_t(k)].u, expected[k][0]) << c.is3D << c.flipU << c.flipV << " corner " << k;
            EXPECT_EQ(v[size_t(k)].v, expected[k][1]) << c.is3D << c.flipU << c.flipV << " corner " << k;
        }
    }
}

TEST_F(Drawing, QuadsGoThroughTheBufferInPassesOf512)
{
    auto e = emitter(600);
    EXPECT_EQ(e->Render(), 600);
    ASSERT_EQ(device.draws.size(), 2u);
    EXPECT_EQ(device.draws[0].first, 0);
    EXPECT_EQ(device.draws[0].quads, 512);
    EXPECT_EQ(device.draws[1].first, 0);
    EXPECT_EQ(device.draws[1].quads, 88);
    ASSERT_EQ(device.writes.size(), 2u);
    EXPECT_TRUE(device.writes[0].discard);
    EXPECT_TRUE(device.writes[1].discard);
    EXPECT_EQ(device.writes[1].offset, 0);

    // The position carries over: the next layer and the next emitter append without discarding.
    device.draws.clear();
    device.writes.clear();
    auto small = emitter(10);
    small->Render();
    small->Render();
    ASSERT_EQ(device.draws.size(), 2u);
    EXPECT_EQ(device.draws[0].first, 88);
    EXPECT_EQ(device.draws[1].first, 98);
    EXPECT_FALSE(device.writes[1].discard);
    EXPECT_EQ(device.writes[1].offset, 98 * 4 * 28);
}

TEST_F(Drawing, TheLocalMatrixAppliesUnlessItIsExactlyTheIdentity)
{
    auto e = emitter(1, 100, 0);
    float m[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    e->SetLocalMatrix(m);
    e->Render();
    EXPECT_NEAR(vertices()[0].x, 36, 1e-4);

    // One bit off the identity: the matrix (a translation by 1000 along y) is applied.
    m[0] = std::nextafter(1.0f, 2.0f);
    m[7] = 1000;
    e->SetLocalMatrix(m);
    device.draws.clear();
    e->Render();
    EXPECT_NEAR(vertices()[0].x, 36, 1e-3);
    EXPECT_NEAR(vertices()[0].y, -64 + 1000, 1e-3);

    // Scale and offset of the emitter come first.
    m[7] = 0;
    m[0] = 1;
    e->SetLocalMatrix(m);
    e->SetScale(0.5f);
    e->SetOffset(7, 8, 9);
    device.draws.clear();
    e->Render();
    EXPECT_NEAR(vertices()[0].x, 36 * 0.5f + 7, 1e-4);
    EXPECT_NEAR(vertices()[0].y, -64 * 0.5f + 8, 1e-4);
    EXPECT_NEAR(vertices()[0].z, 9, 1e-4);
}

TEST_F(Drawing, AlphaLayersMayDrawNewestFirstAdditiveOnesNever)
{
    layer->Params[Layer::Rate].SetConstant(50);
    layer->bBurst = false;
    layer->bNewestFirst = true;
    for (bool additive : {false, true})
    {
        layer->bAdditive = additive;
        auto e = std::make_unique<CPyroParticleEmitter>(prototype, nullptr);
        // Three particles born at x = 0, 100, 200 one step apart.
        for (int i = 0; i < 3; ++i)
            e->Prepare(true, 0.02f * float(i), 0.02f, 100 * float(i), 0, 0);
        device.draws.clear();
        e->Render();
        const std::vector<Vertex> v = vertices();
        ASSERT_EQ(v.size(), 12u);
        const float firstX = additive ? -64 : 200 - 64;
        EXPECT_NEAR(v[0].x, firstX, 1e-3) << additive;
        EXPECT_NEAR(v[8].x, additive ? 200 - 64 : -64, 1e-3) << additive;
        EXPECT_EQ(device.draws[0].src, IDevice::SRCALPHA);
        EXPECT_EQ(device.draws[0].dst, additive ? IDevice::ONE : IDevice::INVSRCALPHA);
    }
    layer->bAlphaSource = false;
    auto e = emitter(1);
    e->Render();
    EXPECT_EQ(device.src, IDevice::ONE);
}

TEST_F(Drawing, ColoursBlendTintAndClampBeforePacking)
{
    layer->Color.Keys = {{0, {0.2f, 0.4f, 0.6f, 0.5f}}};
    const struct
    {
        const char* name;
        float blendAmount, opacity;
        float tint[4];
        bool rgba;
        uint32_t expected;
    } cases[] = {
        // 0.2 * 255 + 0.5 = 51.5 -> 51; 0.4 -> 102; 0.6 -> 153; alpha 0.5 -> 128.
        {"gradient", 0, 1, {1, 1, 1, 1}, true, 51u | 102u << 8 | 153u << 16 | 128u << 24},
        {"blue first", 0, 1, {1, 1, 1, 1}, false, 153u | 102u << 8 | 51u << 16 | 128u << 24},
        {"tinted", 0, 1, {0.5f, 1, 0, 1}, true, 26u | 102u << 8 | 0u << 16 | 128u << 24},
        // Blend colour (1, 0, 0, 1) fully: red, opaque.
        {"blended", 1, 1, {1, 1, 1, 1}, true, 255u | 255u << 24},
        // Opacity 3 would take alpha to 1.5 x 255; clamped it stays 255 and leaves the other bytes.
        {"opacity above one", 0, 3, {1, 1, 1, 1}, true, 51u | 102u << 8 | 153u << 16 | 255u << 24},
        {"tint above one and below zero", 0, 1, {10, -1, 1, 1}, true, 255u | 0u << 8 | 153u << 16 | 128u << 24},
    };
    for (const auto& c : cases)
    {
        device.rgba = c.rgba;
        device.draws.clear();
        make(0);
        layer->Color.Keys = {{0, {0.2f, 0.4f, 0.6f, 0.5f}}};
        layer->Params[Layer::Opacity].SetConstant(c.opacity);
        prototype->Params[Prototype::BlendColorAmount].SetConstant(c.blendAmount);
        prototype->SetBlendColor(1, 0, 0, 1);
        auto e = emitter(1);
        e->SetColor(c.tint[0], c.tint[1], c.tint[2], c.tint[3]);
        e->Render();
        ASSERT_FALSE(vertices().empty()) << c.name;
        EXPECT_EQ(vertices()[0].color, c.expected) << c.name << std::hex << " got " << vertices()[0].color;
    }

    // A tint without alpha draws nothing; an invisible particle is skipped.
    device.draws.clear();
    auto e = emitter(1);
    e->SetColor(1, 1, 1, 0);
    EXPECT_EQ(e->Render(), 0);
    EXPECT_TRUE(device.draws.empty());
    e->SetColor(1, 1, 1, 1);
    e->GetLayerStates()[0].pHead->fOpacity = 0.01f;
    EXPECT_EQ(e->Render(), 0);
}

TEST_F(Drawing, PivotAngleAndFrameSizeShapeTheFlatQuad)
{
    CPyroBitmap& bitmap = file->AddBitmap();
    CPyroBitmapFrame& frame = bitmap.AddFrame();
    frame.fWidth = 32;
    frame.fHeight = 16;
    layer->pBitmap = &bitmap;
    layer->Pivot[0] = 1; // the quad's right edge sits on the particle
    layer->nDirectionAngle = 90;
    layer->Params[Layer::SizeX].SetConstant(2);
    auto e = emitter(1, 500, 500);
    e->Render();
    // Half extents 64 x 32, turned by 90 degrees: X = (0, 64), Y = (-32, 0); centre moved by -X.
    const float corners[4][3] = {
        {500 + 32, 500 - 128, 0}, {500 + 32, 500, 0}, {500 - 32, 500, 0}, {500 - 32, 500 - 128, 0}};
    expectCorners(vertices(), 0, corners, "pivot and angle");
}

TEST_F(Drawing, ThreeDimensionalQuadsFaceTheCameraOrTheirOwnAxes)
{
    prototype->b3D = true;
    layer->nDirectionAngle = 0;
    // A camera turned 90 degrees about y: its right axis is -z, up +y, back +x (rows of a 4 x 4).
    const float camera[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    struct Case
    {
        const char* name;
        int orientation;
        float axisAngle;
        float corners[4][3];
    } cases[] = {
        {"facing the camera", Layer::ORIENTATION_CAMERA, 0, {{0, -64, 64}, {0, -64, -64}, {0, 64, -64}, {0, 64, 64}}},
        // The emitter's direction basis: width axis (0, -1, 0), height axis (0, 0, 1).
        {"along the direction",
         Layer::ORIENTATION_DIRECTION,
         0,
         {{0, 64, -64}, {0, -64, -64}, {0, -64, 64}, {0, 64, 64}}},
        {"flat", Layer::ORIENTATION_AXES, 0, {{-64, -64, 0}, {64, -64, 0}, {64, 64, 0}, {-64, 64, 0}}},
        // Own axes: the rotation of a third axis angle of 90 degrees about z.
        {"own axes", Layer::ORIENTATION_AXES, 1.5707963f, {{-64, 64, 0}, {-64, -64, 0}, {64, -64, 0}, {64, 64, 0}}},
    };
    for (const Case& c : cases)
    {
        layer->nOrientation = c.orientation;
        layer->AxisAngles[2] = c.axisAngle;
        device.draws.clear();
        auto e = emitter(1);
        e->SetCameraMatrix(camera);
        e->Prepare(true, 0.02f, 0.02f, 0, 0, 0); // axes follow the camera from the next Prepare
        e->Render();
        expectCorners(vertices(), 0, c.corners, c.name);
    }

    // The quad angle turns the camera-facing axes about the camera's back axis.
    layer->nOrientation = Layer::ORIENTATION_CAMERA;
    layer->AxisAngles[2] = 0;
    layer->nDirectionAngle = 90;
    device.draws.clear();
    auto e = emitter(1);
    e->SetCameraMatrix(camera);
    e->Prepare(true, 0.02f, 0.02f, 0, 0, 0);
    e->Render();
    const float turned[4][3] = {{0, -64, -64}, {0, 64, -64}, {0, 64, 64}, {0, -64, 64}};
    expectCorners(vertices(), 0, turned, "turned");
}

// The renderer hands over its camera right before drawing: camera-facing quads face the camera
// given last, also when no Prepare came after it (an effect made and advanced before its first
// draw, or drawn for a second camera), and so do the particles of sub-emitters.
TEST_F(Drawing, CameraFacingQuadsFaceTheCameraGivenLast)
{
    prototype->b3D = true;
    layer->nDirectionAngle = 0;
    layer->nOrientation = Layer::ORIENTATION_CAMERA;
    // Turned 90 degrees about y: right axis -z, up +y (rows of a 4 x 4).
    const float turned[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    const float facing[4][3] = {{0, -64, 64}, {0, -64, -64}, {0, 64, -64}, {0, 64, 64}};
    auto e = emitter(1); // prepared once, with the camera it was made with (the identity)
    e->SetCameraMatrix(turned);
    e->Render();
    expectCorners(vertices(), 0, facing, "the camera given after the last Prepare");

    CPyroParticleEmitterPrototype& sub = layer->AddSubEmitter();
    sub.b3D = true;
    Layer& dots = sub.AddLayer();
    setUp(dots);
    dots.nBurstCount = 1;
    dots.nOrientation = Layer::ORIENTATION_CAMERA;
    device.draws.clear();
    auto parent = emitter(1); // the particle is born with its sub-emitter, which fires its burst
    parent->SetCameraMatrix(turned);
    parent->Render();
    ASSERT_GT(vertices().size(), 4u) << "the sub-emitter drew";
    for (size_t q = 0; q + 4 <= vertices().size(); q += 4)
        for (size_t k = 0; k < 4; ++k)
            EXPECT_NEAR(vertices()[q + k].x, vertices()[q].x, 1e-3) << "quad " << q / 4 << " lies across x";
}

TEST_F(Drawing, AttachedParticlesFollowTheEmitter)
{
    for (float attachment : {0.0f, 0.5f, 1.0f})
    {
        layer->fAttachment = attachment;
        device.draws.clear();
        auto e = emitter(1, 100, 0);
        e->GetLayerStates()[0].pHead->Position[0] = 130; // it flew 30 units
        e->Prepare(true, 0.02f, 0.02f, 300, 0, 0);       // and the emitter moved 200
        e->Render();
        // Attached: where the emitter is now plus the offset from it at birth (0).
        const float centre = 130 + attachment * (300 - 130);
        EXPECT_NEAR(vertices()[0].x, centre - 64, 1e-3) << attachment;
    }
}

TEST_F(Drawing, CountLimitedDrawsTakeTheNewestOrAShareAtRandom)
{
    layer->bBurst = false;
    layer->Params[Layer::Rate].SetConstant(50);
    auto e = std::make_unique<CPyroParticleEmitter>(prototype, nullptr);
    for (int i = 0; i < 10; ++i)
        e->Prepare(true, 0.02f * float(i), 0.02f, 1000 * float(i), 0, 0);
    EXPECT_EQ(e->Render(3, 0), 3);
    std::vector<Vertex> v = vertices();
    ASSERT_EQ(v.size(), 12u);
    // The three newest, oldest of them first.
    EXPECT_NEAR(v[0].x, 7000 - 64, 1e-3);
    EXPECT_NEAR(v[8].x, 9000 - 64, 1e-3);
    EXPECT_EQ(e->Render(20, 0), 10);

    int drawn = 0;
    for (int i = 0; i < 100; ++i)
        drawn += e->Render(4, 1);
    EXPECT_GT(drawn, 300);
    EXPECT_LT(drawn, 500);
    EXPECT_EQ(e->Render(10, 1), 10);
}

TEST_F(Drawing, EmittersOfOnePrototypeDrawTogetherLayerByLayer)
{
    Layer& second = prototype->AddLayer();
    setUp(second);
    second.bAdditive = false;
    auto a = emitter(2, 0, 0);
    auto b = emitter(3, 1000, 0);
    auto empty = emitter(0, 0, 0);
    struct List : IPyroParticleEmitterList
    {
        std::vector<IPyroParticleEmitter*> emitters;
        int32_t GetNumEmitters() override { return int32_t(emitters.size()); }
        IPyroParticleEmitter* GetEmitter(int32_t i) override { return emitters[size_t(i)]; }
    } list;
    list.emitters = {empty.get(), a.get(), b.get()};
    EXPECT_EQ(file->RenderEmitters(list), 10);
    // One stream per layer: the lists joined in emitter order and drawn oldest first from the end
    // of the last one, each particle where its own emitter puts it.
    ASSERT_EQ(device.draws.size(), 2u);
    EXPECT_EQ(device.draws[0].quads, 5);
    EXPECT_EQ(device.draws[1].dst, IDevice::INVSRCALPHA);
    const std::vector<Vertex> v = vertices();
    EXPECT_NEAR(v[8].x, 1000 - 64, 1e-3);
    EXPECT_NEAR(v[12].x, -64, 1e-3);
    // The lists are apart again.
    EXPECT_EQ(a->GetLayerStates()[0].pTail->pNext, nullptr);
    EXPECT_EQ(b->GetLayerStates()[0].pHead->pPrev, nullptr);
    EXPECT_EQ(a->GetNumParticles(), 4);

    list.emitters = {b.get()};
    device.draws.clear();
    EXPECT_EQ(file->RenderEmitters(list), 6);
    list.emitters.clear();
    EXPECT_EQ(file->RenderEmitters(list), 0);
}

TEST_F(Drawing, SubEmittersDrawBeforeTheParticlesTheyRideOn)
{
    Prototype& halo = layer->AddSubEmitter();
    Layer& haloLayer = halo.AddLayer();
    setUp(haloLayer);
    haloLayer.nBurstCount = 2;
    haloLayer.bAdditive = false;
    auto e = emitter(1, 50, 0);
    EXPECT_EQ(e->GetNumParticles(), 3);
    EXPECT_EQ(e->Render(), 3);
    ASSERT_EQ(device.draws.size(), 2u);
    EXPECT_EQ(device.draws[0].quads, 2);
    EXPECT_EQ(device.draws[0].dst, IDevice::INVSRCALPHA);
    EXPECT_EQ(device.draws[1].quads, 1);
    EXPECT_EQ(device.draws[1].dst, IDevice::ONE);
}

TEST_F(Drawing, FramesOfDifferentTexturesDrawInSeparateBatches)
{
    CPyroBitmap& bitmap = file->AddBitmap();
    bitmap.AddFrame().pTexture.reset(new RecordingDevice::Texture(device, 1, 1));
    bitmap.AddFrame().pTexture.reset(new RecordingDevice::Texture(device, 1, 1));
    bitmap.Frames[1].fWidth = 10;
    layer->pBitmap = &bitmap;
    auto e = emitter(4);
    int k = 0;
    for (CPyroParticle* p = e->GetLayerStates()[0].pHead; p; p = p->pNext)
        p->nFrame = k++ < 2 ? 0 : 1;
    e->Render();
    ASSERT_EQ(device.draws.size(), 2u);
    EXPECT_EQ(device.draws[0].texture, bitmap.Frames[1].pTexture.get());
    EXPECT_EQ(device.draws[1].texture, bitmap.Frames[0].pTexture.get());
    EXPECT_EQ(device.draws[1].first, 2);
    const std::vector<Vertex> v = vertices();
    EXPECT_NEAR(v[1].x - v[0].x, 20, 1e-4); // frame 1 is 10 wide
}

TEST_F(Drawing, DeviceFailuresArriveAsTheLibrarysExceptions)
{
    auto e = emitter(1);
    device.failData = -5;
    try
    {
        e->Render();
        ADD_FAILURE() << "drawn";
    }
    catch (const PyroGraphics::CPyroGraphicsException& x)
    {
        EXPECT_EQ(x.GetCode(), -5);
        EXPECT_STREQ(x.GetMessage(), "Can't copy data to particles vertex buffer");
    }
    e.reset();

    RecordingDevice refusing;
    refusing.failBuffer = -9;
    std::unique_ptr<IPyroParticleLibrary> other(NewParticleLibrary(PYRO_SDK_VERSION, 0));
    try
    {
        other->CreateDeviceObjects(&refusing, nullptr);
        ADD_FAILURE() << "made";
    }
    catch (const PyroGraphics::CPyroGraphicsException& x)
    {
        EXPECT_EQ(x.GetCode(), -9);
        EXPECT_STREQ(x.GetMessage(), "Can't particles vertex buffer");
    }
}

TEST_F(Drawing, MeshParticlesTellTheDeviceWhereTheirMeshSits)
{
    // A mesh section with one object and mesh 4 (scale 1, 2, 3), read from its stored form.
    std::vector<uint8_t> bytes;
    auto u32 = [&](uint32_t x) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(x >> (8 * i)));
    };
    auto f32 = [&](float f) {
        uint32_t x;
        std::memcpy(&x, &f, 4);
        u32(x);
    };
    u32(0);
    u32(0);
    u32(1);
    u32(1);
    u32(3);
    bytes.push_back(0);
    for (int i = 0; i < 12; ++i)
        f32(0);
    u32(0);
    u32(0);
    u32(0);
    u32(0);
    u32(1);
    u32(4);
    u32(3);
    f32(1);
    f32(2);
    f32(3);
    u32(1); // the layer's list: mesh 4, weight 1, scale 2, no random rotation
    u32(4);
    u32(1);
    f32(2);
    u32(0);
    Engine::CMemoryFile memory(bytes.data(), int64_t(bytes.size()));
    Engine::CArchive archive(memory);
    file->GetMeshes().Deserialize(archive, 0x28000);
    layer->Meshes.Deserialize(archive, file->GetMeshes());
    prototype->b3D = true;
    auto e = emitter(1, 5, 6);
    e->Render();
    ASSERT_EQ(device.worldMatrices.size(), 2u);
    // Scaled per axis by 2 x (1, 2, 3), at the particle.
    const std::vector<float> expected = {2, 0, 0, 5, 0, 4, 0, 6, 0, 0, 6, 0};
    for (size_t i = 0; i < 12; ++i)
        EXPECT_NEAR(device.worldMatrices[0][i], expected[i], 1e-5) << i;
    EXPECT_EQ(device.worldMatrices[1], std::vector<float>({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}));
}
