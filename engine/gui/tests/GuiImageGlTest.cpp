/*
 * Checks the OpenGL ES image class by loading pixels or encoded files, asking GL about the texture
 * and reading back what a sprite of the image draws. The fixture owns a small canvas whose GUI
 * manager creates the images and whose root holds the sprites. A typical test creates an image,
 * sets its filter or pixel keeping, uploads, shows it, renders and probes single pixels. Image
 * rows run from the top down while canvas coordinates run from the bottom up, so the probes also
 * catch a flipped picture.
 */
#include "engine/gui/cImageGLES2.h"
#include "engine/gui/cSprite.h"
#include "testing/GuiCanvas.h"
#include "testing/ImageFiles.h"
#include "testing/LogCapture.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tesk;
using testing_support::GuiCanvas;
using testing_support::LogCapture;
using testing_support::Pixels;
using testing_support::Rgba;

namespace
{

class GuiImageGlTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test makes GL calls on a
    // canvas that failed to start.
    void SetUp() override { ASSERT_TRUE(canvas.ok()) << canvas.error(); }

    cImageGLES2* newImage(const char* name)
    {
        return dynamic_cast<cImageGLES2*>(canvas.gui().createResource(eGuiResourceType::Image, name));
    }

    // A sprite of the image with its bottom-left corner at (x, y), scaled.
    cSprite* show(cImage* image, float x, float y, float scale)
    {
        auto* sprite = new cSprite(image);
        sprite->setAnchorPoint({0.0f, 0.0f});
        sprite->setPosition(x, y);
        sprite->setScale(scale);
        canvas.root()->addChild(sprite, 0);
        return sprite;
    }

    GuiCanvas canvas{128, 96, PEXARO_SOURCE_DATA};
};

} // namespace

TEST_F(GuiImageGlTest, TheWhiteImageIsFourByFourOnATexture)
{
    auto* white = dynamic_cast<cImageGLES2*>(canvas.gui().getWhiteImage());
    ASSERT_NE(white, nullptr);
    EXPECT_TRUE(white->isLoaded());
    EXPECT_EQ(white->getWidth(), 4);
    EXPECT_EQ(white->getHeight(), 4);
    EXPECT_EQ(white->getMaxU(), 1.0f);
    EXPECT_EQ(white->getMaxV(), 1.0f);
    EXPECT_EQ(glIsTexture(white->getTexture()), GL_TRUE);
    ASSERT_NE(white->getPixels(), nullptr);
    // 4 x 4 pixels of 4 bytes are 64 bytes, all opaque white.
    EXPECT_EQ(std::vector<uint8_t>(white->getPixels(), white->getPixels() + 64), std::vector<uint8_t>(64, 0xff));
}

TEST_F(GuiImageGlTest, CreateFromPixelsRefusesWhatItCannotUse)
{
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // Large enough for the widest case. The smaller cases pass the same buffer and only state a
    // different byte count.
    const std::vector<uint8_t> wide(size_t(maxSize + 1) * 4, 0x80);
    struct Case
    {
        const char* label;
        int width, height, format;
        size_t bytes;
        std::string message;
    };
    // A 2 x 2 image needs 16 bytes, so 15 is one short. The last case has all its bytes and a
    // valid format, so only the texture limit can refuse it.
    const Case cases[] = {
        {"other format", 2, 2, 2, 16, "Format not supported"},
        {"no width", 0, 2, 1, 16, "Image bad: 0 x 2 pixels need more than the 16 bytes given"},
        {"too few bytes", 2, 2, 1, 15, "Image bad: 2 x 2 pixels need more than the 15 bytes given"},
        {"over the texture size", maxSize + 1, 1, 1, wide.size(), "Unsupported texture size: bad"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // A new image for each case, so the refusal comes from the input and not from an earlier
        // load.
        cSmartPtr<cImageGLES2> image = new cImageGLES2("bad");
        LogCapture log;
        EXPECT_FALSE(image->createFromPixels(wide.data(), c.bytes, c.width, c.height, c.format));
        EXPECT_EQ(log.count(c.message), 1u);
        EXPECT_FALSE(image->isLoaded());
        EXPECT_EQ(image->getTexture(), 0u);
        EXPECT_EQ(image->getWidth(), 0);
    }
    // Once loaded, an image refuses both ways of filling it until it is unloaded, even with valid
    // data.
    cSmartPtr<cImageGLES2> image = new cImageGLES2("twice");
    ASSERT_TRUE(image->createFromPixels(wide.data(), 16, 2, 2, 1));
    LogCapture log;
    EXPECT_FALSE(image->createFromPixels(wide.data(), 16, 2, 2, 1));
    EXPECT_FALSE(image->load(wide.data(), 16));
    EXPECT_EQ(log.count("Already loaded"), 2u);
}

// A decoded file is drawn the right way up with its own colours: the image's top row at the top.
TEST_F(GuiImageGlTest, DecodedFilesDrawUprightInTheirOwnColours)
{
    Pixels picture(4, 2);
    picture.fill(0, 0, 2, 1, 0xff0000ff); // top row: red, red, green, blue
    picture.set(2, 0, 0x00ff00ff);
    picture.set(3, 0, 0x0000ffff);
    picture.fill(0, 1, 4, 1, 0xffffffff); // bottom row: white
    const std::vector<uint8_t> png = testing_support::encodePng(picture);
    cImageGLES2* image = newImage("images/rows.png");
    // Nearest filtering keeps each enlarged pixel in one flat colour, so the probes can ask for
    // exact values.
    image->setFilter(0, 0);
    ASSERT_TRUE(image->load(png.data(), png.size()));
    const std::vector<uint8_t> jpeg = testing_support::encodeJpeg(Pixels(8, 8, 0xe08020ff));
    cImageGLES2* photo = newImage("images/photo.jpg");
    ASSERT_TRUE(photo->load(jpeg.data(), jpeg.size()));
    show(image, 8, 8, 8.0f);  // 32 x 16 from (8, 8): the top row covers y 16..23
    show(photo, 64, 8, 4.0f); // 32 x 32
    canvas.render();
    canvas.screenshot();
    // Column (10 - 8) / 8 = 0 and, counted from the bottom, row (20 - 8) / 8 = 1, which is the top
    // row. By the same sum x = 28 falls in column 2 and x = 36 in column 3.
    EXPECT_TRUE(canvas.pixelIs(10, 20, {255, 0, 0, 255}));
    EXPECT_TRUE(canvas.pixelIs(28, 20, {0, 255, 0, 255}));
    EXPECT_TRUE(canvas.pixelIs(36, 20, {0, 0, 255, 255}));
    EXPECT_TRUE(canvas.pixelIs(20, 10, {255, 255, 255, 255}));
    // The sprite ends at y = 23, so the next canvas row still shows the black background.
    EXPECT_TRUE(canvas.pixelIs(20, 24, {0, 0, 0, 255}));
    EXPECT_TRUE(canvas.pixelIs(80, 24, {224, 128, 32, 255}, 4)) << "JPEG, within its loss";
}

// Filters and wrap modes reach the texture, at once when it exists.
TEST_F(GuiImageGlTest, FiltersAndWrapModesApplyToTheTexture)
{
    Pixels halves(2, 1);
    halves.set(0, 0, 0xff0000ff);
    halves.set(1, 0, 0x0000ffff);
    cImageGLES2* image = newImage("halves");
    // Set before there is a texture, so the image has to remember the filter and apply it at
    // upload.
    image->setFilter(1, 1);
    ASSERT_TRUE(image->createFromPixels(halves.rgba.data(), halves.rgba.size(), 2, 1, 1));
    // GL answers for the bound texture, so the image's own is bound before each query.
    auto parameter = [&](GLenum name) {
        GLint value = 0;
        glBindTexture(GL_TEXTURE_2D, image->getTexture());
        glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
        return value;
    };
    EXPECT_EQ(parameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(parameter(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    show(image, 0, 0, 32.0f); // 64 x 32
    canvas.render();
    // The seam lies at x = 32, midway between the centres of the two texels, so red and blue each
    // come to about half of 255.
    const Rgba middle = canvas.pixel(32, 16);
    EXPECT_GT(middle.r, 60);
    EXPECT_GT(middle.b, 60) << "linear: red and blue mix at the seam";

    image->setFilter(0, 0);
    // The wrap modes are set per axis: only S changes to repeat, and T must keep its clamp.
    image->setWrap(true, false);
    EXPECT_EQ(parameter(GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(parameter(GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(parameter(GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(parameter(GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    canvas.render();
    EXPECT_TRUE(canvas.pixelIs(31, 16, {255, 0, 0, 255}));
    EXPECT_TRUE(canvas.pixelIs(32, 16, {0, 0, 255, 255})) << "nearest: a hard seam";
}

// Kept pixels can be changed and uploaded again, and bring the texture back after the context
// was lost; without them a lost texture stays lost.
TEST_F(GuiImageGlTest, KeptPixelsReuploadAndRestoreTheTexture)
{
    const Pixels red(4, 4, 0xff0000ff);
    cImageGLES2* kept = newImage("kept");
    // Has to come before the upload, since an image that does not keep its pixels has none left
    // afterwards.
    kept->setKeepPixels(true);
    ASSERT_TRUE(kept->createFromPixels(red.rgba.data(), red.rgba.size(), 4, 4, 1));
    cImageGLES2* plain = newImage("plain");
    ASSERT_TRUE(plain->createFromPixels(red.rgba.data(), red.rgba.size(), 4, 4, 1));
    EXPECT_EQ(plain->getPixels(), nullptr);
    show(kept, 0, 0, 8.0f);
    show(plain, 64, 0, 8.0f);

    const Pixels green(4, 4, 0x00ff00ff);
    // The edit changes only the copy in memory; the texture stays red until updateFromPixels sends
    // the new bytes.
    std::copy(green.rgba.begin(), green.rgba.end(), kept->editPixels());
    EXPECT_TRUE(kept->updateFromPixels());
    canvas.render();
    EXPECT_TRUE(canvas.pixelIs(16, 16, {0, 255, 0, 255}));

    // The context goes: its textures with it.
    GLuint names[2] = {kept->getTexture(), plain->getTexture()};
    // Deleting the textures behind the images' backs stands in for a lost context: both images
    // still hold names that GL no longer knows.
    glDeleteTextures(2, names);
    EXPECT_TRUE(kept->restore());
    EXPECT_NE(kept->getTexture(), 0u);
    EXPECT_FALSE(plain->restore());
    EXPECT_EQ(plain->getTexture(), 0u);
    canvas.render();
    // Green and not red: the restore uses the edited pixels, not those first passed in.
    EXPECT_TRUE(canvas.pixelIs(16, 16, {0, 255, 0, 255}));

    kept->setKeepPixels(false);
    EXPECT_EQ(kept->getPixels(), nullptr);
    // With the copy dropped there is nothing to upload, so the call reports failure although the
    // texture still exists.
    EXPECT_FALSE(kept->updateFromPixels());
    // Read before the unload, so that GL can be asked afterwards whether this texture was really
    // deleted.
    const GLuint texture = kept->getTexture();
    EXPECT_TRUE(kept->unload());
    EXPECT_EQ(glIsTexture(texture), GL_FALSE);
    EXPECT_FALSE(kept->isLoaded());
    EXPECT_EQ(kept->getWidth(), 0);
    EXPECT_EQ(kept->getTextureWidth(), 0);
}

// Images are tightly packed rows of 4-byte pixels; the 3D renderer sets its own unpack alignment for
// its textures. An image of an odd width draws right under any alignment and leaves that alignment
// as it was, for the first upload and for re-uploads.
TEST_F(GuiImageGlTest, UploadsReadTightRowsWhateverTheUnpackAlignment)
{
    // A row of 3 pixels is 12 bytes. With an alignment of 8, GL would step 16 bytes to the next
    // row, starting the second row one pixel late and reading past the 24 bytes. An even width
    // would hide this.
    Pixels rows(3, 2);
    rows.fill(0, 0, 3, 1, 0xff0000ff); // top row red
    rows.fill(0, 1, 3, 1, 0x00ff00ff); // bottom row green
    for (const GLint alignment : {1, 8})
    {
        SCOPED_TRACE(alignment);
        canvas.bind();
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
        cImageGLES2* image = newImage(alignment == 1 ? "rows1" : "rows8");
        image->setFilter(0, 0);
        image->setKeepPixels(true);
        ASSERT_TRUE(image->createFromPixels(rows.rgba.data(), rows.rgba.size(), 3, 2, 1));
        // The alignment is read only after the second upload, so one check covers both upload
        // paths.
        EXPECT_TRUE(image->updateFromPixels());
        GLint after = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &after);
        EXPECT_EQ(after, alignment);
        cSprite* sprite = show(image, 8, 8, 8.0f); // 24 x 16 from (8, 8)
        canvas.render();
        // Taken away after its render, so the sprite of the first alignment cannot supply the
        // pixels checked for the second.
        sprite->removeFromParent();
        EXPECT_TRUE(canvas.pixelIs(30, 20, {255, 0, 0, 255})) << "top row, last pixel";
        EXPECT_TRUE(canvas.pixelIs(30, 10, {0, 255, 0, 255})) << "bottom row, last pixel";
        EXPECT_TRUE(canvas.pixelIs(10, 10, {0, 255, 0, 255})) << "bottom row, first pixel";
    }
    // Puts back GL's initial value, as this setting belongs to the context and not to the images.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}
