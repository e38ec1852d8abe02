/*
 * Tests how a GpuDevice starts up, which capabilities it reports, and how it hands out handles,
 * counts memory and sends data to GL. Most tests use the fixture's device(); those about driver
 * strings set a StringOverride first and then init() a GpuDevice of their own, because the strings
 * take effect during init. Results are judged from return values, from logged messages and, where
 * the GL traffic matters, from the calls a Recording collected. popMessages empties the queue, so
 * each check sees just what was logged since the one before. The last test exercises
 * textureDataSize alone and needs no GL context.
 */
#include "engine/horde3d/base/EngineOptions.h"
#include "engine/horde3d/device/GpuDevice.h"
#include "engine/horde3d/Horde3D.h"
#include "engine/horde3d/Modules.h"
#include "engine/horde3d/device/TextureFormat.h"
#include "engine/horde3d/tests/GlFixture.h"
#include "engine/horde3d/tests/GlRecorder.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <gtest/gtest.h>

using namespace Horde3D;
using gl_recorder::call;
using gl_recorder::callStart;
using gl_recorder::Recording;
using gl_recorder::StringOverride;
using horde3d_test::GlTest;
using horde3d_test::hasMessage;
using horde3d_test::popMessages;

namespace
{

using Device = GlTest;

// The values describe the Mesa driver the tests run on, so another driver can fail here without a
// fault in the device. Later tests lean on them: the refusals of 3D and float textures and the
// non-power-of-two warning presuppose that those caps are off.
TEST_F(Device, StartsOnMesaWithItsExtensions)
{
    const GpuCaps& caps = device().getCaps();
    EXPECT_TRUE(caps.texDXT);
    EXPECT_TRUE(caps.texETC1);
    EXPECT_TRUE(caps.texDepth);
    EXPECT_TRUE(caps.occQuery);
    // Missing on Mesa, or switched off for lack of entry points.
    EXPECT_FALSE(caps.texPVRTCI);
    EXPECT_FALSE(caps.texShadowCompare);
    EXPECT_FALSE(caps.tex3D);
    EXPECT_FALSE(caps.rtMultisampling);
    EXPECT_FALSE(caps.texFloat);
    EXPECT_FALSE(caps.texNPOT);
    EXPECT_FALSE(caps.timerQuery);
    EXPECT_FALSE(caps.invariantWorkaround);
    EXPECT_EQ(caps.numTexUnits, 16u);
    EXPECT_EQ(caps.maxColBuffers, 1u);
    EXPECT_EQ(caps.depthFormat, unsigned(GL_DEPTH_COMPONENT16));
    EXPECT_GE(device().getMaxTextureSize(), 2048);

    // A second device is started here so that its init messages can be read in order, starting at
    // index 0. The ASSERT on the count guards the indexing that follows.
    GpuDevice fresh;
    EXPECT_TRUE(fresh.init());
    auto messages = popMessages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[0].text,
              "Initializing GLES2 backend using OpenGL ES driver '" + gl_recorder::driverString(GL_VERSION) + "' by '" +
                  gl_recorder::driverString(GL_VENDOR) + "' on '" + gl_recorder::driverString(GL_RENDERER) + "'");
    // Level 3 is the informational level; the tests below look for warnings at level 2 and errors
    // at level 1.
    EXPECT_EQ(messages[0].level, 3);
    // rfind with position 0 can match at the very start and nowhere else, which makes it a "starts
    // with" test. The extension list itself differs between drivers and is left unchecked.
    EXPECT_EQ(messages[1].text.rfind("extensions: ", 0), 0u);
}

TEST_F(Device, VersionTextDecidesWhetherItStarts)
{
    struct Case
    {
        const char* version;
        bool starts;
    } cases[] = {
        {"OpenGL ES 3.2 Mesa 22.3.6", true},
        {"OpenGL ES 2.0 IMGSGX543-124.1", true},
        {"OpenGL ES 3.0 V@1.2 (GIT@abc)", true},
        {"OpenGL ES 1.1", false},
        {"OpenGL ES-CM 1.1", false},
        {"2.0", true},
        {"no version", false},
        {"", false},
    };
    for (const Case& c : cases)
    {
        StringOverride version(GL_VERSION, c.version);
        GpuDevice probe;
        EXPECT_EQ(probe.init(), c.starts) << c.version;
        auto messages = popMessages();
        // A failed start must log both errors and a good start neither. Since popMessages empties
        // the queue, the errors of "no version" cannot leak into the next row.
        EXPECT_EQ(hasMessage(messages, "OpenGL 2.0 not available", 1), !c.starts) << c.version;
        EXPECT_EQ(hasMessage(messages, "Failed to init renderer backend, debug info following", 1), !c.starts);
    }
}

TEST_F(Device, ExtensionsCountOnlyByTheirExactName)
{
    // Each row sets a trap for a plain substring search. "GL_OES_depth_texture_cube_map" begins
    // with a known name and "GL_XGL_OES_depth_texture" ends with one, yet neither may switch depth
    // textures on. DXT needs either the s3tc extension or all three of dxt1, dxt3 and dxt5, so
    // dxt1 with dxt3 is not enough. In the last row the search has to go on after the near miss
    // "s3tc2" to find the exact name behind it.
    struct Case
    {
        const char* extensions;
        bool depth, dxt, pvrtc, etc1, shadow, anisotropic;
    } cases[] = {
        {"GL_OES_depth_texture_cube_map GL_EXT_texture_filter_anisotropic", false, false, false, false, false, true},
        {"GL_ANGLE_depth_texture GL_EXT_shadow_samplers", true, false, false, false, true, false},
        {"GL_XGL_OES_depth_texture GL_IMG_texture_compression_pvrtc", false, false, true, false, false, false},
        {"GL_EXT_texture_compression_dxt1 GL_ANGLE_texture_compression_dxt3", false, false, false, false, false, false},
        {"GL_EXT_texture_compression_dxt1 GL_ANGLE_texture_compression_dxt3 "
         "GL_ANGLE_texture_compression_dxt5",
         false, true, false, false, false, false},
        {"GL_OES_compressed_ETC1_RGB8_texture GL_OES_depth_texture", true, false, false, true, false, false},
        {"GL_EXT_texture_compression_s3tc2 GL_EXT_texture_compression_s3tc", false, true, false, false, false, false},
    };
    for (const Case& c : cases)
    {
        StringOverride extensions(GL_EXTENSIONS, c.extensions);
        GpuDevice probe;
        ASSERT_TRUE(probe.init()) << c.extensions;
        const GpuCaps& caps = probe.getCaps();
        EXPECT_EQ(caps.texDepth, c.depth) << c.extensions;
        EXPECT_EQ(caps.texDXT, c.dxt) << c.extensions;
        EXPECT_EQ(caps.texPVRTCI, c.pvrtc) << c.extensions;
        EXPECT_EQ(caps.texETC1, c.etc1) << c.extensions;
        EXPECT_EQ(caps.texShadowCompare, c.shadow) << c.extensions;
        // Anisotropic filtering is not read from the caps here; the warning logged during init
        // shows whether the extension was found.
        EXPECT_EQ(hasMessage(popMessages(), "Extension EXT_texture_filter_anisotropic not supported", 2),
                  !c.anisotropic)
            << c.extensions;
    }

    // Probed but off: they need entry points the device does not load.
    StringOverride extensions(GL_EXTENSIONS, "GL_OES_texture_3D GL_EXT_multisampled_render_to_texture "
                                             "GL_ANGLE_framebuffer_multisample GL_ANGLE_framebuffer_blit");
    GpuDevice probe;
    ASSERT_TRUE(probe.init());
    EXPECT_FALSE(probe.getCaps().tex3D);
    EXPECT_TRUE(probe.getCaps().rtMultisampling);
}

// Vendor and renderer are overridden together, and both must be in place before init. The inner
// block ends the first pair before the second is set, so the 530 device is not judged by the 430's
// strings.
TEST_F(Device, AdrenoFourHundredGetsTheInvariantWorkaround)
{
    {
        StringOverride vendor(GL_VENDOR, "Qualcomm");
        StringOverride renderer(GL_RENDERER, "Adreno (TM) 430");
        GpuDevice adreno;
        ASSERT_TRUE(adreno.init());
        EXPECT_TRUE(adreno.getCaps().invariantWorkaround);
        EXPECT_TRUE(hasMessage(popMessages(), "Workaround enabled: invariant specifiers are removed from shaders", 1));
    }
    StringOverride vendor(GL_VENDOR, "Qualcomm");
    StringOverride renderer(GL_RENDERER, "Adreno (TM) 530");
    GpuDevice later;
    ASSERT_TRUE(later.init());
    EXPECT_FALSE(later.getCaps().invariantWorkaround);
}

TEST_F(Device, SixteenVertexLayoutsAtMost)
{
    VertexLayoutAttrib attrib;
    attrib.semanticName = "vertPos";
    attrib.size = 3;
    // Layout handles count up from 1, which leaves 0 free to mean failure: the 17th registration
    // returns 0. Registering the same attributes again still takes a new slot, so equal layouts
    // are not merged.
    for (uint32_t i = 1; i <= 16; ++i)
        EXPECT_EQ(device().registerVertexLayout(1, &attrib), i);
    EXPECT_EQ(device().registerVertexLayout(1, &attrib), 0u);
}

// Freed slots work as a stack. After destroying 3 and then 5, the next buffer gets 5 and the one
// after it 3; with no free slot left, the next handle is 6. Vertex and index buffers share one
// handle range, so an index buffer can take over a vertex buffer's old number.
TEST_F(Device, FreedHandlesAreReusedLastFreedFirst)
{
    uint32_t buffers[5];
    for (uint32_t& b : buffers)
        b = device().createVertexBuffer(16, nullptr);
    EXPECT_EQ(buffers[0], 1u);
    EXPECT_EQ(buffers[4], 5u);
    device().destroyBuffer(3);
    device().destroyBuffer(5);
    EXPECT_EQ(device().createVertexBuffer(16, nullptr), 5u);
    EXPECT_EQ(device().createIndexBuffer(16, nullptr), 3u);
    EXPECT_EQ(device().createVertexBuffer(16, nullptr, true), 6u);
    // Six buffers are alive at this point, handles 1 to 6 with 16 bytes each, which makes 96. The
    // client-memory buffer is counted like the others.
    EXPECT_EQ(device().getBufferMemory(), 6u * 16u);

    // Handle 0 names nothing: destroying it changes nothing.
    device().destroyBuffer(0);
    device().destroyTexture(0);
    device().destroyShader(0);
    device().destroyRenderBuffer(0);
    EXPECT_EQ(device().getBufferMemory(), 6u * 16u);
    EXPECT_EQ(device().getTextureMem(0), 0u);
}

TEST_F(Device, TextureMemoryCountsMipmapsAndCubeFaces)
{
    uint32_t plain =
        device().createTexture(TextureTypes::Tex2D, 256, 256, 1, TextureFormat::RGBA8, false, false, false);
    // 256 x 256 texels of 4 bytes make 262144 bytes for the base level alone.
    EXPECT_EQ(device().getTextureMem(plain), 262144u);
    uint32_t mipped =
        device().createTexture(TextureTypes::Tex2D, 256, 256, 1, TextureFormat::RGBA8, true, false, false);
    // A mipmap chain adds a third of the base level: 262144 + 87381 = 349525.
    EXPECT_EQ(device().getTextureMem(mipped), 349525u);
    // This cube map asks for generated mipmaps instead of supplied ones (the sixth argument is
    // false, the seventh true). They take memory just the same, so each of its six faces is
    // charged for the whole chain.
    uint32_t cube =
        device().createTexture(TextureTypes::TexCube, 256, 256, 1, TextureFormat::RGBA8, false, true, false);
    EXPECT_EQ(device().getTextureMem(cube), 6u * 349525u);
    EXPECT_EQ(device().getTextureMemory(), 262144u + 7u * 349525u);

    device().destroyTexture(cube);
    device().destroyTexture(plain);
    EXPECT_EQ(device().getTextureMemory(), 349525u);
    EXPECT_TRUE(popMessages().empty());

    // At the size limits a mipmapped cube map holds more than 4 GiB: counted to the byte, and
    // taken off again whole. No storage is allocated until an upload.
    const uint64_t side = uint64_t(device().getMaxCubeMapSize());
    uint32_t big = device().createTexture(TextureTypes::TexCube, int(side), int(side), 1, TextureFormat::RGBA8, true,
                                          false, false);
    ASSERT_NE(big, 0u);
    // The sum has to be done in 64 bits. With a side of 16384, for example, one face is 1073741824
    // bytes, 1431655765 with its mipmaps, and six of them come to 8589934590, about twice what 32
    // bits can hold.
    const uint64_t face = side * side * 4;
    EXPECT_EQ(device().getTextureMem(big), 6 * (face + (face + 1) / 3));
    EXPECT_EQ(device().getTextureMemory(), 349525u + 6 * (face + (face + 1) / 3));
    device().destroyTexture(big);
    EXPECT_EQ(device().getTextureMemory(), 349525u);
}

TEST_F(Device, TexturesBeyondTheDriversLimitsAreRefusedBeforeAnythingIsMade)
{
    // 2D textures and cube maps have separate limits, and the warning must quote the one that
    // applies. The rows exceed the width alone, the height alone, and the side of a cube map.
    const int maxSide = device().getMaxTextureSize(), maxCube = device().getMaxCubeMapSize();
    struct Case
    {
        uint32_t type;
        int width, height;
        int limit;
    } cases[] = {
        {TextureTypes::Tex2D, maxSide + 1, 4, maxSide},
        {TextureTypes::Tex2D, 4, maxSide * 2, maxSide},
        {TextureTypes::TexCube, maxCube + 1, maxCube + 1, maxCube},
    };
    const uint64_t before = device().getTextureMemory();
    for (const Case& c : cases)
    {
        // The Recording starts before the call, so an empty list proves that the refusal came
        // ahead of any recorded GL work and left no half-made texture object behind.
        Recording rec;
        EXPECT_EQ(device().createTexture(c.type, c.width, c.height, 1, TextureFormat::RGBA8, true, false, false), 0u);
        EXPECT_TRUE(rec.calls().empty()) << c.width << " x " << c.height;
        const std::string warning = "Texture size " + std::to_string(c.width) + " x " + std::to_string(c.height) +
                                    " x 1 exceeds the GPU's maximum of " + std::to_string(c.limit);
        EXPECT_TRUE(hasMessage(popMessages(), warning, 2)) << warning;
    }
    EXPECT_EQ(device().getTextureMemory(), before);
}

TEST_F(Device, UnsupportedTexturesAreRefusedWithTheirReason)
{
    // The driver does have depth textures, so the cap is cleared by hand; otherwise the DEPTH row
    // would succeed instead of reaching its refusal.
    device().getCapsRef().texDepth = false;
    // The message must name the reason. An unknown format is reported in decimal, 0 for Unknown
    // and 13 for a number outside the supported set, while an unknown texture type is reported in
    // hexadecimal.
    struct Case
    {
        uint32_t type;
        int format;
        const char* message;
    } cases[] = {
        {TextureTypes::Tex3D, TextureFormat::RGBA8, "3D textures are not supported on the GPU"},
        {TextureTypes::Tex2D, TextureFormat::RGBA16F, "Unsupported texture formats: RGBA16F and RGBA32F"},
        {TextureTypes::Tex2D, TextureFormat::RGBA32F, "Unsupported texture formats: RGBA16F and RGBA32F"},
        {TextureTypes::Tex2D, TextureFormat::DEPTH, "Depth texture format is unsupported"},
        {TextureTypes::Tex2D, TextureFormat::PVRTCI_RGBA_4BPP, "Unsupported texture format: PVRTCI"},
        {TextureTypes::Tex2D, TextureFormat::Unknown, "Unsupported texture format: 0"},
        {TextureTypes::Tex2D, 13, "Unsupported texture format: 13"},
        {0x1234, TextureFormat::RGBA8, "Unsupported texture type: 0x1234"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(device().createTexture(c.type, 64, 64, 1, c.format, false, false, false), 0u) << c.message;
        EXPECT_TRUE(hasMessage(popMessages(), c.message, 2)) << c.message;
    }

    // Mesa offers DXT and ETC1, so these two refusals need a device started with an extension list
    // that lacks both.
    StringOverride extensions(GL_EXTENSIONS, "GL_EXT_texture_filter_anisotropic");
    GpuDevice bare;
    ASSERT_TRUE(bare.init());
    // Drops what init logged, so that the messages fetched below come from the two createTexture
    // calls.
    popMessages();
    EXPECT_EQ(bare.createTexture(TextureTypes::Tex2D, 64, 64, 1, TextureFormat::DXT5, false, false, false), 0u);
    EXPECT_EQ(bare.createTexture(TextureTypes::Tex2D, 64, 64, 1, TextureFormat::ETC1, false, false, false), 0u);
    auto messages = popMessages();
    EXPECT_TRUE(hasMessage(messages, "Unsupported texture formats: DXT1,3,5", 2));
    EXPECT_TRUE(hasMessage(messages, "Unsupported texture format: ETC1", 2));
}

TEST_F(Device, NonPowerOfTwoWarnsOnlyWithMipmaps)
{
    const char* warning = "Texture has non-power-of-two dimensions although NPOT is not supported by GPU";
    // Either kind of mipmap, supplied or generated, triggers the warning when one side is not a
    // power of two. 300 x 256 without mipmaps stays silent. A width of 0 does not count as a
    // non-power-of-two size either. The warning is no refusal: each row still gets a handle.
    struct Case
    {
        int width, height;
        bool mips, genMips, warns;
    } cases[] = {
        {300, 256, true, false, true}, {256, 300, false, true, true}, {300, 256, false, false, false},
        {256, 128, true, true, false}, {0, 64, true, false, false},
    };
    for (const Case& c : cases)
    {
        uint32_t tex = device().createTexture(TextureTypes::Tex2D, c.width, c.height, 1, TextureFormat::RGBA8, c.mips,
                                              c.genMips, false);
        EXPECT_NE(tex, 0u);
        EXPECT_EQ(hasMessage(popMessages(), warning, 2), c.warns) << c.width << " x " << c.height;
    }
}

TEST_F(Device, UploadsDefineImagesPerLevelAndFace)
{
    uint32_t tex = device().createTexture(TextureTypes::Tex2D, 256, 128, 1, TextureFormat::RGBA8, true, false, false);
    uint32_t cube = device().createTexture(TextureTypes::TexCube, 16, 16, 1, TextureFormat::RGBA8, false, true, false);
    uint32_t dxt = device().createTexture(TextureTypes::Tex2D, 8, 8, 1, TextureFormat::DXT1, false, false, false);
    // 16 x 16 x 4 = 1024 bytes, enough for the largest upload below, one face of the cube map.
    std::vector<uint8_t> texels(16 * 16 * 4, 0x80);

    Recording rec;
    // Level 10 lies past the end of the chain: 256 >> 10 and 128 >> 10 are both 0. The size is
    // held at 1 x 1, since a zero-sized image would define nothing.
    device().uploadTextureData(tex, 0, 10, texels.data());
    EXPECT_EQ(rec.count(call("glTexImage2D", GL_TEXTURE_2D, 10, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE)), 1u);
    EXPECT_EQ(rec.count("glGenerateMipmap"), 0u);

    rec.clear();
    for (int face = 0; face < 6; ++face)
        device().uploadTextureData(cube, face, 0, texels.data());
    EXPECT_EQ(rec.count("glTexImage2D"), 6u);
    EXPECT_EQ(rec.count(callStart("glTexImage2D", GL_TEXTURE_CUBE_MAP_POSITIVE_X + 5)), 1u);
    // Generation has to wait for the sixth face, because GL builds a cube map's mipmaps from all
    // six base images. One call per face would be wasted work and would run on an incomplete cube.
    ASSERT_EQ(rec.count("glGenerateMipmap"), 1u);
    EXPECT_GT(rec.indexOf("glGenerateMipmap"),
              rec.indexOf(callStart("glTexImage2D", GL_TEXTURE_CUBE_MAP_POSITIVE_X + 5)));

    rec.clear();
    device().uploadTextureData(dxt, 0, 1, texels.data());
    // Level 1 of an 8 x 8 texture is 4 x 4, a single DXT1 block, hence the 8 bytes at the end of
    // the recorded call.
    EXPECT_EQ(rec.count(call("glCompressedTexImage2D", GL_TEXTURE_2D, 1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 4, 4, 0, 8)),
              1u);
}

TEST_F(Device, WholeBufferUpdatesRespecifyPartialOnesWriteInPlace)
{
    uint8_t data[64] = {};
    Recording rec;
    uint32_t vb = device().createVertexBuffer(64, data);
    uint32_t ib = device().createIndexBuffer(64, data);
    // GL's object names come from the driver: take them from the creating calls.
    ASSERT_EQ(rec.calls().size(), 6u);
    // Creating a buffer records three calls, bind, define and unbind, so the two binds sit at
    // index 0 and 3.
    std::string bindVb = rec.calls()[0];
    std::string bindIb = rec.calls()[3];
    EXPECT_EQ(rec.calls()[1], call("glBufferData", GL_ARRAY_BUFFER, 64, GL_DYNAMIC_DRAW));
    EXPECT_EQ(rec.calls()[4], call("glBufferData", GL_ELEMENT_ARRAY_BUFFER, 64, GL_DYNAMIC_DRAW));

    rec.clear();
    // Only an update that starts at 0 and covers the whole buffer may replace the storage. 32 of
    // 64 bytes is partial, and so is offset 16 with 48 bytes, although it reaches the end.
    // Replacing the storage in those cases would lose the bytes that were not passed in.
    device().updateBufferData(vb, 0, 64, data);
    device().updateBufferData(ib, 0, 32, data);
    device().updateBufferData(vb, 16, 48, data);
    const std::vector<std::string> expected = {
        bindVb,
        call("glBufferData", GL_ARRAY_BUFFER, 64, GL_DYNAMIC_DRAW),
        call("glBindBuffer", GL_ARRAY_BUFFER, 0),
        bindIb,
        call("glBufferSubData", GL_ELEMENT_ARRAY_BUFFER, 0, 32),
        call("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 0),
        bindVb,
        call("glBufferSubData", GL_ARRAY_BUFFER, 16, 48),
        call("glBindBuffer", GL_ARRAY_BUFFER, 0),
    };
    EXPECT_EQ(rec.calls(), expected);

    // Client-memory buffers take the bytes without GL.
    uint32_t client = device().createVertexBuffer(8, data, true);
    uint8_t update[4] = {1, 2, 3, 4};
    device().updateBufferData(client, 4, 4, update);
    // The Recording was not cleared, so the count stays at the nine calls above if neither
    // creating nor updating the client buffer touched GL.
    EXPECT_EQ(rec.calls().size(), expected.size());
}

TEST_F(Device, TextureReadBackIsNotSupported)
{
    uint32_t tex = device().createTexture(TextureTypes::Tex2D, 4, 4, 1, TextureFormat::RGBA8, false, false, false);
    uint8_t buffer[64];
    // The call has to return false and log a warning; a caller must not take the buffer's contents
    // for texels.
    EXPECT_FALSE(device().getTextureData(tex, 0, 0, buffer));
    EXPECT_TRUE(hasMessage(popMessages(), "getTextureData is not supported with OpenGL ES 2.0 renderer", 2));
}

TEST_F(Device, ShaderErrorsLandInTheShaderLog)
{
    const char* vs = "attribute vec3 vertPos;\nvoid main() { gl_Position = vec4(vertPos, 1.0); }\n";
    const char* fs = "void main() { gl_FragColor = vec4(1.0); }\n";
    EXPECT_NE(device().createShader(vs, fs), 0u);
    EXPECT_NE(device().createShader(GpuDevice::getDefaultVSCode(), GpuDevice::getDefaultFSCode()), 0u);

    // Each row breaks one stage while the others stay valid, so the heading tells which stage
    // reported the error. The third row passes both compilations and reaches the linker.
    struct Case
    {
        const char* vs;
        const char* fs;
        const char* heading;
    } cases[] = {
        {"void main() { gl_Position = undefinedThing; }\n", fs, "[Vertex Shader]\n"},
        {vs, "void main() { gl_FragColor = missing; }\n", "[Fragment Shader]\n"},
        // Compiles alone, fails to link: the fragment shader reads a varying nobody writes.
        {vs, "varying mediump vec4 nowhere;\nvoid main() { gl_FragColor = nowhere; }\n", "[Linking]\n"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(device().createShader(c.vs, c.fs), 0u) << c.heading;
        const std::string& log = device().getShaderLog();
        // The heading must stand at the very start of the log, which also shows that the text of
        // the previous failure was replaced and not appended to.
        EXPECT_EQ(log.rfind(c.heading, 0), 0u) << log;
        EXPECT_GT(log.size(), std::string(c.heading).size()) << "the GL message follows the heading";
    }
    // Missing sources are refused with handle 0 as well, instead of being read.
    EXPECT_EQ(device().createShader(nullptr, nullptr), 0u);
}

TEST(TextureDataSize, SizesLevelZeroOfEachFormat)
{
    // Block formats round up to whole 4 x 4 blocks: DXT1 at 6 x 6 takes 2 x 2 blocks of 8 bytes =
    // 32, and ETC1 at 5 x 1 takes two blocks = 16. PVRTCI has a minimum size, so 8 x 8 at 2 bits
    // per pixel is charged as 16 x 8 = 32 bytes, and 4 x 4 at 4 bits as 8 x 8 = 32. DEPTH and
    // Unknown give 0. Depth multiplies the result: DXT5 at 8 x 8 x 2 is 4 x 16 x 2 = 128.
    struct Case
    {
        int format;
        uint32_t w, h, d;
        uint64_t bytes;
    } cases[] = {
        {TextureFormat::RGBA8, 4, 2, 3, 96},
        {TextureFormat::DXT1, 4, 4, 1, 8},
        {TextureFormat::DXT1, 2, 2, 1, 8},
        {TextureFormat::DXT1, 6, 6, 1, 32},
        {TextureFormat::DXT3, 8, 4, 1, 32},
        {TextureFormat::DXT5, 8, 8, 2, 128},
        {TextureFormat::RGBA16F, 2, 2, 1, 32},
        {TextureFormat::RGBA32F, 2, 2, 1, 64},
        {TextureFormat::DEPTH, 64, 64, 1, 0},
        {TextureFormat::PVRTCI_RGB_2BPP, 8, 8, 1, 32},
        {TextureFormat::PVRTCI_RGBA_2BPP, 32, 16, 1, 128},
        {TextureFormat::PVRTCI_RGB_4BPP, 4, 4, 1, 32},
        {TextureFormat::PVRTCI_RGBA_4BPP, 16, 8, 1, 64},
        {TextureFormat::ETC1, 8, 8, 1, 32},
        {TextureFormat::ETC1, 5, 1, 1, 16},
        {TextureFormat::Unknown, 4, 4, 1, 0},
        // Past 4 GiB.
        {TextureFormat::RGBA8, 65536, 65536, 1, uint64_t(1) << 34},
        {TextureFormat::RGBA32F, 32768, 32768, 1, uint64_t(1) << 34},
        {TextureFormat::DXT5, 65536, 65536, 2, uint64_t(1) << 33},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textureDataSize(c.format, c.w, c.h, c.d), c.bytes)
            << "format " << c.format << " " << c.w << " x " << c.h << " x " << c.d;
}

} // namespace
