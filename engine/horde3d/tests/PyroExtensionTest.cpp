// The particle extension with the effects the build bakes into its data folder ("smoke": grey
// alpha-blended puffs, "nitro": an additive blue jet).
#include "engine/horde3d/device/GpuDevice.h"
#include "engine/horde3d/extensions/CGraphics_H3D.h"
#include "engine/horde3d/extensions/Pyro.h"
#include "engine/horde3d/tests/EngineFixture.h"
#include "testing/FileText.h"

#include <cmath>
#include <cstring>
#include <vector>

using namespace Horde3D;
using namespace Horde3DPyro;
using namespace horde3d_test;

namespace
{

// Serves as both width and height of the frame read back, so pixel offsets of the form (y * Size +
// x) * 4 rely on a square target. The row and column limits in the jet test are plain numbers and
// do not follow a change here.
const int Size = testing_support::GlContext::kWidth;

// A test gets an effect through effect(), hangs a node on the root with mMaterial, ages it with
// play() and then checks parameters or draws. Drawing needs loadParticleMaterial() first, directly
// or through translucentCamera(), since SetUp only declares the material. frame() gives the pixels
// of what was rendered before it, while drawnVertices() renders by itself and returns positions.
class PyroExtensionTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // A declared handle without content is enough to create and advance nodes.
        // loadParticleMaterial() later fills this same handle, so nodes need no new material.
        mMaterial = declare(H3DResTypes::Material, "particle.material");
        h3dSetPyroNoMipmaps(false);
    }
    void TearDown() override
    {
        // The switch is set by a free function, not per node or fixture, and one test ends with it
        // on. Resetting it on both sides keeps that setting from reaching the next test.
        h3dSetPyroNoMipmaps(false);
        EngineTest::TearDown();
    }

    H3DRes declare(int type, const char* name)
    {
        // Each call appends the handle to mResources without looking for duplicates or 0.
        H3DRes res = h3dDeclareResource(type, name, 0);
        mResources.push_back(res);
        return res;
    }

    // A baked effect of the data folder.
    H3DRes effect(const char* name)
    {
        H3DRes res = declare(PyroResource::Type, name);
        // A test may ask for the same effect twice, as the jet test does with nitro.pyro; the
        // second call then skips the file and only returns the handle.
        if (!h3dIsResLoaded(res))
        {
            std::string bytes = testing_support::readFileText(std::string(PEXARO_DATA_DIR) + "/particles/" + name);
            // The size is passed along, so zero bytes inside the binary data do not cut it short.
            // EXPECT is used because GoogleTest's ASSERT macros need a function returning void;
            // after a failed load the handle is still returned.
            EXPECT_TRUE(h3dLoadResource(res, bytes.data(), int(bytes.size()))) << name;
        }
        return res;
    }

    // particle.material with its shader, from the engine's data.
    void loadParticleMaterial()
    {
        const std::string folder = std::string(PEXARO_SOURCE_DIR) + "/data/engine/horde3d/";
        std::string text = testing_support::readFileText(folder + "materials/particle.material");
        h3dLoadResource(mMaterial, text.data(), int(text.size()));
        H3DRes shader = declare(H3DResTypes::Shader, "shaders/particle.shader");
        text = testing_support::readFileText(folder + "shaders/particle.shader");
        h3dLoadResource(shader, text.data(), int(text.size()));
    }

    // No errors or warnings (information is fine).
    static void expectNoMessages()
    {
        // Taking the messages also empties the queue, so expected ones must be checked or dropped
        // before this is called. ADD_FAILURE does not stop the loop, so each error and warning is
        // listed.
        for (const Message& m : popMessages())
            if (m.level <= 2)
                ADD_FAILURE() << "message " << m.level << ": " << m.text;
    }

    // The cast is not checked at run time: the handle must name a live particle node. Tests that
    // may have got 0 from h3dAddPyroNode assert on it first.
    PyroNode& node(int handle) { return *static_cast<PyroNode*>(Modules::sceneGraph().resolveNodeHandle(handle)); }

    void play(int handle, float seconds)
    {
        // Time moves in whole steps of 1/30 s, so a length between steps is rounded up: 0.05 s
        // takes two steps, about 0.067 s. A length of exactly 1/30 gives one step and 0 gives
        // none.
        for (float t = 0; t < seconds; t += 1.0f / 30)
            h3dAdvancePyroTime(handle, 1.0f / 30);
    }

    // particle.material loaded and a camera whose pipeline clears and draws the translucent class.
    int translucentCamera()
    {
        // Loading the material here means a test that makes its camera this way can draw particles
        // without a further call.
        loadParticleMaterial();
        return addCamera(loadPipeline(R"(<Pipeline><CommandQueue><Stage id="S">
        <ClearTarget depthBuf="true" colBuf0="true"/>
        <DrawGeometry context="TRANSLUCENT" class="Translucent"/></Stage></CommandQueue></Pipeline>)"));
    }
    // Smoke 10 units ahead of the camera and 1 below it, drawn in the translucent class.
    int smokeAhead()
    {
        // The name is what places the node in the class the pipeline draws; a node named otherwise
        // would be left out of the frame.
        int fx = h3dAddPyroNode(H3DRootNode, "Translucent", effect("smoke.pyro"), "smoke", mMaterial);
        h3dSetNodeTransform(fx, 0, -1, -10, 0, 0, 0, 1, 1, 1);
        return fx;
    }
    // The positions of the vertices the camera's draw writes into the library's shared batch buffer.
    // The buffer keeps what earlier draws left past what this one writes: it is filled with NaN
    // first, so only this draw's vertices count.
    std::vector<Vec3> drawnVertices(int cam)
    {
        auto* ext = static_cast<ExtPyro*>(Modules::extensions().findExtension("Pyro"));
        PyroParticles::CGraphics_H3D& device = *ext->getDevice();
        // Before the first draw there may be no buffer yet, and then there is nothing to fill.
        for (size_t i = 0; i < device.GetNumVertexBuffers(); ++i)
        {
            auto& buffer = const_cast<PyroParticles::CVertexBuffer_H3D&>(*device.GetVertexBuffer(i));
            // The buffer is filled as floats of 4 bytes: 100 vertices of 24 bytes would need 600
            // floats, and the write below turns that back into 2400 bytes.
            const std::vector<float> nan(size_t(buffer.GetNumVertices()) * size_t(buffer.GetVertexSize()) / 4, NAN);
            buffer.SetData(nan.data(), 0, int32_t(nan.size() * 4), true);
        }
        h3dRender(cam);
        EXPECT_EQ(device.GetNumVertexBuffers(), 1u) << "the library's shared batch buffer";
        std::vector<Vec3> drawn;
        for (size_t i = 0; i < device.GetNumVertexBuffers(); ++i)
        {
            const PyroParticles::CVertexBuffer_H3D& vb = *device.GetVertexBuffer(i);
            for (int v = 0; v < vb.GetNumVertices(); ++v)
            {
                float xyz[3];
                // The position is taken from the first 12 bytes of each vertex. Copying avoids
                // reading floats through a byte pointer that may not be aligned for them.
                std::memcpy(xyz, vb.GetData() + v * vb.GetVertexSize(), sizeof xyz);
                // A vertex is left out only if all three components are NaN. One with a NaN in
                // just one or two is kept, so the finiteness check in the zero scale test can
                // catch it.
                if (!(std::isnan(xyz[0]) && std::isnan(xyz[1]) && std::isnan(xyz[2])))
                    drawn.emplace_back(xyz[0], xyz[1], xyz[2]);
            }
        }
        return drawn;
    }

    // Returns four bytes per pixel; the jet test reads red from byte 0 and blue from byte 2.
    std::vector<uint8_t> frame()
    {
        GpuDevice& device = Modules::device();
        device.setViewport(0, 0, Size, Size);
        std::vector<uint8_t> pixels(Size * Size * 4);
        int w = 0, h = 0;
        EXPECT_TRUE(device.getRenderBufferData(0, 0, &w, &h, nullptr, pixels.data(), int(pixels.size())));
        return pixels;
    }

    H3DRes mMaterial = 0;
};

TEST_F(PyroExtensionTest, NodesNeedTheRootAnEffectAndAMaterial)
{
    // The refusals that follow each break one argument: the parent, a missing effect, a material
    // passed as effect, an effect passed as material, and a missing material. They return 0
    // without logging an error or warning.
    H3DRes smoke = effect("smoke.pyro");
    H3DRes unloaded = declare(PyroResource::Type, "never_loaded.pyro");
    EXPECT_EQ(h3dAddPyroNode(5, "fx", smoke, "smoke", mMaterial), 0);
    EXPECT_EQ(h3dAddPyroNode(H3DRootNode, "fx", 0, "smoke", mMaterial), 0);
    EXPECT_EQ(h3dAddPyroNode(H3DRootNode, "fx", mMaterial, "smoke", mMaterial), 0);
    EXPECT_EQ(h3dAddPyroNode(H3DRootNode, "fx", smoke, "smoke", smoke), 0);
    EXPECT_EQ(h3dAddPyroNode(H3DRootNode, "fx", smoke, "smoke", 0), 0);
    expectNoMessages();

    // A null emitter name plays the file's first emitter.
    int fx = h3dAddPyroNode(H3DRootNode, "fx", smoke, nullptr, mMaterial);
    // The lines below resolve the handle and dereference the node, so the test has to stop here if
    // creation failed.
    ASSERT_NE(fx, 0);
    EXPECT_EQ(h3dGetNodeType(fx), 101);
    EXPECT_TRUE(hasMessage(popMessages(), "Adding Pyro node 'fx'", 3));
    ASSERT_NE(node(fx).getEmitter(), nullptr);
    EXPECT_STREQ(node(fx).getEmitter()->GetName(), "smoke");
    EXPECT_STREQ(h3dGetNodeParamStr(fx, 2), "fx");

    // An effect is not accepted as a material: the call logs an error and the node keeps the one
    // it had.
    h3dSetNodeParamI(fx, 11000, smoke);
    EXPECT_TRUE(hasMessage(popMessages(), "Invalid handle in h3dSetNodeParamI for H3DEXTPyro::MatResI", 1));
    EXPECT_EQ(h3dGetNodeParamI(fx, 11000), mMaterial);
    // This parameter acts as a flag, so writing 7 reads back as 1.
    h3dSetNodeParamI(fx, 11001, 7);
    EXPECT_EQ(h3dGetNodeParamI(fx, 11001), 1);

    // An effect resource without a file makes a node with no emitter: nothing plays.
    int empty = h3dAddPyroNode(H3DRootNode, "", unloaded, "smoke", mMaterial);
    ASSERT_NE(empty, 0);
    EXPECT_EQ(node(empty).getEmitter(), nullptr);
    h3dAdvancePyroTime(empty, 1);
    EXPECT_EQ(h3dGetNodeParamI(empty, 11003), 0);
    EXPECT_EQ(h3dGetNodeParamI(empty, 11004), 0);
    // With no emitter there is nowhere to put a scale: the write has no effect, and reading it
    // back gives NaN together with an error.
    h3dSetNodeParamF(empty, 11005, 0, 3);
    EXPECT_TRUE(std::isnan(h3dGetNodeParamF(empty, 11005, 0)));
    EXPECT_TRUE(hasMessage(popMessages(), "Invalid param in h3dGetNodeParamF", 1));

    // Advancing something that is no particle node does nothing.
    h3dAdvancePyroTime(0, 1);
    h3dAdvancePyroTime(H3DRootNode, 1);
    expectNoMessages();
}

TEST_F(PyroExtensionTest, ParametersReachTheEmitter)
{
    H3DRes smoke = effect("smoke.pyro");
    int fx = h3dAddPyroNode(H3DRootNode, "", smoke, "smoke", mMaterial);
    PyroParticles::IPyroParticleEmitter* emitter = node(fx).getEmitter();
    ASSERT_NE(emitter, nullptr);

    // Scale: percent of the default hundredth.
    EXPECT_FLOAT_EQ(h3dGetNodeParamF(fx, 11005, 0), 1.0f);
    // 2 percent of the unit scale makes 2 * 0.01 = 0.02 in the emitter, while the parameter still
    // reads back as 2.
    h3dSetNodeParamF(fx, 11005, 0, 2);
    EXPECT_FLOAT_EQ(emitter->GetScale(), 0.02f);
    EXPECT_FLOAT_EQ(h3dGetNodeParamF(fx, 11005, 0), 2.0f);
    // NaN is rejected, so the emitter keeps its last scale.
    h3dSetNodeParamF(fx, 11005, 0, NAN);
    EXPECT_FLOAT_EQ(emitter->GetScale(), 0.02f);

    // The air vector reaches the emitter with its last component.
    float air[3];
    // The first two components are only held by the node, which is why the emitter still reports 0
    // for x below. Writing component 2 hands over all three, so callers must set it last.
    h3dSetNodeParamF(fx, 11007, 0, 3);
    h3dSetNodeParamF(fx, 11007, 1, 4);
    emitter->GetAirVector(&air[0], &air[1], &air[2]);
    EXPECT_EQ(air[0], 0.0f);
    h3dSetNodeParamF(fx, 11007, 2, 5);
    emitter->GetAirVector(&air[0], &air[1], &air[2]);
    EXPECT_EQ(air[0], 3.0f);
    EXPECT_EQ(air[1], 4.0f);
    EXPECT_EQ(air[2], 5.0f);
    // Index 3 is out of range and must leave the stored components alone.
    h3dSetNodeParamF(fx, 11007, 3, 9);
    EXPECT_FLOAT_EQ(h3dGetNodeParamF(fx, 11007, 2), 5.0f);

    // Live particles and endless layers.
    EXPECT_EQ(h3dGetNodeParamI(fx, 11003), 0);
    play(fx, 0.5f);
    EXPECT_EQ(h3dGetNodeParamI(fx, 11003), 1);
    EXPECT_EQ(h3dGetNodeParamI(fx, 11004), 0);
    // Clearing the flag stops new puffs. The ones already born live on until their time is up, so
    // the live state drops to 0 only after further play.
    h3dSetNodeParamI(fx, 11001, 0);
    play(fx, 3);
    EXPECT_EQ(h3dGetNodeParamI(fx, 11003), 0) << "smoke puffs live about a second";
    expectNoMessages();
}

TEST_F(PyroExtensionTest, DirectionMatricesAreRotationsFromCreationOn)
{
    // Rows (u x d, u, d) with u = normalise(r x d), r = (0, 1, 0) near the z axis, else (0, 0, 1).
    struct Case
    {
        Vec3 direction;
        // For direction (0, 1, 0), r is (0, 0, 1): u = r x d = (-1, 0, 0) and u x d = (0, 0, -1),
        // giving the rows 0 0 -1, -1 0 0, 0 1 0. Near the z axis r has to change, because r x d
        // would shrink to zero there.
        float rows[9];
    } cases[] = {
        {{0, 0, 1}, {0, -1, 0, 1, 0, 0, 0, 0, 1}},
        {{0, 0, 2}, {0, -1, 0, 1, 0, 0, 0, 0, 1}}, // normalised first
        {{0, 1, 0}, {0, 0, -1, -1, 0, 0, 0, 1, 0}},
        {{1, 0, 0}, {0, 0, -1, 0, 1, 0, 1, 0, 0}},
    };
    for (const Case& c : cases)
    {
        float rows[9];
        ASSERT_TRUE(directionMatrix(c.direction, rows));
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(rows[i], c.rows[i], 1e-6f) << c.direction.x << c.direction.y << c.direction.z << " " << i;
        // The triple product of three orthonormal rows is +1 for a rotation and -1 for a mirrored
        // basis.
        const Vec3 a(rows[0], rows[1], rows[2]), b(rows[3], rows[4], rows[5]), d(rows[6], rows[7], rows[8]);
        EXPECT_NEAR(a.dot(b.cross(d)), 1.0f, 1e-5f) << "a rotation, not a reflection";
    }
    float rows[9];
    // A direction without a usable length has no matrix, and the caller learns this from the
    // return value.
    EXPECT_FALSE(directionMatrix(Vec3(0, 0, 0), rows));
    EXPECT_FALSE(directionMatrix(Vec3(NAN, 0, 1), rows));

    // A new node already has the matrix of the up direction; a zero direction keeps the last one.
    H3DRes smoke = effect("smoke.pyro");
    int fx = h3dAddPyroNode(H3DRootNode, "", smoke, "smoke", mMaterial);
    // This points at the node's own rows rather than a copy, so the checks below see later
    // parameter changes through it.
    const float* given = node(fx).getDirectionRows();
    ASSERT_TRUE(directionMatrix(Vec3(0, 1, 0), rows));
    // A bytewise comparison allows no rounding difference and tells -0 from 0, so the node's rows
    // must match directionMatrix() bit for bit.
    EXPECT_EQ(std::memcmp(given, rows, sizeof rows), 0);
    for (int i = 0; i < 3; ++i)
        h3dSetNodeParamF(fx, 11006, i, i == 2 ? 1.0f : 0.0f);
    EXPECT_EQ(given[8], 1.0f);
    for (int i = 0; i < 3; ++i)
        h3dSetNodeParamF(fx, 11006, i, 0.0f);
    EXPECT_EQ(given[8], 1.0f);
    // The parameter itself does become zero; only the matrix holds on to the last valid direction.
    EXPECT_EQ(h3dGetNodeParamF(fx, 11006, 2), 0.0f);
}

TEST_F(PyroExtensionTest, ZeroScaleAndZeroDirectionDrawNoNaN)
{
    int cam = translucentCamera();
    int fx = smokeAhead();
    for (int i = 0; i < 3; ++i)
        h3dSetNodeParamF(fx, 11006, i, 0.0f);
    // Particles are born and aged at scale 0, then the scale jumps to 100 percent units, which is
    // 1.0 in the emitter. A division by the old scale would show up as NaN or infinity in the
    // vertices.
    h3dSetNodeParamF(fx, 11005, 0, 0.0f);
    play(fx, 0.5f);
    h3dSetNodeParamF(fx, 11005, 0, 100.0f);
    play(fx, 0.2f);
    ASSERT_EQ(h3dGetNodeParamI(fx, 11003), 1);
    const std::vector<Vec3> drawn = drawnVertices(cam);
    // Without this the loop below would pass on an empty draw.
    EXPECT_GT(drawn.size(), 0u);
    for (const Vec3& v : drawn)
        ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
}

TEST_F(PyroExtensionTest, ParticlesBornAtScaleZeroShowAtTheNode)
{
    // Puffs born while the scale is 0 are drawn where the node stands once the scale is back, not
    // about the scene's origin 10 units away.
    int cam = translucentCamera();
    int fx = smokeAhead();
    h3dSetNodeParamF(fx, 11005, 0, 0.0f);
    play(fx, 0.5f);
    // Emission stops before the scale comes back, so the particles drawn were all born at scale 0.
    h3dSetNodeParamI(fx, 11001, 0);
    h3dSetNodeParamF(fx, 11005, 0, 1.0f);
    play(fx, 1.0f / 30);
    ASSERT_EQ(h3dGetNodeParamI(fx, 11003), 1);
    const std::vector<Vec3> drawn = drawnVertices(cam);
    EXPECT_GT(drawn.size(), 0u);
    for (const Vec3& v : drawn)
    {
        // Offsets are taken from the node at (0, -1, -10). A vertex at the scene's origin would be
        // sqrt(1 + 100), about 10.05, away and fail the limit of 3.
        const float dx = v.x, dy = v.y + 1, dz = v.z + 10;
        ASSERT_LT(std::sqrt(dx * dx + dy * dy + dz * dz), 3.0f) << "a vertex at " << v.x << ", " << v.y << ", " << v.z;
    }
}

TEST_F(PyroExtensionTest, SeededRunsDrawTheSameParticles)
{
    // Smoke puffs are born with drawn speeds, sizes and spins: a run repeats itself only when the
    // generator is seeded alike, whatever ran before it.
    int cam = translucentCamera();
    auto run = [&](uint32_t seed) {
        // Seeding comes before the node is made, so creation and playing both draw from the same
        // start of the sequence.
        h3dSeedPyroRandom(seed);
        int fx = smokeAhead();
        h3dSetNodeParamF(fx, 11005, 0, 3);
        play(fx, 0.8f);
        h3dRender(cam);
        std::vector<uint8_t> pixels = frame();
        // Removing the node keeps this run's smoke out of the next run's frame.
        h3dRemoveNode(fx);
        return pixels;
    };
    const std::vector<uint8_t> first = run(5);
    const std::vector<uint8_t> again = run(5);
    const std::vector<uint8_t> other = run(6);
    size_t lit = 0, differing = 0;
    for (size_t i = 0; i < first.size(); ++i)
    {
        // i % 4 picks the same channel in the first pixel, a corner taken as background. The count
        // is of bytes, so one lit pixel can add up to four.
        lit += first[i] != first[i % 4];
        differing += first[i] != again[i];
    }
    testing_support::writePng("PyroExtensionTest.SeededRunsDrawTheSameParticles.png", Size, Size, first);
    EXPECT_GT(lit, 60u) << "the smoke shows";
    EXPECT_EQ(differing, 0u) << "the same seed, other particles";
    EXPECT_NE(first, other) << "the seed does not reach the particles";
    expectNoMessages();
}

TEST_F(PyroExtensionTest, BrokenEffectsAreLoggedFailures)
{
    H3DRes broken = declare(PyroResource::Type, "broken.pyro");
    // sizeof counts the closing zero byte too, so that is loaded as part of the data.
    const char garbage[] = "PYRO but nothing a reader wants";
    EXPECT_FALSE(h3dLoadResource(broken, garbage, int(sizeof garbage)));
    EXPECT_FALSE(h3dIsResLoaded(broken));
    std::vector<Message> messages = popMessages();
    bool reported = false;
    for (const Message& m : messages)
        reported |= m.level == 1 && m.text.rfind("Pyro resource 'broken.pyro': ", 0) == 0;
    EXPECT_TRUE(reported);
    EXPECT_EQ(h3dNextUnloadedResource(0) == broken, false) << "not offered for loading again";

    // Every cut of a good file fails the same way.
    std::string bytes = testing_support::readFileText(std::string(PEXARO_DATA_DIR) + "/particles/nitro.pyro");
    // With more than 100 bytes, the three cuts are sure to be different lengths: 4, at least 33,
    // and at least 100.
    ASSERT_GT(bytes.size(), 100u);
    for (size_t cut : {size_t(4), bytes.size() / 3, bytes.size() - 1})
    {
        H3DRes res = declare(PyroResource::Type, ("cut" + std::to_string(cut) + ".pyro").c_str());
        EXPECT_FALSE(h3dLoadResource(res, bytes.data(), int(cut))) << cut;
        // A load that fails midway must not leave a partly read effect behind.
        EXPECT_EQ(static_cast<PyroResource*>(Modules::resources().resolveResHandle(res))->getEffectFile(), nullptr);
    }
    // Drops the errors the cuts logged, so the search below can only find the message about the
    // missing emitter.
    popMessages();

    // An emitter the file lacks: no node, and a message.
    size_t roots = Modules::sceneGraph().getRootNodes().size();
    EXPECT_EQ(h3dAddPyroNode(H3DRootNode, "", effect("nitro.pyro"), "no such emitter", mMaterial), 0);
    EXPECT_EQ(Modules::sceneGraph().getRootNodes().size(), roots);
    messages = popMessages();
    reported = false;
    for (const Message& m : messages)
        reported |= m.level == 1 && m.text.find("no such emitter") != std::string::npos;
    EXPECT_TRUE(reported);
}

TEST_F(PyroExtensionTest, FileStreamsStayInsideTheirData)
{
    const char data[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    struct Case
    {
        // Each case starts at position 3. Origin 0 counts from the start, 1 from the current
        // position and 2 backwards from the end: offset 2 gives 8 - 2 = 6, and -4 gives 12, held
        // to 8. Results below 0 become 0, and an unknown origin leaves the position as it was.
        // Seek returns 0 in each of these cases.
        int64_t offset;
        int32_t origin;
        int64_t position;
    } cases[] = {{3, 0, 3}, {-5, 0, 0}, {20, 0, 8}, {2, 1, 5}, {-9, 1, 0},
                 {2, 2, 6}, {-4, 2, 8}, {12, 2, 0}, {1, 7, 3}};
    for (const Case& c : cases)
    {
        cParticleFileIO stream(data, 8);
        stream.Seek(3, 0);
        EXPECT_EQ(stream.Seek(c.offset, c.origin), 0);
        EXPECT_EQ(stream.Tell(), c.position) << c.offset << " from " << c.origin;
    }
    cParticleFileIO stream(data, 8);
    char out[16] = {};
    stream.Seek(6, 0);
    // From position 6 only two of the 16 bytes asked for remain. Read returns the number
    // delivered, and 0 once the end is reached.
    EXPECT_EQ(stream.Read(out, 16), 2);
    EXPECT_EQ(out[1], 7);
    EXPECT_EQ(stream.Read(out, 16), 0);
    EXPECT_EQ(stream.Write(out, 4), 0) << "the loaded bytes are never written";
}

TEST_F(PyroExtensionTest, DeviceBlendsAndTexturesThroughTheRenderDevice)
{
    auto* ext = static_cast<ExtPyro*>(Modules::extensions().findExtension("Pyro"));
    PyroParticles::CGraphics_H3D& device = *ext->getDevice();
    using PyroParticles::PyroGraphics::IDevice;
    EXPECT_EQ(device.SetBlendFunc(IDevice::SRCALPHA, IDevice::ONE), 0);
    expectNoMessages();
    // These factors have no counterpart in the render device, so each is reported as an error.
    for (int code : {IDevice::INVDESTCOLOR, IDevice::DESTALPHA, IDevice::INVDESTALPHA, IDevice::SRCALPHASAT})
    {
        device.SetBlendFunc(code, IDevice::ONE);
        EXPECT_TRUE(hasMessage(popMessages(), "H3D_Pyro: unsupported blend function", 1)) << code;
    }

    // Without mipmaps a texture holds its one image only.
    uint8_t pixels[16 * 16 * 4] = {};
    PyroParticles::PyroGraphics::CBitmap bitmap{pixels, 16, 16, 0};
    uint32_t memory[2];
    for (bool noMipmaps : {false, true})
    {
        h3dSetPyroNoMipmaps(noMipmaps);
        PyroParticles::PyroGraphics::ITexture* texture = nullptr;
        ASSERT_EQ(device.CreateTexture(&texture, &bitmap), 0);
        // The bool is the index: memory[0] is measured with mipmaps and memory[1] without.
        memory[noMipmaps] =
            Modules::device().getTextureMem(static_cast<PyroParticles::CTexture_H3D*>(texture)->GetTexture());
        // The texture belongs to the caller, so each pass frees its own before making the next.
        delete texture;
    }
    EXPECT_EQ(memory[1], 16u * 16u * 4u);
    EXPECT_GT(memory[0], memory[1]);

    // Bitmaps that are no pixels or have no size make no texture.
    PyroParticles::PyroGraphics::ITexture* texture = nullptr;
    PyroParticles::PyroGraphics::CBitmap empty{pixels, 0, 16, 0};
    // A width of 0 is refused with a negative result, and the pointer stays null, so there is
    // nothing to free.
    EXPECT_LT(device.CreateTexture(&texture, &empty), 0);
    EXPECT_EQ(texture, nullptr);
}

TEST_F(PyroExtensionTest, TranslucentStageDrawsTheParticlesOverTheScene)
{
    loadParticleMaterial();
    int cam = addCamera(loadPipeline(R"(<Pipeline><CommandQueue><Stage id="S">
        <ClearTarget depthBuf="true" colBuf0="true"/>
        <DrawGeometry context="AMBIENT" class="~Translucent"/>
        <DrawGeometry context="TRANSLUCENT" class="Translucent"/></Stage></CommandQueue></Pipeline>)"));
    // A blue jet from the left to the right, 10 units ahead; a second node outside the class.
    int jet = h3dAddPyroNode(H3DRootNode, "Translucent.jet", effect("nitro.pyro"), "", mMaterial);
    int other = h3dAddPyroNode(H3DRootNode, "", effect("nitro.pyro"), "", mMaterial);
    for (int fx : {jet, other})
    {
        // Both nodes grow their jets at the same place with the same settings; the second is moved
        // only afterwards and advanced one step to take up its new position.
        h3dSetNodeTransform(fx, -8, 0, -10, 0, 0, 0, 1, 1, 1);
        h3dSetNodeParamF(fx, 11005, 0, 4);
        for (int i = 0; i < 3; ++i)
            h3dSetNodeParamF(fx, 11006, i, i == 0 ? 1.0f : 0.0f);
        play(fx, 0.6f);
    }
    h3dSetNodeTransform(other, 0, 5, -10, 0, 0, 0, 1, 1, 1);
    h3dAdvancePyroTime(other, 1.0f / 30);
    ASSERT_EQ(h3dGetNodeParamI(jet, 11003), 1);

    // Passing true resets the counter after reading, so the figures below cover just the one
    // render.
    h3dGetStat(H3DStats::BatchCount, true);
    h3dGetStat(H3DStats::TriCount, true);
    h3dRender(cam);
    EXPECT_EQ(h3dGetStat(H3DStats::BatchCount, true), 1.0f) << "the unnamed node is not of the class";
    // Each particle is a quad of two triangles, and the jet's particles go out in a single batch.
    EXPECT_EQ(h3dGetStat(H3DStats::TriCount, true), 2.0f * float(node(jet).getEmitter()->GetNumParticles()));
    expectNoMessages();

    const std::vector<uint8_t> pixels = frame();
    testing_support::writePng("PyroExtensionTest.TranslucentStageDrawsTheParticlesOverTheScene.png", Size, Size,
                              pixels);
    // The jet runs along the middle row from x = -8 (pixel 6) to the right, about 8 units long at
    // four times the effect's size; above it all stays black.
    int lit = 0, bluish = 0;
    for (int x = 4; x < 40; ++x)
    {
        const uint8_t* p = &pixels[size_t((32 * Size + x) * 4)];
        // Byte 2 is blue. The first count asks for brightness and the second for more blue than
        // red, so a white or grey jet would fail the second.
        lit += p[2] > 60 ? 1 : 0;
        bluish += p[2] > p[0] ? 1 : 0;
    }
    EXPECT_GT(lit, 12);
    EXPECT_GT(bluish, 12);
    for (int y = 52; y < Size; ++y)
        for (int x = 0; x < Size; ++x)
            ASSERT_EQ(pixels[size_t((y * Size + x) * 4) + 2], 0) << x << "," << y;
}

} // namespace
