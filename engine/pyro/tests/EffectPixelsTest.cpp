#include "engine/pyro/CGraphics_OGL.h"
#include "engine/pyro/CPyroFile.h"
#include "engine/pyro/CPyroParticleEmitter.h"
#include "engine/pyro/CPyroParticleLibrary.h"
#include "engine/pyro/CRandom.h"
#include "engine/pyro/tests/EffectFixture.h"
#include "engine/pyro/tests/ParticleProgram.h"
#include "testing/GlContext.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace PyroParticles;
using Layer = CPyroParticleLayer;
using testing_support::GlContext;
using testing_support::Rgba;

namespace
{
const int kSize = 256; // pixels of the render target, square

const char* kVertexShader = "attribute vec4 aPosition;\n"
                            "attribute vec4 aColor;\n"
                            "attribute vec2 aTexCoord;\n"
                            "uniform vec4 uView;\n"
                            "varying vec4 vColor;\n"
                            "varying vec2 vTexCoord;\n"
                            "void main() {\n"
                            "  gl_Position = vec4((aPosition.xy - uView.xy) * uView.zw, 0.0, 1.0);\n"
                            "  vColor = aColor;\n"
                            "  vTexCoord = aTexCoord;\n"
                            "}\n";
const char* kFragmentShader = "precision mediump float;\n"
                              "uniform sampler2D uTexture;\n"
                              "varying vec4 vColor;\n"
                              "varying vec2 vTexCoord;\n"
                              "void main() { gl_FragColor = vColor * texture2D(uTexture, vTexCoord); }\n";

// Draws effects through the OpenGL ES 2 device into a 256 x 256 target; the view maps a square of
// the effect's units onto it (2D effects: y grows downwards, as on the screen).
class EffectPixels : public ::testing::Test
{
protected:
    struct View
    {
        float centreX, centreY, across;
        bool yDown;
    };

    void SetUp() override
    {
        const GlContext& context = GlContext::get();
        ASSERT_TRUE(context.ok()) << context.error();
        glGenTextures(1, &mTarget);
        glBindTexture(GL_TEXTURE_2D, mTarget);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &mFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mTarget, 0);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        glViewport(0, 0, kSize, kSize);

        mProgram = pyro_test::linkParticleProgram(kVertexShader, kFragmentShader);
        ASSERT_NE(mProgram, 0u);
        glUseProgram(mProgram);

        Engine::GetRandom().Seed(2024);
        mDevice = std::make_unique<CGraphics_OGL>(1024);
        mLibrary.reset(static_cast<CPyroParticleLibrary*>(NewParticleLibrary(PYRO_SDK_VERSION, 0)));
        mLibrary->CreateDeviceObjects(mDevice.get(), nullptr);
    }

    void TearDown() override
    {
        mFiles.clear();
        mLibrary.reset();
        mDevice.reset();
        glUseProgram(0);
        glDeleteProgram(mProgram);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &mFramebuffer);
        glDeleteTextures(1, &mTarget);
        glDisable(GL_BLEND);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    void clear(const Rgba& color)
    {
        glDisable(GL_BLEND);
        glClearColor(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    void draw(IPyroParticleEmitter& emitter, const View& view)
    {
        const float scale = 2 / view.across;
        glUniform4f(glGetUniformLocation(mProgram, "uView"), view.centreX, view.centreY, scale,
                    view.yDown ? -scale : scale);
        emitter.Render();
    }

    // Pixels as read: bottom row first.
    std::vector<uint8_t> read()
    {
        std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    // Saves "<suite>.<test>.png" in the test's build folder for a person to look at.
    void save(const std::vector<uint8_t>& pixels)
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        EXPECT_TRUE(testing_support::writePng(std::string(info->test_suite_name()) + "." + info->name() + ".png", kSize,
                                              kSize, pixels));
    }

    // The pixel that shows the effect point (x, y) in the view, as (column, row from the bottom).
    static std::pair<int, int> pixelOf(const View& view, float x, float y)
    {
        const float perUnit = float(kSize) / view.across;
        const float column = (x - view.centreX) * perUnit + kSize / 2.0f;
        const float up = (y - view.centreY) * perUnit * (view.yDown ? -1 : 1) + kSize / 2.0f;
        return {int(std::floor(column)), int(std::floor(up))};
    }

    static Rgba at(const std::vector<uint8_t>& pixels, int column, int row)
    {
        const uint8_t* p = &pixels[(size_t(row) * kSize + size_t(column)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    // How many pixels of the columns and rows (from the bottom) given differ from the colour.
    static int changed(const std::vector<uint8_t>& pixels, int c0, int c1, int r0, int r1, const Rgba& background)
    {
        int count = 0;
        for (int r = std::max(r0, 0); r <= std::min(r1, kSize - 1); ++r)
            for (int c = std::max(c0, 0); c <= std::min(c1, kSize - 1); ++c)
            {
                const Rgba p = at(pixels, c, r);
                count += std::abs(p.r - background.r) > 2 || std::abs(p.g - background.g) > 2 ||
                         std::abs(p.b - background.b) > 2;
            }
        return count;
    }

    static float meanLight(const std::vector<uint8_t>& pixels, int c0, int c1, int r0, int r1)
    {
        double sum = 0;
        int n = 0;
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c, ++n)
            {
                const Rgba p = at(pixels, c, r);
                sum += (p.r + p.g + p.b) / 3.0;
            }
        return float(sum / n);
    }

    CPyroFile& load(const std::string& name)
    {
        const std::string path = std::string(PYRO_TEST_DATA_DIR) + "/particles/" + name;
        mFiles.emplace_back(static_cast<CPyroFile*>(mLibrary->LoadPyroFile(path.c_str())));
        mFiles.back()->CreateDeviceObjects();
        return *mFiles.back();
    }

    // An effect of one 2D layer with a solid white 2 x 1 picture, one particle at the emitter.
    CPyroFile& square(bool additive, const float (&color)[4], float size)
    {
        mFiles.push_back(std::make_unique<CPyroFile>(mLibrary.get()));
        CPyroFile& file = *mFiles.back();
        CPyroBitmap& bitmap = file.AddBitmap();
        const uint8_t white[4] = {255, 255, 255, 255};
        CPyroBitmapFrame& frame = bitmap.AddFrame();
        frame.Image = pyro_test::tga2x1(white, white);
        frame.fWidth = frame.fHeight = 64;
        CPyroParticleEmitterPrototype& prototype = file.AddPrototype();
        prototype.Name = "square";
        Layer& layer = prototype.AddLayer();
        layer.pBitmap = &bitmap;
        layer.bAdditive = additive;
        layer.bBurst = true;
        layer.nBurstCount = 1;
        layer.nDirectionMode = Layer::DIRECTION_FIXED;
        layer.Params[Layer::Life].SetConstant(500);
        layer.Params[Layer::SizeX].SetConstant(size);
        layer.Color.Keys = {{0, {color[0], color[1], color[2], color[3]}}};
        file.CreateDeviceObjects();
        return file;
    }

    // Plays an effect for the seconds given at 60 steps a second, as the callers do.
    static void play(IPyroParticleEmitter& emitter, float seconds, float x, float y)
    {
        const float dt = 1.0f / 60;
        float time = 0;
        for (int i = 0; i < int(std::lround(seconds * 60)); ++i)
        {
            time += dt;
            emitter.Move(time, dt);
            emitter.Prepare(true, time, dt, x, y, 0);
        }
    }

    GLuint mTarget = 0, mFramebuffer = 0, mProgram = 0;
    std::unique_ptr<CGraphics_OGL> mDevice;
    std::unique_ptr<CPyroParticleLibrary> mLibrary;
    std::vector<std::unique_ptr<CPyroFile>> mFiles;
};

const float kIdentity44[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
} // namespace

TEST_F(EffectPixels, AnAdditiveParticleLightsExactlyItsQuad)
{
    // A particle of size 0.25 at (100, 60): a square of half extent 16, over pixels 84 to 115
    // across and 44 to 75 down in a view of one unit a pixel.
    const float orange[4] = {0.5f, 0.25f, 0, 1};
    std::unique_ptr<IPyroParticleEmitter> emitter(square(true, orange, 0.25f).CreateEmitter("square"));
    emitter->Prepare(true, 0, 1.0f / 60, 100, 60, 0);
    const Rgba background = {40, 40, 40, 255};
    clear(background);
    const View view = {128, 128, 256, true};
    draw(*emitter, view);
    const std::vector<uint8_t> pixels = read();
    save(pixels);

    // Added: 40 + (128, 64, 0).
    const Rgba lit = {168, 104, 40, 255};
    const struct
    {
        int x, y;
        bool inside;
    } probes[] = {{84, 44, true},  {115, 44, true},  {84, 75, true},   {115, 75, true}, {100, 60, true},
                  {83, 60, false}, {116, 60, false}, {100, 43, false}, {100, 76, false}};
    for (const auto& p : probes)
    {
        const int row = kSize - 1 - p.y;
        EXPECT_TRUE(testing_support::pixelNear(pixels, kSize, p.x, row, p.inside ? lit : background))
            << p.x << ", " << p.y;
    }
    EXPECT_EQ(changed(pixels, 0, kSize - 1, 0, kSize - 1, background), 32 * 32);
}

TEST_F(EffectPixels, AnAlphaBlendedParticleDarkensExactlyItsQuad)
{
    // A black particle at half opacity of size 0.5 at the centre: half extent 32, pixels 96 to 159.
    const float halfBlack[4] = {0, 0, 0, 0.5f};
    std::unique_ptr<IPyroParticleEmitter> emitter(square(false, halfBlack, 0.5f).CreateEmitter("square"));
    emitter->Prepare(true, 0, 1.0f / 60, 128, 128, 0);
    const Rgba background = {200, 200, 200, 255};
    clear(background);
    draw(*emitter, {128, 128, 256, true});
    const std::vector<uint8_t> pixels = read();
    save(pixels);
    // The target's alpha takes the same blend: 128 x 0.5 + 255 x 0.5.
    const Rgba darkened = {100, 100, 100, 191};
    EXPECT_TRUE(testing_support::pixelNear(pixels, kSize, 96, 96, darkened));
    EXPECT_TRUE(testing_support::pixelNear(pixels, kSize, 159, 159, darkened));
    EXPECT_TRUE(testing_support::pixelNear(pixels, kSize, 95, 128, background));
    EXPECT_TRUE(testing_support::pixelNear(pixels, kSize, 160, 128, background));
    EXPECT_EQ(changed(pixels, 0, kSize - 1, 0, kSize - 1, background), 64 * 64);

    // The tint's alpha fades the whole emitter; at 0 nothing is drawn.
    clear(background);
    emitter->SetColor(1, 1, 1, 0.5f);
    draw(*emitter, {128, 128, 256, true});
    EXPECT_TRUE(testing_support::pixelNear(read(), kSize, 128, 128, {150, 150, 150, 207}));
    clear(background);
    emitter->SetColor(1, 1, 1, 0);
    draw(*emitter, {128, 128, 256, true});
    EXPECT_EQ(changed(read(), 0, kSize - 1, 0, kSize - 1, background), 0);
}

TEST_F(EffectPixels, TheNitroJetLightsTheSpaceAheadOfItsNozzleAndNothingBehind)
{
    // The jet points along +x from (-120, 0); the camera looks down -z. Flame and core quads are at
    // most 64 x 0.6 x 1.15 = 44 units from their centres, and no particle flies backwards.
    CPyroFile& file = load("nitro.pyro");
    std::unique_ptr<IPyroParticleEmitter> emitter(file.CreateEmitter("nitro"));
    const float alongX[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
    emitter->SetDirectionMatrix(alongX);
    emitter->SetCameraMatrix(kIdentity44);
    play(*emitter, 1, -120, 0);
    EXPECT_GT(emitter->GetNumParticles(), 40);

    const Rgba background = {20, 24, 40, 255};
    clear(background);
    const View view = {0, 0, 400, false};
    draw(*emitter, view);
    const std::vector<uint8_t> pixels = read();
    save(pixels);

    const auto [behind, unused] = pixelOf(view, -120 - 46, 0);
    EXPECT_EQ(changed(pixels, 0, behind, 0, kSize - 1, background), 0);
    // Along the axis, from the nozzle to 150 units on, the jet is much brighter than the night.
    const auto [c0, r0] = pixelOf(view, -110, -8);
    const auto [c1, r1] = pixelOf(view, 30, 8);
    EXPECT_GT(meanLight(pixels, c0, c1, r0, r1), 150);
}

TEST_F(EffectPixels, WheelSmokeRisesInGreyPuffsThatDarkenTheSkyAboveTheWheelOnly)
{
    // The smoke leaves upwards (the renderer's direction matrix for the direction (0, 1, 0)) from
    // (0, 0). Puffs are at most 64 x 0.38 x 1.3 x 1.9 = 61 units from their centres; their cone of
    // 30 degrees and the disc of 30 keep them within 15 + 126 x 0.5 x 1.43 + 61 = 166 units of the
    // middle, and none goes down.
    CPyroFile& file = load("smoke.pyro");
    std::unique_ptr<IPyroParticleEmitter> emitter(file.CreateEmitter("smoke"));
    const float upwards[9] = {1, 0, 0, 0, 0, 1, 0, 1, 0};
    emitter->SetDirectionMatrix(upwards);
    emitter->SetCameraMatrix(kIdentity44);
    play(*emitter, 1.5f, 0, 0);
    EXPECT_GT(emitter->GetNumParticles(), 20);

    const Rgba background = {255, 255, 255, 255};
    clear(background);
    const View view = {0, 140, 400, false};
    draw(*emitter, view);
    const std::vector<uint8_t> pixels = read();
    save(pixels);

    const auto [left, below] = pixelOf(view, -170, -64);
    const auto [right, unused] = pixelOf(view, 170, 0);
    EXPECT_EQ(changed(pixels, 0, kSize - 1, 0, below, background), 0);
    EXPECT_EQ(changed(pixels, 0, left, 0, kSize - 1, background), 0);
    EXPECT_EQ(changed(pixels, right, kSize - 1, 0, kSize - 1, background), 0);
    // Just above the wheel the puffs are thick: the white sky turns grey.
    const auto [c0, r0] = pixelOf(view, -20, 30);
    const auto [c1, r1] = pixelOf(view, 20, 90);
    EXPECT_LT(meanLight(pixels, c0, c1, r0, r1), 235);
}
