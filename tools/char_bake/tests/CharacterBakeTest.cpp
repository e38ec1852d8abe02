/*
 * Runs small character sources, written as text, through the reader and the baker and compares the
 * results with numbers worked out by hand. Geometry and animation bytes are parsed back with the
 * engine's own readers, while model and material text is searched for exact fragments, so a change
 * in attribute order or spacing shows up too. Four of the tests start from the same two-block arm
 * and vary its part options, pose or skins. The others feed the reader broken sources and compare
 * whole messages, or inspect the pixels of the painted emote atlas.
 */
#include "engine/horde3d/formats/AnimationFile.h"
#include "engine/horde3d/formats/GeometryFile.h"
#include "tools/char_bake/CharacterBake.h"
#include "tools/char_bake/EmoteAtlas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

// A red block on the root and a green block on an elbow one block to its right, half a unit a
// block; the "bent" pose turns the elbow -90 degrees about z, so the green block hangs below and
// to the right; five frames swing it 30 degrees each way.
const char* const kArm = "scale 0.5\n"
                         "colour r ff0000\n"
                         "colour g 00ff00\n"
                         "matrix base 0 0 0 1 1 1\n"
                         "box r 0 0 0 0 0 0\n"
                         "matrix arm 1 0 0 1 1 1\n"
                         "box g 1 0 0 1 0 0\n"
                         "joint root - 0 0 0\n"
                         "joint elbow root 1 0 0\n"
                         "part base root\n"
                         "part arm elbow%s\n"
                         "pose bent elbow 0 0 -90\n"
                         "frames 5\n"
                         "move elbow rz 0 4 sin 30 4\n";

// The options land directly after "part arm elbow", so a non-empty string must begin with its own
// space: " rigid group hand" gives "part arm elbow rigid group hand". kArm is a printf format, so
// a literal percent sign in it would have to be doubled.
std::string armSource(const char* partOptions = "")
{
    char text[1024];
    std::snprintf(text, sizeof(text), kArm, partOptions);
    return text;
}

struct sBaked
{
    tools::sBakedCharacter baked;
    Horde3D::GeometryData geometry;
    Horde3D::AnimationFileData animation;
};

// The ASSERT macros return from the enclosing function and so need one that returns void; that is
// why the result goes out through `out`. They leave this helper alone, and the calling test runs
// on after a failure here.
void bake(const std::string& source, const char* pose, sBaked& out)
{
    tools::sCharSource s;
    std::string error;
    ASSERT_TRUE(tools::readCharacterSource(source, s, error)) << error;
    // The name given here comes back in the expected texts below as the folder and stem of the
    // material and palette paths.
    ASSERT_TRUE(tools::bakeCharacter(s, "models/test/arm", pose, out.baked, error)) << error;
    std::vector<std::string> warnings;
    ASSERT_TRUE(
        Horde3D::readGeometryFile(out.baked.geometry.data(), out.baked.geometry.size(), out.geometry, error, warnings))
        << error;
    ASSERT_TRUE(
        Horde3D::readAnimationFile(out.baked.animation.data(), out.baked.animation.size(), out.animation, error))
        << error;
}

// The matrix is stored by columns with the translation in x[12] to x[14], and the point's fourth
// coordinate is taken as 1. `in` and `out` must be different arrays, because out[0] is written
// before in[0] is read for the next row.
void transformPoint(const Horde3D::Mat4& m, const float in[3], float out[3])
{
    for (int r = 0; r < 3; ++r)
        out[r] = m.x[r] * in[0] + m.x[4 + r] * in[1] + m.x[8 + r] * in[2] + m.x[12 + r];
}

TEST(CharacterBake, SkinnedPartsAreBoundToTheirJointsInThePose)
{
    sBaked b;
    bake(armSource(), "bent", b);
    ASSERT_EQ(b.geometry.vertexCount, 48u); // two lone blocks: six faces of four corners each
    ASSERT_EQ(b.geometry.joints.size(), 2u);

    // The green block, posed: corners (1, 0) and (2, 1) in blocks, 0.5 a block, relative to the
    // elbow at (0.5, 0); turned -90 degrees, (x, y) -> (y, -x): x from 0.5 to 1, y from -0.5 to 0.
    float lo[3] = {9, 9, 9}, hi[3] = {-9, -9, -9};
    for (uint32_t v = 0; v < b.geometry.vertexCount; ++v)
    {
        // The root's block comes first with vertices 0 to 23 and the elbow's follows with 24 to
        // 47, the same split the mesh fragment below expects.
        const bool arm = v >= 24;
        EXPECT_EQ(b.geometry.statics[v].jointVec[0], arm ? 1 : 0) << v;
        // The whole weight, 255 as a byte, sits on the first joint and none on the second, so a
        // vertex follows exactly one joint.
        EXPECT_EQ(b.geometry.statics[v].weightVec[0], 255) << v;
        EXPECT_EQ(b.geometry.statics[v].weightVec[1], 0) << v;
        // Palette slots: red is the first colour, green the second, at texel centres of 64.
        EXPECT_FLOAT_EQ(b.geometry.statics[v].u0, arm ? 1.5f / 64.0f : 0.5f / 64.0f) << v;
        if (!arm)
            continue;
        for (int k = 0; k < 3; ++k)
        {
            lo[k] = std::fmin(lo[k], b.geometry.positions[v][size_t(k)]);
            hi[k] = std::fmax(hi[k], b.geometry.positions[v][size_t(k)]);
        }
    }
    // The turn is about z, so the depth keeps its unturned range of one block, 0 to 0.5.
    const float wantLo[3] = {0.5f, -0.5f, 0.0f}, wantHi[3] = {1.0f, 0.0f, 0.5f};
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_NEAR(lo[k], wantLo[k], 1e-5f) << k;
        EXPECT_NEAR(hi[k], wantHi[k], 1e-5f) << k;
    }

    // Inverse bind of the elbow: Rz(90) T(-0.5, 0, 0); the posed point (1, 0, 0) goes back to
    // (0, 0.5, 0), and the root's is the identity.
    float p[3];
    // The point is a corner of the posed green block. Taking off the elbow's 0.5 leaves (0.5, 0,
    // 0), and the +90 degree turn moves that onto the y axis.
    const float at[3] = {1, 0, 0};
    transformPoint(b.geometry.joints[1], at, p);
    EXPECT_NEAR(p[0], 0.0f, 1e-5f);
    EXPECT_NEAR(p[1], 0.5f, 1e-5f);
    EXPECT_NEAR(p[2], 0.0f, 1e-5f);
    transformPoint(b.geometry.joints[0], at, p);
    EXPECT_NEAR(p[0], 1.0f, 1e-6f);

    // The closing tags are part of the match, so it also proves the nesting. The zero attributes
    // are left out of the text: just tx, one block at scale 0.5, and the pose's rz appear on the
    // elbow.
    EXPECT_NE(b.baked.modelText.find("<Joint name=\"root\" jointIndex=\"0\"><Joint name=\"elbow\" jointIndex=\"1\" "
                                     "tx=\"0.5\" rz=\"-90\"></Joint></Joint>"),
              std::string::npos)
        << b.baked.modelText;
    // A block is 6 faces x 2 triangles x 3 indices = 36, so the second mesh starts at index 36.
    // vertREnd is inclusive: 24 + 24 - 1 = 47.
    EXPECT_NE(b.baked.modelText.find("<Mesh name=\"arm\" primType=\"0\" material=\"models/test/arm_main.material\" "
                                     "batchStart=\"36\" batchCount=\"36\" vertRStart=\"24\" vertREnd=\"47\"/>"),
              std::string::npos)
        << b.baked.modelText;
    // Neither part names a group, so both share the default one, "main", and a single material.
    ASSERT_EQ(b.baked.materials.size(), 1u);
    EXPECT_NE(b.baked.materials[0].second.find("_F01_Skinning"), std::string::npos);
    EXPECT_NE(b.baked.materials[0].second.find("map=\"models/test/arm.png\""), std::string::npos);
    // One row of 64 RGBA texels. Byte 0 is the red of slot 0; bytes 4 and 5 are the red and green
    // of slot 1.
    ASSERT_EQ(b.baked.palette.size(), 64u * 4u);
    EXPECT_EQ(b.baked.palette[0], 255);
    EXPECT_EQ(b.baked.palette[5], 255);
    EXPECT_EQ(b.baked.palette[4], 0);
}

TEST(CharacterBake, AnimationFramesSumTheMovesOnThePose)
{
    sBaked b;
    bake(armSource(), "bent", b);
    ASSERT_EQ(b.animation.frameCount, 5u);
    ASSERT_EQ(b.animation.tracks.size(), 2u);
    EXPECT_EQ(b.animation.tracks[1].name, "elbow");
    // rz = -90 + 30 sin(2 pi f / 4): -90, -60, -90, -120, -90; the quaternion of an angle a about
    // z is (0, 0, sin(a / 2), cos(a / 2)).
    const float degrees[5] = {-90, -60, -90, -120, -90};
    for (size_t f = 0; f < 5; ++f)
    {
        const Horde3D::AnimFrame& frame = b.animation.tracks[1].frames[f];
        // Degrees to radians and halved in one step: -90 x pi / 360 is -0.785, which gives z =
        // -0.707 and w = 0.707.
        const float half = degrees[f] * 3.14159265f / 360.0f;
        EXPECT_NEAR(frame.rotation[2], std::sin(half), 1e-5f) << f;
        EXPECT_NEAR(frame.rotation[3], std::cos(half), 1e-5f) << f;
        // The elbow turns about its own pivot, so its offset from the root stays at one block
        // through the whole swing.
        EXPECT_NEAR(frame.translation[0], 0.5f, 1e-6f);
        EXPECT_FLOAT_EQ(b.animation.tracks[0].frames[f].rotation[3], 1.0f);
    }

    // Without the pose the same moves swing about the built rest: frame 1 is +30 degrees.
    bake(armSource(), "", b);
    // The period is 4 frames, so frame 1 is the sine's peak. Half of 30 degrees gives 0.259; a
    // pose left over from the first bake would give half of -60 instead.
    EXPECT_NEAR(b.animation.tracks[1].frames[1].rotation[2], std::sin(30 * 3.14159265f / 360.0f), 1e-5f);
}

TEST(CharacterBake, RigidPartsSitAtTheirPivotAndAreAnimatedAsNodes)
{
    sBaked b;
    bake(armSource(" rigid group hand"), "", b);
    // Vertices relative to the elbow: the block from (0, 0, 0) to (0.5, 0.5, 0.5).
    for (uint32_t v = 24; v < 48; ++v)
        for (int k = 0; k < 3; ++k)
        {
            // Vertices kept in model space would reach x = 1.0, the pivot's 0.5 plus the block's
            // 0.5, and break the upper bound.
            EXPECT_GE(b.geometry.positions[v][size_t(k)], -1e-6f);
            EXPECT_LE(b.geometry.positions[v][size_t(k)], 0.5f + 1e-6f);
        }
    // The pivot offset taken out of the vertices has to come back as the mesh node's own tx, or
    // the block would be drawn at the origin.
    EXPECT_NE(b.baked.modelText.find("material=\"models/test/arm_hand.material\" batchStart=\"36\" batchCount=\"36\" "
                                     "vertRStart=\"24\" vertREnd=\"47\" tx=\"0.5\"/>"),
              std::string::npos)
        << b.baked.modelText;
    ASSERT_EQ(b.baked.materials.size(), 2u);
    EXPECT_EQ(b.baked.materials[1].second.find("_F01_Skinning"), std::string::npos) << "rigid parts are not skinned";
    // A track for the mesh node: its joint's transform in the model at each frame.
    ASSERT_EQ(b.animation.tracks.size(), 3u);
    // The two joint tracks come first and the rigid mesh's track follows under the part's name.
    EXPECT_EQ(b.animation.tracks[2].name, "arm");
    // Frame 3 of a period of 4 is the sine's trough, -30 degrees.
    EXPECT_NEAR(b.animation.tracks[2].frames[3].rotation[2], std::sin(-30 * 3.14159265f / 360.0f), 1e-5f);
    EXPECT_NEAR(b.animation.tracks[2].frames[3].translation[0], 0.5f, 1e-6f);
}

TEST(CharacterBake, ReaderErrorsNameTheirLine)
{
    const std::string base = "colour r ff0000\nmatrix a 0 0 0 1 1 1\nbox r 0 0 0 0 0 0\njoint j - 0 0 0\n";
    struct sCase
    {
        std::string text;
        const char* error;
    } cases[] = {
        {base + "part a k\n", "line 5: unknown joint 'k'"},
        {base + "joint j - 1 1 1\npart a j\n", "line 5: joint 'j' twice"},
        {base + "part a j\nmove j rx 0 1 sin 1 2\n", "line 6: move before frames"},
        {base + "part a j\nframes 4\nmove j qx 0 1 sin 1 2\n", "line 7: unknown channel 'qx'"},
        {base + "part a j\nframes 4\nmove j rx 2 4 sin 1 2\n", "line 7: frames 2 to 4 outside 0 to 3"},
        {base + "part a j\nframes 4\nmove j rx 0 3 sin 1 0\n", "line 7: the period must be positive"},
        {base + "part a j\nframes 4\nmove j rx 0 3 const 1 2\n", "line 7: a const move takes one amplitude"},
        {base + "matrix j 0 0 0 1 1 1\nbox r 0 0 0 0 0 0\npart a j\npart j j\n", "line 8: part 'j' has a joint's name"},
        {base + "part a j wobbly\n", "line 5: unknown part option 'wobbly'"},
        {base + "part b j\n", "line 5: part 'b' has no matrix"},
        {base + "matrix c 0 0 0 1 1 1\npart a j\n", "line 6: matrix 'c' is in no part"},
        {base + "part a j\nmatrix c 0 0 0 1 1 1\npart c j rigid\n",
         "line 7: group 'main' mixes rigid and skinned parts"},
        {base + "colour q ff0000\n", "line 5: colour 'q' repeats colour 'r'"},
        {base + "scale -1\n", "line 5: scale takes one positive number"},
        {base + "joint k j 1 x 1\n", "line 5: not a number: 'x'"},
        {base + "box z 0 0 0 0 0 0\n", "line 5: unknown colour 'z'"}, // from the voxel commands
        {base, "no parts"},
    };
    for (const sCase& c : cases)
    {
        tools::sCharSource s;
        std::string error;
        EXPECT_FALSE(tools::readCharacterSource(c.text, s, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(CharacterBake, SkinsReplaceColoursByKey)
{
    tools::sCharSource s;
    std::string error;
    ASSERT_TRUE(tools::readCharacterSource(armSource(), s, error)) << error;
    std::vector<std::vector<uint8_t>> palettes;
    std::vector<std::string> names;
    // The comment line takes no palette, so PLAIN is number 0 and BLUE number 1. Green is slot 1,
    // whose red, green and blue are bytes 4, 5 and 6.
    ASSERT_TRUE(tools::readSkins("# two skins\nskin PLAIN\nskin BLUE g=0000ff\n", s, palettes, names, error)) << error;
    ASSERT_EQ(palettes.size(), 2u);
    EXPECT_EQ(names[1], "BLUE");
    EXPECT_EQ(palettes[0][5], 255); // green as built
    EXPECT_EQ(palettes[1][4], 0);
    EXPECT_EQ(palettes[1][5], 0);
    EXPECT_EQ(palettes[1][6], 255);
    EXPECT_EQ(palettes[1][0], 255) << "red untouched";

    // A key the character lacks is an error, not ignored, and so is a colour with fewer than six
    // digits.
    EXPECT_FALSE(tools::readSkins("skin A\nskin B q=123456\n", s, palettes, names, error));
    EXPECT_EQ(error, "line 2: the character has no colour 'q'");
    EXPECT_FALSE(tools::readSkins("skin A g=12345\n", s, palettes, names, error));
    EXPECT_EQ(error, "line 1: expected K=RRGGBB: 'g=12345'");
    EXPECT_FALSE(tools::readSkins("hat A\n", s, palettes, names, error));
    EXPECT_EQ(error, "line 1: expected: skin NAME K=RRGGBB ...");
}

TEST(CharacterBake, EmoteAtlasTilesAreOutlinedIconsOnClear)
{
    const std::vector<uint8_t> atlas = tools::paintEmoteAtlas();
    ASSERT_EQ(atlas.size(), size_t(128 * 128 * 4));
    // Tiles run four to a row, 32 pixels a side: tile 12 is column 0, row 3, so its pixel (16, 16)
    // is atlas pixel (16, 112).
    auto pixel = [&](int tile, int x, int y) {
        const int px = (tile % 4) * 32 + x, py = (tile / 4) * 32 + y;
        return &atlas[(size_t(py) * 128 + size_t(px)) * 4];
    };
    for (int tile = 0; tile < 16; ++tile)
    {
        int opaque = 0, outline = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
            {
                const uint8_t* p = pixel(tile, x, y);
                opaque += p[3] == 255;
                // The exact colour at full alpha is required, so outline pixels blended with a
                // neighbour are not counted and the limits below are loose minimums out of 1024
                // pixels.
                outline += p[3] == 255 && p[0] == 0x2A && p[1] == 0x18 && p[2] == 0x10;
            }
        if (tile >= 13)
        {
            EXPECT_EQ(opaque, 0) << "spare tile " << tile;
            continue;
        }
        EXPECT_GT(opaque, 200) << tile;
        EXPECT_GT(outline, 40) << tile;
        EXPECT_EQ(pixel(tile, 0, 0)[3], 0) << tile;
        EXPECT_EQ(pixel(tile, 31, 0)[3], 0) << tile;
    }
    // The love emote: a red heart in a white bubble; the gem is blue.
    EXPECT_EQ(pixel(2, 16, 16)[0], 0xE8);
    EXPECT_EQ(pixel(2, 16, 3)[0], 0xFF);
    EXPECT_GT(pixel(12, 16, 16)[2], 0xC0);
    EXPECT_LT(pixel(12, 16, 16)[0], 0x50);
}

} // namespace
