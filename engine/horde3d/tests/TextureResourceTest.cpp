/*
 * Builds picture and container bytes in memory, loads them as texture resources, and checks the
 * result by drawing it over a canvas and reading pixels back, or by querying the resource and the
 * message queue. Tests switch device capabilities and one engine option to steer which path a load
 * takes, so a switch has to come before the load it should affect. The fixture saves the
 * capabilities before a test and puts them and the option back afterwards. popMessages empties the
 * queue and hasMessage wants exactly one match, so a check covers only what was logged since the
 * last pop.
 */
#include "engine/horde3d/base/EngineOptions.h"
#include "engine/horde3d/resources/TextureResource.h"
#include "engine/horde3d/formats/ImageContainer.h"

#include "engine/horde3d/tests/ResourceFixture.h"

#include <stb_image_write.h>

#include <algorithm>

using namespace Horde3D;
using namespace horde3d_test;

namespace
{

// Encodes tightly packed RGBA bytes as a PNG in memory. rgba must hold width * height * 4 bytes,
// since the writer reads rows width * 4 bytes apart.
std::vector<uint8_t> png(int width, int height, const std::vector<uint8_t>& rgba)
{
    std::vector<uint8_t> out;
    // Top row first: other tests of this program turn the writer's flip on for their pictures.
    stbi_flip_vertically_on_write(0);
    // The writer has no file to write to: it hands its output to the callback, which gets out back
    // through the context pointer and appends, so output arriving in several pieces would still
    // join up.
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* bytes = static_cast<uint8_t*>(data);
            static_cast<std::vector<uint8_t>*>(context)->insert(static_cast<std::vector<uint8_t>*>(context)->end(),
                                                                bytes, bytes + size);
        },
        &out, width, height, 4, rgba.data(), width * 4);
    return out;
}

// Wraps ready-made level data in a container, one entry of images per mip level, largest first.
// The level count comes from images.size(), so a caller chooses the length of the chain by how
// many entries it passes. A failed write is recorded as a test failure, but the bytes are still
// returned.
std::vector<uint8_t> tex(ImageKind kind, uint32_t w, uint32_t h, std::vector<std::vector<uint8_t>> images)
{
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(writeTexContainer(kind, w, h, 1, uint32_t(images.size()), false, images, out, error)) << error;
    return out;
}

// One BC1 block: colour 0 red, colour 1 blue; the top two rows (in image order) index 0, the rest 1.
std::vector<uint8_t> bc1Block()
{
    // The colours are little-endian 5:6:5 values: 0xF800 is full red and 0x001F full blue. Each of
    // the last four bytes is one row of 2-bit indices, so 0x00 gives four texels of index 0 and
    // 0x55 (01 01 01 01) four of index 1.
    return {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x00, 0x55, 0x55};
}

class TextureTest : public ResourceTest
{
protected:
    void TearDown() override
    {
        // Both are shared by the whole program, so a value left behind would change how later
        // tests load their textures. They are put back before the base fixture is taken down, the
        // reverse of the order in SetUp.
        Modules::device().getCapsRef() = mCaps;
        Modules::options().skipTopMipLevels = 0;
        ResourceTest::TearDown();
    }
    void SetUp() override
    {
        ResourceTest::SetUp();
        mCaps = Modules::device().getCaps();
    }
    // Draws the texture over the whole canvas (uv 0,0 at the bottom left) with point sampling.
    void drawTexture(uint32_t texObj, Canvas& canvas)
    {
        GpuDevice& device = Modules::device();
        // The layout, shader and quad are static: the first call makes them and later calls from
        // other tests reuse them, so they rely on the device outliving a single test.
        static const uint32_t layout = positionLayout();
        static const uint32_t shader = Modules::device().createShader(
            "attribute vec3 vertPos;\nvarying vec2 uv;\n"
            "void main() { uv = vertPos.xy * 0.5 + 0.5; gl_Position = vec4(vertPos, 1.0); }\n",
            "precision mediump float;\nuniform sampler2D tex;\nvarying vec2 uv;\n"
            "void main() { gl_FragColor = texture2D(tex, uv); }\n");
        static const float corners[12] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
        static const uint32_t quad = Modules::device().createVertexBuffer(sizeof corners, corners);
        device.bindShader(shader);
        device.setShaderSampler(device.getShaderSamplerLoc(shader, "tex"), 0);
        device.setTexture(0, texObj, SamplerState::Point);
        device.setVertexLayout(layout);
        // Stride 12 is three floats a corner. The shader turns corner (-1, -1) into uv (0, 0) and
        // (1, 1) into (1, 1).
        device.setVertexBuffer(0, quad, 0, 12);
        device.draw(PrimitiveType::TriangleStrip, 0, 4);
        // The bindings are cleared so that the next load or draw does not start with this texture
        // or shader still bound.
        device.setVertexLayout(0);
        device.setTexture(0, 0, 0);
        device.bindShader(0);
        canvas.read();
    }
    // Returns the resource whether or not the load worked, because the result of load is not
    // looked at here. Tests of bad data rely on that to examine what a failed load leaves behind.
    TextureResource* loadTexture(const std::string& name, const std::vector<uint8_t>& bytes, int flags = 0)
    {
        H3DRes res = declare(TextureResource::Type, name, flags);
        load(res, bytes);
        return get<TextureResource>(res);
    }

    GpuCaps mCaps;
};

} // namespace

TEST_F(TextureTest, ImagesLoadUprightWithTheirMipCount)
{
    // Top row red, bottom row blue.
    std::vector<uint8_t> pixels = {255, 0, 0,   255, 255, 0, 0,   255, 255, 0, 0,   255, 255, 0, 0,   255,
                                   0,   0, 255, 255, 0,   0, 255, 255, 0,   0, 255, 255, 0,   0, 255, 255};
    TextureResource* texture = loadTexture("rows.png", png(4, 2, pixels));
    ASSERT_TRUE(texture->isLoaded());
    H3DRes res = texture->getHandle();
    EXPECT_EQ(h3dGetResParamI(res, 700, 0, TextureResData::TexFormatI), 1);
    EXPECT_EQ(h3dGetResParamI(res, 700, 0, TextureResData::TexSliceCountI), 1);
    // 4 x 2 shrinks to 2 x 1 and then 1 x 1, which makes three levels. Level 2 still has height 1,
    // as a side never drops below one.
    EXPECT_EQ(h3dGetResElemCount(res, TextureResData::ImageElem), 3);
    EXPECT_EQ(h3dGetResParamI(res, 701, 1, TextureResData::ImgWidthI), 2);
    EXPECT_EQ(h3dGetResParamI(res, 701, 2, TextureResData::ImgHeightI), 1);
    // The top level alone takes 4 * 2 * 4 = 32 bytes, so a larger figure shows that the smaller
    // levels are counted too.
    EXPECT_GT(h3dGetResParamI(res, 700, 0, TextureResData::TexMemSizeI), 32);
    Canvas canvas;
    drawTexture(texture->getTexObject(), canvas);
    EXPECT_EQ(canvas.at(8, 14), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(canvas.at(8, 1), (Rgba{0, 0, 255, 255}));

    // Three pixels of four bytes make the 12 values. The odd width brings a message but no
    // refusal: the texture must still be its own and not the shared default.
    TextureResource* npot = loadTexture("npot.png", png(3, 1, std::vector<uint8_t>(12, 200)));
    EXPECT_TRUE(npot->isLoaded());
    EXPECT_TRUE(hasMessage(popMessages(), "npot.png has non-power-of-two dimensions and mipmapping enabled", 1));
    EXPECT_NE(npot->getTexObject(), TextureResource::defaultTexture(TextureTypes::Tex2D));
}

TEST_F(TextureTest, MipLevelsAreCountedExactly)
{
    H3DRes res = declare(TextureResource::Type, "wide.tex");
    TextureResource* texture = get<TextureResource>(res);
    ASSERT_TRUE(texture->createEmpty(8192, 1, 1, TextureFormat::RGBA8));
    // 8192 is 2 to the 13th, so halving down to 1 gives 13 steps and 14 levels, and level 13 is
    // one texel wide. An estimate that is off by one fails one of these checks.
    EXPECT_EQ(h3dGetResElemCount(res, TextureResData::ImageElem), 14);
    EXPECT_EQ(h3dGetResParamI(res, 701, 13, TextureResData::ImgWidthI), 1);
    EXPECT_FALSE(texture->createEmpty(4, 4, 1, TextureFormat::RGBA8)) << "loaded already";
}

TEST_F(TextureTest, CompressedContainersDrawTheSameWithAndWithoutDeviceSupport)
{
    struct Case
    {
        const char* name;
        ImageKind kind;
        std::vector<uint8_t> block;
        // A pointer to member lets one loop read and switch a different capability for each row of
        // the table.
        bool GpuCaps::*support;
        int deviceFormat;
        Rgba top, bottom;
    };
    // ETC1, individual mode: left and right halves differ; with flip set, top and bottom do.
    const std::vector<uint8_t> etc = {0xF0, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
    // For ETC1 the first byte 0xF0 gives red 15 to the first half and 0 to the second, and green
    // and blue are 0 in both. Index 0 of modifier table 0 adds 2 to each channel, so the top is
    // (255, 2, 2) after clamping and the bottom (2, 2, 2).
    const Case cases[] = {
        {"bc1.tex",
         ImageKind::BC1,
         bc1Block(),
         &GpuCaps::texDXT,
         TextureFormat::DXT1,
         {255, 0, 0, 255},
         {0, 0, 255, 255}},
        {"etc1.tex", ImageKind::ETC1, etc, &GpuCaps::texETC1, TextureFormat::ETC1, {255, 2, 2, 255}, {2, 2, 2, 255}},
    };
    for (const Case& c : cases)
        for (bool supported : {true, false})
        {
            if (supported && !(mCaps.*(c.support)))
                continue; // this driver lacks the format; the decoded path still runs
            // Turning the flag off makes the loader decode the blocks to RGBA8 itself. The drawn
            // colours must match the device's own decoding, so both passes share the same expected
            // values.
            Modules::device().getCapsRef().*(c.support) = supported;
            TextureResource* texture = loadTexture(c.name, tex(c.kind, 4, 4, {c.block}));
            EXPECT_EQ(texture->getTexFormat(), supported ? c.deviceFormat : TextureFormat::RGBA8) << c.name;
            Canvas canvas;
            drawTexture(texture->getTexObject(), canvas);
            // Image row 0 is at v = 0, the bottom of the canvas.
            EXPECT_EQ(canvas.at(2, 1), c.top) << c.name << " supported " << supported;
            EXPECT_EQ(canvas.at(2, 14), c.bottom) << c.name << " supported " << supported;
            // The next pass uses the same name, so this texture has to be unloaded before that
            // name can be loaded afresh.
            h3dUnloadResource(texture->getHandle());
            Modules::device().getCapsRef() = mCaps;
        }
}

TEST_F(TextureTest, PvrtcAndBgraAreDecodedAndLevelsCanBeSkipped)
{
    // 8 x 8 PVRTC 4 bpp with its whole mip chain: blocks of opaque red colour A, modulation 0.
    std::vector<uint8_t> pvr;
    // At 4 bits a pixel 8 x 8 takes 32 bytes, which is four 8-byte blocks. PVRTC never stores a
    // level in fewer than 2 x 2 blocks, so the 4, 2 and 1 pixel levels are 32 bytes as well and
    // the same data serves all four.
    for (int b = 0; b < 4; ++b)
        pvr.insert(pvr.end(), {0, 0, 0, 0, 0x00, 0xFC, 0x00, 0x80});
    Modules::device().getCapsRef().texPVRTCI = false;
    TextureResource* p = loadTexture("p.tex", tex(ImageKind::PVRTC4_RGB, 8, 8, {pvr, pvr, pvr, pvr}));
    EXPECT_EQ(p->getTexFormat(), TextureFormat::RGBA8);
    {
        Canvas canvas;
        drawTexture(p->getTexObject(), canvas);
        EXPECT_EQ(canvas.at(5, 5), (Rgba{255, 0, 0, 255}));
    }

    // BGRA with two levels and option 14 at 1: a 1 x 1 texture from the second level.
    Modules::options().skipTopMipLevels = 1;
    // The skipped level is all zero and the second one blue, so drawing the wrong level shows up
    // as a wrong colour. Skipping one level of a 2 x 2 texture leaves width 2 / 2 = 1.
    std::vector<uint8_t> level0(2 * 2 * 4, 0), level1 = {255, 0, 0, 255}; // B G R A: blue
    TextureResource* b = loadTexture("b.tex", tex(ImageKind::BGRA8, 2, 2, {level0, level1}));
    EXPECT_EQ(b->getWidth(), 1u);
    EXPECT_FALSE(b->hasMipMaps() && b->getMipCount() > 1);
    Canvas canvas;
    drawTexture(b->getTexObject(), canvas);
    EXPECT_EQ(canvas.at(8, 8), (Rgba{0, 0, 255, 255}));
}

TEST_F(TextureTest, HalfFloatContainersAreWidenedForTheDevice)
{
    // 2 x 1 RGBA16F: red (1, 0, 0, 1) then green (0, 1, 0, 1); 1.0 is 0x3C00.
    const std::vector<uint8_t> halves = {0, 0x3C, 0, 0, 0, 0, 0, 0x3C, 0, 0, 0, 0x3C, 0, 0, 0, 0x3C};
    // The device offers no float textures.
    loadTexture("refused.tex", tex(ImageKind::RGBA16F, 2, 1, {halves}));
    EXPECT_TRUE(hasMessage(popMessages(), "Texture resource 'refused.tex': Unsupported pixel format", 1));

    // A device that takes them is handed 32-bit floats, 16 bytes a pixel, read from 8-byte pixels.
    Modules::device().getCapsRef().texFloat = true;
    TextureResource* texture = loadTexture("half.tex", tex(ImageKind::RGBA16F, 2, 1, {halves}));
    // The reported format stays RGBA16F although the upload is widened. Reading the source with a
    // 16-byte step instead of 8 would miss the green pixel, which starts at byte 8.
    EXPECT_EQ(texture->getTexFormat(), TextureFormat::RGBA16F);
    Canvas canvas;
    drawTexture(texture->getTexObject(), canvas);
    EXPECT_EQ(canvas.at(3, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(canvas.at(12, 0), (Rgba{0, 255, 0, 255}));
}

TEST_F(TextureTest, BadDataKeepsTheDefaultTexture)
{
    std::vector<uint8_t> unknown = tex(ImageKind::BC1, 4, 4, {bc1Block()});
    // The kind follows the four tag bytes as a little-endian number, so byte 4 is its lowest byte.
    unknown[4] = 77; // a kind the reader does not know
    TextureResource* texture = loadTexture("odd.tex", unknown);
    auto messages = popMessages();
    EXPECT_TRUE(hasMessage(messages, "Texture resource 'odd.tex': Unsupported file pixel format", 1));
    bool imageFailure = false;
    // The reason inside the brackets comes from the image decoder and is not fixed here, so only
    // the start of the text is compared; rfind with position 0 matches nowhere else.
    for (const Message& m : messages)
        imageFailure = imageFailure || m.text.rfind("Texture resource 'odd.tex': Invalid image format (", 0) == 0;
    EXPECT_TRUE(imageFailure);
    // A failed load still counts as loaded and shows the shared default texture, so users of the
    // resource always have something to draw.
    EXPECT_TRUE(texture->isLoaded());
    EXPECT_EQ(texture->getTexObject(), TextureResource::defaultTexture(TextureTypes::Tex2D));

    // Bytes left over after the last level are reported; the texture still loads.
    std::vector<uint8_t> extra = tex(ImageKind::BGRA8, 1, 1, {{1, 2, 3, 4}});
    // A 1 x 1 BGRA level is four bytes, so this fifth byte belongs to no level.
    extra.push_back(0);
    TextureResource* padded = loadTexture("extra.tex", extra);
    EXPECT_TRUE(hasMessage(popMessages(), "Texture resource invalid block sizes 'extra.tex'", 1));
    EXPECT_NE(padded->getTexObject(), TextureResource::defaultTexture(TextureTypes::Tex2D));
}

TEST_F(TextureTest, MappingWritesButCannotReadBack)
{
    TextureResource* texture = loadTexture("map.png", png(2, 2, std::vector<uint8_t>(16, 0)));
    H3DRes res = texture->getHandle();
    EXPECT_EQ(h3dMapResStream(res, 701, 0, TextureResData::ImgPixelStream, true, false), nullptr)
        << "the device cannot read textures back, so a read mapping fails";
    EXPECT_TRUE(hasMessage(popMessages(), "getTextureData is not supported with OpenGL ES 2.0 renderer", 2));
    // The refused read mapping must not leave the stream marked as mapped, or this write mapping
    // would return null too.
    auto* pixels = static_cast<uint8_t*>(h3dMapResStream(res, 701, 0, TextureResData::ImgPixelStream, false, true));
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(h3dMapResStream(res, 701, 0, TextureResData::ImgPixelStream, false, true), nullptr)
        << "one mapping at a time";
    for (int i = 0; i < 16; i += 4)
    {
        pixels[i] = 0;
        pixels[i + 1] = 255;
        pixels[i + 2] = 0;
        pixels[i + 3] = 255;
    }
    // The new pixels are checked only after unmapping. Red and blue are both 0, so the expected
    // green does not depend on the channel order of the mapped data.
    h3dUnmapResStream(res);
    Canvas canvas;
    drawTexture(texture->getTexObject(), canvas);
    EXPECT_EQ(canvas.at(8, 8), (Rgba{0, 255, 0, 255}));
}

TEST_F(TextureTest, RenderTargetsAndLodCopies)
{
    // Built as h3dCreateTexture does, with the render-target, cube and sRGB flags.
    TextureResource made("target", 16, 16, 1, TextureFormat::RGBA8,
                         TextureFlags::TexRenderable | TextureFlags::TexCubemap | TextureFlags::TexSRGB);
    // The render-target flag wins over the others: the texture is plain 2D, not sRGB and without
    // mipmaps, and its texture object is colour buffer 0 of the render buffer.
    EXPECT_EQ(made.getTexType(), uint32_t(TextureTypes::Tex2D));
    EXPECT_FALSE(made.isSRGB());
    EXPECT_FALSE(made.hasMipMaps());
    EXPECT_NE(made.getRBObject(), 0u);
    EXPECT_EQ(made.getTexObject(), Modules::device().getRenderBufferTex(made.getRBObject(), 0));

    std::vector<std::vector<uint8_t>> levels = {std::vector<uint8_t>(64, 1), std::vector<uint8_t>(16, 2),
                                                std::vector<uint8_t>(4, 3)};
    TextureResource* lod = loadTexture("lod.tex", tex(ImageKind::BGRA8, 4, 4, levels), TextureFlags::TexLodCopies);
    // Three levels give two copies, one for each level below the top. Level 0 is the texture
    // itself, level 1 is copy 0, and level 3, past the end of the chain, is held at the last copy.
    ASSERT_EQ(lod->getLodCopies().size(), 2u);
    EXPECT_EQ(lod->getLodTexture(0), lod->getTexObject());
    EXPECT_EQ(lod->getLodTexture(3), lod->getLodCopies()[1]);
    EXPECT_EQ(lod->getLodTexture(1), lod->getLodCopies()[0]);
}

TEST_F(TextureTest, ImagesWithoutPixelsOrBeyondTheDeviceFailAndMakeNothing)
{
    const int maxSide = Modules::device().getMaxTextureSize();
    const std::string limit = " exceeds the device's maximum of " + std::to_string(maxSide);
    // A container header alone: BGRA, 30000 x 30000, 15 levels, one face, no level data.
    std::vector<uint8_t> huge = {'T', 'E', 'X', 0};
    // Each number is written lowest byte first: 30000 is 0x7530 and becomes 30 75 00 00. Fifteen
    // levels is the full chain for that side, as 2 to the 14th is 16384. The expected message
    // needs a device limit below 30000.
    for (uint32_t v : {9u, 30000u, 30000u, 1u, 15u, 1u})
        for (int b = 0; b < 4; ++b)
            huge.push_back(uint8_t(v >> (8 * b)));
    // The header is followed by no pixels, so the size has to be refused before the pixel data is
    // read.
    const std::string wide = "P6\n" + std::to_string(maxSide + 1) + " 1\n255\n";
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string error;
    } cases[] = {
        {"no_width.pnm",
         {'P', '6', '\n', '0', ' ', '4', '\n', '2', '5', '5', '\n'},
         "Invalid image format (zero width or height)"},
        {"no_height.pgm",
         {'P', '5', '\n', '4', ' ', '0', '\n', '2', '5', '5', '\n'},
         "Invalid image format (zero width or height)"},
        {"huge.tex", huge, "Texture size 30000 x 30000" + limit},
        {"wide.pnm", std::vector<uint8_t>(wide.begin(), wide.end()),
         "Texture size " + std::to_string(maxSide + 1) + " x 1" + limit},
    };
    // Measured before the cases run; an unchanged figure after each one shows that no texture was
    // left on the device.
    const uint64_t memory = Modules::device().getTextureMemory();
    for (const Case& c : cases)
    {
        H3DRes res = declare(TextureResource::Type, c.name);
        EXPECT_FALSE(load(res, c.bytes)) << c.name;
        const std::vector<Message> messages = popMessages();
        EXPECT_TRUE(hasMessage(messages, std::string("Texture resource '") + c.name + "': " + c.error, 1)) << c.name;
        const auto errors =
            std::count_if(messages.begin(), messages.end(), [](const Message& m) { return m.level == 1; });
        EXPECT_EQ(errors, 1) << c.name << ": one failure, not a second one from the image path";
        const TextureResource* texture = get<TextureResource>(res);
        EXPECT_TRUE(texture->isLoaded()) << c.name;
        EXPECT_EQ(texture->getTexObject(), TextureResource::defaultTexture(TextureTypes::Tex2D)) << c.name;
        EXPECT_EQ(Modules::device().getTextureMemory(), memory) << c.name;
    }
}

TEST_F(TextureTest, GreySixteenBitAndAlphaImagesWidenToRgba)
{
    auto bytes = [](const std::string& header, std::vector<uint8_t> pixels) {
        std::vector<uint8_t> out(header.begin(), header.end());
        out.insert(out.end(), pixels.begin(), pixels.end());
        return out;
    };
    // A grey and alpha PNG, written top row first.
    std::vector<uint8_t> greyAlpha;
    stbi_flip_vertically_on_write(0);
    const uint8_t ga[4] = {128, 64, 255, 255};
    // Two pixels of two channels make a row of 4 bytes, which is the last argument.
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* out = static_cast<std::vector<uint8_t>*>(context);
            out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &greyAlpha, 2, 1, 2, ga, 4);
    // 16-bit PNM samples are stored high byte first, and 0xFFFF narrows to 255. Grey is repeated
    // in red, green and blue, and alpha is 255 unless the file has its own: (128, 64) becomes
    // (128, 128, 128, 64).
    struct Case
    {
        const char* name;
        std::vector<uint8_t> data;
        Rgba left, right;
    } cases[] = {
        {"grey.pgm", bytes("P5\n2 1\n255\n", {200, 10}), {200, 200, 200, 255}, {10, 10, 10, 255}},
        {"grey16.pgm", bytes("P5\n2 1\n65535\n", {0xFF, 0xFF, 0, 0}), {255, 255, 255, 255}, {0, 0, 0, 255}},
        {"rgb16.ppm",
         bytes("P6\n2 1\n65535\n", {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}),
         {255, 0, 0, 255},
         {0, 0, 255, 255}},
        {"grey_alpha.png", greyAlpha, {128, 128, 128, 64}, {255, 255, 255, 255}},
    };
    for (const Case& c : cases)
    {
        TextureResource* texture = loadTexture(c.name, c.data, TextureFlags::NoTexMipmaps);
        // A failed load would leave the default texture here, and the colour checks below would
        // then describe the wrong picture.
        ASSERT_NE(texture->getTexObject(), TextureResource::defaultTexture(TextureTypes::Tex2D)) << c.name;
        Canvas canvas;
        drawTexture(texture->getTexObject(), canvas);
        EXPECT_EQ(canvas.at(3, 8), c.left) << c.name;
        EXPECT_EQ(canvas.at(12, 8), c.right) << c.name;
    }
}
