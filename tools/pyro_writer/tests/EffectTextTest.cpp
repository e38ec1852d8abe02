/*
 * Tests the path from text to effect file, and the sprite painters. One description that sets many
 * options is parsed and compared field by field, then written out and loaded through the particle
 * library; a table of faulty descriptions pins the exact messages. The painters are checked by
 * single pixels at places worked out from their geometry, and by a round trip through the TGA
 * encoder and the library's decoder, which also leaves a PNG sheet in the working directory.
 */
#include "engine/pyro/CArchive.h"
#include "engine/pyro/CBitmapIO.h"
#include "engine/pyro/CPyroParticleLibrary.h"
#include "engine/pyro/DeviceBitmap.h"
#include "engine/pyro/Files.h"
#include "tools/pyro_writer/EffectText.h"
#include "tools/pyro_writer/SpritePainter.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cmath>
#include <string>
#include <vector>

using PyroParticles::CPyroFile;
using Layer = PyroParticles::CPyroParticleLayer;
using Prototype = PyroParticles::CPyroParticleEmitterPrototype;

namespace
{
const float kDegree = 3.14159265f / 180;

// The first test parses this text, then writes it, and its expectations repeat the numbers found
// here, so the two change together. The remarks after # are part of the input.
const char* kEffect = R"(# a test effect
bitmap dot 32x16   # a comment after a setting
  paint disc core=0.2..0.6 power=2
  frames 3
  fps 12
  loops 2
  ping_pong
end

emitter sparks
  3d
  shape rectangle
  grid 4 2
  reverse
  both_sides
  blend_color #80402010
  air 3 -4
  stored_value 7
  EmissionAngle 90
  RateFactor 0:1 2:0.5 smooth
  layer hot
    bitmap dot
    blend additive
    source one
    direction fixed -45
    burst 12
    immortal
    random_spin
    random_orbit
    separate_size
    newest_first
    flip_u
    attachment 0.5
    orientation direction
    axes 0 90 0
    pivot 0.5 -1
    color 0:#ffffff 0.5:#ff800080 1:#00000000
    color_repeat 2
    color_random
    Life 0.5
    Spin 180
    SizeXOverLife 0:1 0.5:2 1:0
    Rate 0:10 1:20
    emitter embers
      attach death
      layer ember
        bitmap none
        blend alpha
        Life 1
      end
    end
  end
end
)";

// A fresh file for each call keeps the cases apart. If the text parses after all, the expectation
// fails and prints it, but the caller's comparison still runs.
std::string parseError(const std::string& text)
{
    CPyroFile file(nullptr);
    std::string error;
    EXPECT_FALSE(tools::parseEffectText(text, file, error)) << text;
    return error;
}

// A minimal valid description around one extra line in a layer, emitter or bitmap.
std::string inLayer(const std::string& line)
{
    return "emitter e\n  layer l\n    Life 1\n    " + line + "\n  end\nend\n";
}
std::string inEmitter(const std::string& line)
{
    return "emitter e\n  " + line + "\n  layer l\n    Life 1\n  end\nend\n";
}
} // namespace

TEST(EffectText, ADescriptionBecomesTheEffectItDescribesInTheFilesUnits)
{
    CPyroFile file(nullptr);
    std::string error;
    // ASSERT stops the test here and before indexing, since going on would read elements that may
    // not be there.
    ASSERT_TRUE(tools::parseEffectText(kEffect, file, error)) << error;

    ASSERT_EQ(file.GetBitmaps().size(), 1u);
    const PyroParticles::CPyroBitmap& dot = *file.GetBitmaps()[0];
    EXPECT_STREQ(dot.Name.c_str(), "dot");
    EXPECT_EQ(dot.nId, 1u);
    ASSERT_EQ(dot.GetNumFrames(), 3);
    // The longer side is 64 units.
    EXPECT_EQ(dot.Frames[0].fWidth, 64);
    // 32x16 pixels are scaled by 64 / 32 = 2, so the height becomes 16 * 2 = 32 units.
    EXPECT_EQ(dot.Frames[0].fHeight, 32);
    EXPECT_EQ(dot.fFrameRate, 12);
    EXPECT_EQ(dot.nLoopCount, 2);
    EXPECT_TRUE(dot.bPingPong);
    EXPECT_FALSE(dot.bReverse);
    // A frame has the size encodeTga gives it: an 18-byte header and 4 bytes a pixel, 18 + 2048 =
    // 2066 here.
    EXPECT_EQ(dot.Frames[0].Image.size(), 18u + 32 * 16 * 4);

    const Prototype& sparks = *file.FindEmitter("sparks");
    EXPECT_TRUE(sparks.b3D);
    EXPECT_EQ(sparks.nShape, Prototype::SHAPE_RECTANGLE);
    EXPECT_TRUE(sparks.bGrid && sparks.bReverse && sparks.bBothSides);
    EXPECT_EQ(sparks.nGridCount1, 4);
    EXPECT_EQ(sparks.nGridCount2, 2);
    // The colour is written #rrggbbaa: 80 hex is 128 for red, and the last pair, 10 hex, is 16 for
    // alpha.
    EXPECT_FLOAT_EQ(sparks.BlendColor[0], 128 / 255.0f);
    EXPECT_FLOAT_EQ(sparks.BlendColor[3], 16 / 255.0f);
    EXPECT_EQ(sparks.AirVector[1], -4);
    EXPECT_EQ(sparks.fStoredValue, 7);
    // Angles in degrees become radians; emitter key times in seconds become 1/50 s.
    EXPECT_FLOAT_EQ(sparks.Params[Prototype::EmissionAngle].GetValue(0), 90 * kDegree);
    const Engine::CKeyList& rateFactor = sparks.Params[Prototype::RateFactor];
    ASSERT_EQ(rateFactor.GetNumKeys(), 2);
    EXPECT_EQ(rateFactor.GetKey(1).time, 100);
    EXPECT_TRUE(rateFactor.IsSmooth());

    const Layer& hot = *sparks.GetLayers()[0];
    // Compares addresses: the layer points at the file's own bitmap object, not at a copy.
    EXPECT_EQ(hot.pBitmap, &dot);
    EXPECT_TRUE(hot.bAdditive);
    EXPECT_FALSE(hot.bAlphaSource);
    EXPECT_EQ(hot.nDirectionMode, Layer::DIRECTION_FIXED);
    // This angle stays in whole degrees, unlike AxisAngles below, which is converted to radians.
    EXPECT_EQ(hot.nDirectionAngle, -45);
    EXPECT_TRUE(hot.bBurst && hot.bImmortal && hot.bRandomSpinDirection && hot.bRandomOrbitDirection);
    EXPECT_EQ(hot.nBurstCount, 12);
    EXPECT_FALSE(hot.bLinkedSize);
    EXPECT_TRUE(hot.bNewestFirst && hot.bFlipU);
    EXPECT_FALSE(hot.bFlipV);
    EXPECT_EQ(hot.fAttachment, 0.5f);
    EXPECT_EQ(hot.nOrientation, Layer::ORIENTATION_DIRECTION);
    EXPECT_FLOAT_EQ(hot.AxisAngles[1], 90 * kDegree);
    EXPECT_EQ(hot.Pivot[1], -1);
    ASSERT_EQ(hot.Color.Keys.size(), 3u);
    EXPECT_FLOAT_EQ(hot.Color.Keys[1].color[1], 128 / 255.0f);
    EXPECT_FLOAT_EQ(hot.Color.Keys[1].color[3], 128 / 255.0f);
    EXPECT_EQ(hot.Color.nRepeat, 2);
    EXPECT_TRUE(hot.Color.bRandom);
    // Life in seconds becomes 1/50 s; spin in degrees a second becomes radians; over-life key times
    // stay life fractions; birth key times are seconds.
    EXPECT_EQ(hot.Params[Layer::Life].GetValue(0), 25);
    EXPECT_FLOAT_EQ(hot.Params[Layer::Spin].GetValue(0), 180 * kDegree);
    // This key and the Rate key below tell the two kinds of key time apart: converting this one as
    // well would give 25 instead of 0.5.
    EXPECT_EQ(hot.Params[Layer::SizeXOverLife].GetKey(1).time, 0.5f);
    EXPECT_EQ(hot.Params[Layer::Rate].GetKey(1).time, 50);
    // Parameters not written keep the written-field defaults.
    EXPECT_EQ(hot.Params[Layer::Opacity].GetValue(0), 1);
    EXPECT_EQ(hot.Params[Layer::VelocityOverLife].GetValue(0), 1);

    const Prototype& embers = *hot.GetSubEmitters()[0];
    EXPECT_STREQ(embers.GetName(), "embers");
    EXPECT_EQ(embers.nAttachMode, Prototype::ATTACH_DEATH);
    EXPECT_EQ(embers.GetLayers()[0]->pBitmap, nullptr);
    EXPECT_FALSE(embers.GetLayers()[0]->bAdditive);

    // Written out, it loads in the library.
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(tools::writeEffect(kEffect, bytes, error)) << error;
    PyroParticles::CPyroParticleLibrary library(0);
    Engine::CMemoryFile memory(bytes.data(), int64_t(bytes.size()));
    Engine::CArchive archive(memory);
    CPyroFile read(&library);
    read.Deserialize(archive);
    // Ending exactly at the file's size shows that reader and writer agree on the length; leftover
    // bytes would mean that something written was not read.
    EXPECT_EQ(memory.Tell(), memory.GetSize());
    EXPECT_EQ(read.GetBitmaps()[0]->GetNumFrames(), 3);
}

TEST(EffectText, MistakesAreReportedWithTheirLine)
{
    const struct
    {
        // Some texts hold a second mistake, such as 'frames 65' in a bitmap with no 'paint' and no
        // emitter after it; the expected message is the one for the earlier line.
        std::string text, error;
    } cases[] = {
        {"emitter e\n  layer l\n  end\n", "line 1: this block has no 'end'"},
        {"end\n", "line 1: 'end' without a block"},
        {"layer l\n", "line 1: expected 'bitmap' or 'emitter', not 'layer'"},
        {"", "line 0: the effect has no emitter"},
        {inLayer("Life 1 2"), "line 4: 'Life': several keys are written time:value"},
        {inLayer("Rate 1:5 0.5:2"), "line 4: 'Rate': key times must rise"},
        {inLayer("Rate 0:x"), "line 4: 'x' is not a number"},
        {inLayer("Rate"), "line 4: 'Rate' needs a value or keys of time:value"},
        {inLayer("Rate nan"), "line 4: 'nan' is not a number"},
        {inLayer("LifeFactor 2"), "line 4: 'LifeFactor' is an emitter parameter"},
        {inLayer("glow 2"), "line 4: unknown layer setting 'glow'"},
        {inLayer("blend multiply"), "line 4: 'blend' is 'additive' or 'alpha'"},
        {inLayer("direction sideways"), "line 4: directions are relative, random and fixed"},
        {inLayer("direction fixed 1.5"), "line 4: '1.5' is not a whole number"},
        {inLayer("orientation up"), "line 4: orientations are camera, direction and axes"},
        {inLayer("pivot 1"), "line 4: 'pivot' takes 2 values"},
        {inLayer("color #12345"), "line 4: '#12345' is not a colour (#rrggbb or #rrggbbaa)"},
        {inLayer("color 0:#ffffff 0:#000000"), "line 4: 'color': key times must rise"},
        {inLayer("bitmap missing"), "line 4: no bitmap 'missing'"},
        {inEmitter("Life 1"), "line 2: 'Life' is a layer parameter"},
        {inEmitter("shape star"), "line 2: shapes are point, line, ellipse, disc and rectangle"},
        {inEmitter("grid 0"), "line 2: grid counts are 1 to 256"},
        {inEmitter("attach death"), "line 2: 'attach' belongs to a sub-emitter"},
        {"emitter e\n  layer l\n    emitter s\n      3d\n    end\n  end\nend\n",
         "line 4: '3d' belongs to a top-level emitter; sub-emitters follow it"},
        {"emitter e\nend\nemitter e\nend\n", "line 3: emitter 'e' is made twice"},
        {"bitmap b 48\nend\n", "line 1: bitmap sizes are powers of two up to 1024, as SIZE or WIDTHxHEIGHT"},
        {"bitmap b\nend\n", "line 2: bitmap 'b' has no 'paint' line"},
        {"bitmap b\n  paint swirl\nend\n", "line 2: unknown painter 'swirl'"},
        {"bitmap b\n  paint disc radius=2\nend\n", "line 2: painter 'disc' has no parameter 'radius'"},
        {"bitmap b\n  paint disc core\nend\n", "line 2: painter parameters are written name=value or name=first..last"},
        {"bitmap b\n  frames 65\nend\n", "line 2: a bitmap has 1 to 64 frames"},
        {"bitmap b\n  paint disc\nend\nemitter e\nend\n", "line 1: bitmap 'b' is used by no layer"},
    };
    // EXPECT lets the remaining cases run after a mismatch, and the printed text tells which case
    // it was.
    for (const auto& c : cases)
        EXPECT_EQ(parseError(c.text), c.error) << c.text;
}

TEST(SpritePainter, ShapesCoverWhereTheirGeometrySays)
{
    std::string error;
    tools::SpriteImage image;
    // Both helpers capture image by reference, so they read whatever was painted last.
    auto alpha = [&](int x, int y) { return int(image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4 + 3]); };
    auto light = [&](int x, int y) { return int(image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4]); };

    // A disc opaque out to its core (0.5 of the half width: 16 of 32 pixels), clear at the corners,
    // fading in between.
    ASSERT_TRUE(tools::paintSprite({"disc", {{"core", {0.5f, 0.5f}}}}, 64, 64, 0, 1, image, error)) << error;
    EXPECT_EQ(alpha(32, 32), 255);
    EXPECT_EQ(alpha(32 + 14, 32), 255);
    EXPECT_EQ(alpha(0, 0), 0);
    // The two pixel centres lie at x = 0.64 and 0.83, which give alpha of about 155 and 51.
    EXPECT_GT(alpha(32 + 20, 32), alpha(32 + 26, 32));
    EXPECT_GT(alpha(32 + 26, 32), 0);
    EXPECT_EQ(light(32, 32), 255);

    // A ring is strongest on its radius.
    ASSERT_TRUE(tools::paintSprite({"ring", {{"radius", {0.5f, 0.5f}}}}, 64, 64, 0, 1, image, error));
    // Pixel 48 spans x = 0.5 to 0.53, just off the peak, so alpha is about 250 rather than 255.
    EXPECT_GT(alpha(32 + 16, 32), 240);
    EXPECT_LT(alpha(32, 32), 10);

    // A spark is long along x and thin across.
    ASSERT_TRUE(tools::paintSprite({"spark", {}}, 64, 64, 0, 1, image, error));
    // At x = 0.27 the spark gives about 0.73 * 0.73 * 1.3 = 0.69, or roughly 177.
    EXPECT_GT(alpha(32 + 8, 32), 150);
    EXPECT_LT(alpha(32, 32 + 10), 20);

    // A block's top and left bevels are lit, its bottom and right shaded, its face between.
    ASSERT_TRUE(tools::paintSprite({"block", {}}, 64, 64, 0, 1, image, error));
    EXPECT_EQ(alpha(32, 32), 255);
    EXPECT_EQ(alpha(1, 32), 0); // outside the face
    EXPECT_EQ(light(32, 5), 255);
    EXPECT_EQ(light(5, 32), 255);
    // The painter's levels of 0.6 and 0.85 become 153 and 216.75, the latter rounded to 217.
    EXPECT_EQ(light(32, 58), 153);
    EXPECT_EQ(light(32, 32), 217);

    // Parameters run over the frames: a growing core.
    const tools::SpriteSpec growing = {"disc", {{"core", {0.0f, 0.8f}}}};
    ASSERT_TRUE(tools::paintSprite(growing, 64, 64, 0, 3, image, error));
    // Saved now because the next call paints over image. With core 0 this pixel at r = 0.64 gets
    // about 55; with core 0.8, on the last of three frames, it lies inside the core.
    const int first = alpha(32 + 20, 32);
    ASSERT_TRUE(tools::paintSprite(growing, 64, 64, 2, 3, image, error));
    EXPECT_EQ(alpha(32 + 20, 32), 255);
    EXPECT_LT(first, 255);

    // Puffs and chunks differ by seed.
    tools::SpriteImage other;
    ASSERT_TRUE(tools::paintSprite({"puff", {{"seed", {1, 1}}}}, 32, 32, 0, 1, image, error));
    ASSERT_TRUE(tools::paintSprite({"puff", {{"seed", {2, 2}}}}, 32, 32, 0, 1, other, error));
    EXPECT_NE(image.rgba, other.rgba);
}

TEST(SpritePainter, SpritesDecodeWithTheLibrarysOwnReaderAndShowOnASheet)
{
    // Every painter once, side by side, as the effects embed them: encoded as TGA and decoded by the
    // particle library. The sheet is written for a person to look at.
    const std::vector<tools::SpriteSpec> specs = {{"disc", {}}, {"puff", {}},  {"spark", {}}, {"star", {}},
                                                  {"ring", {}}, {"block", {}}, {"chunk", {}}};
    const int side = 64;
    // One row of seven 64-pixel tiles, 448 by 64, with 4 bytes a pixel.
    std::vector<uint8_t> sheet(size_t(side) * specs.size() * side * 4);
    for (size_t i = 0; i < specs.size(); ++i)
    {
        tools::SpriteImage image;
        std::string error;
        ASSERT_TRUE(tools::paintSprite(specs[i], side, side, 0, 1, image, error)) << error;
        const std::vector<uint8_t> tga = tools::encodeTga(image);
        Engine::CMemoryFile memory(tga.data(), int64_t(tga.size()));
        PyroParticles::CBitmapFile file(memory);
        Engine::CBitmapIO::CImageData decoded;
        ASSERT_TRUE(Engine::CBitmapIO::LoadImage(decoded, file, 255)) << specs[i].painter;
        ASSERT_EQ(decoded.GetWidth(), side);
        EXPECT_EQ(std::vector<uint8_t>(decoded.GetPixels(), decoded.GetPixels() + image.rgba.size()), image.rgba)
            << specs[i].painter;
        // On the sheet: white shapes over a dark blue, blended by their alpha.
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
            {
                const uint8_t* p = &image.rgba[(size_t(y) * side + size_t(x)) * 4];
                // A sheet row holds all the tiles, so the stride is 448 pixels and tile i starts i
                // * 64 pixels in. For i = 2, y = 1, x = 3 the offset is (448 + 128 + 3) * 4 =
                // 2316.
                uint8_t* out = &sheet[(size_t(y) * side * specs.size() + i * side + size_t(x)) * 4];
                const int background[3] = {30, 40, 70};
                // Whole-number blending that rounds down: white at alpha 128 over 30 is (255 * 128
                // + 30 * 127) / 255 = 142.
                for (int c = 0; c < 3; ++c)
                    out[c] = uint8_t((p[c] * p[3] + background[c] * (255 - p[3])) / 255);
                out[3] = 255;
            }
    }
    // The last argument is the row length in bytes, 448 * 4 = 1792.
    EXPECT_TRUE(stbi_write_png("SpritePainter.Sheet.png", int(side * specs.size()), side, 4, sheet.data(),
                               int(side * specs.size() * 4)));
}
