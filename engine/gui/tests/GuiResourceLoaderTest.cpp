/*
 * Turns names given to the GUI manager into files of a temporary data folder and checks the
 * material, image or font that comes out. A load runs from the manager through
 * cGuiResourceLoader_cFile and the file manager to the decoder, and the tests read the result from
 * the resource's size, scale and pixels. Failures show up in isLoaded and in the captured log, so
 * a LogCapture has to exist before the load whose messages it counts. The manager remembers a name
 * once asked for, so cases that reuse a name build a fixture of their own.
 */
#include "engine/core/cFileManager.h"
#include "engine/gui/cBMFont.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cGuiResourceLoader_cFile.h"
#include "testing/GuiDriver.h"
#include "testing/ImageFiles.h"
#include "testing/LogCapture.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace Tesk;
using testing_support::LogCapture;
using testing_support::Pixels;

namespace
{

// A headless GUI (images keep their decoded pixels in memory) whose file loader reads a fresh data
// folder through the engine's file manager.
struct LoaderFixture
{
    // Members are constructed in this order and destroyed in reverse: the file manager needs the
    // paths of both folders, and the driver goes before the folders it reads from are removed.
    testing_support::TempDir data;
    testing_support::TempDir user;
    cFileManager files{data.path(), 0u, user.path()};
    testing_support::GuiDriver driver;

    explicit LoaderFixture(bool highResolution = false)
    {
        // Put before material names: "panel.gmt" is read as "engine/gui-gles20/panel.gmt". Image
        // names get no such prefix.
        driver.gui().setResourceFolder(eGuiResourceType::Material, "engine/gui-gles20/");
        driver.gui().setResourceLoader(new cGuiResourceLoader_cFile(highResolution));
    }
    cGuiManager& gui() { return driver.gui(); }
};

// The colour is packed as 0xRRGGBBAA, so the default is an opaque blue (0x33, 0x66, 0x99).
std::vector<uint8_t> png(int width, int height, uint32_t colour = 0x336699ff)
{
    return testing_support::encodePng(Pixels(width, height, colour));
}

} // namespace

TEST(GuiResourceLoaderTest, MaterialsAreReadFromTheirFolderAndImagesFromTheName)
{
    LoaderFixture f;
    f.data.write("engine/gui-gles20/panel.gmt", std::string("{}"));
    // Lies in the root of the data folder, so a loader that fell back to the bare name would find
    // it.
    f.data.write("loose.gmt", std::string("{}"));
    f.data.write("images/icon.png", png(8, 4));
    EXPECT_TRUE(f.gui().loadMaterial("panel.gmt")->isLoaded());
    EXPECT_FALSE(f.gui().loadMaterial("loose.gmt", false)->isLoaded()) << "materials live in their folder only";
    cImage* icon = f.gui().loadImage("images/icon.png");
    ASSERT_TRUE(icon->isLoaded());
    EXPECT_EQ(icon->getWidth(), 8);
    EXPECT_EQ(icon->getHeight(), 4);
    EXPECT_EQ(icon->getScale(), 1);
}

TEST(GuiResourceLoaderTest, AMissingImageIsReadFromTheJpgOfTheSameNameAndEmptyFilesCountAsMissing)
{
    LoaderFixture f;
    f.data.write("images/photo.jpg", testing_support::encodeJpeg(Pixels(6, 3, 0xff0000ff)));
    // The two files differ in width, 2 against 5, so the width alone tells which of them was read.
    f.data.write("images/both.png", png(2, 2));
    f.data.write("images/both.jpg", testing_support::encodeJpeg(Pixels(5, 5)));
    f.data.write("images/empty.png", std::vector<uint8_t>());
    LogCapture log;

    cImage* photo = f.gui().loadImage("images/photo.png");
    ASSERT_TRUE(photo->isLoaded());
    // The resource keeps the name it was asked for, although its bytes came from the jpg; a later
    // request for the png name finds this same resource.
    EXPECT_EQ(photo->getName(), "images/photo.png");
    EXPECT_EQ(photo->getWidth(), 6);
    EXPECT_EQ(f.gui().loadImage("images/both.png")->getWidth(), 2) << "the file of the name comes first";

    EXPECT_FALSE(f.gui().loadImage("images/empty.png")->isLoaded());
    EXPECT_FALSE(f.gui().loadImage("images/none.png")->isLoaded());
    // Asks again for a name that has already failed; the message count below stays at one.
    f.gui().loadImage("images/none.png");
    EXPECT_EQ(log.count("Resource(images/none.png) cannot be loaded."), 1u) << "the manager reports it once";
    EXPECT_EQ(log.count("Resource(images/empty.png) cannot be loaded."), 1u);
    EXPECT_FALSE(log.contains("Invalid or missing image file")) << "the loader logs nothing of its own";
}

TEST(GuiResourceLoaderTest, HighResolutionPrefersTheDoubleSizeFile)
{
    struct Case
    {
        const char* label;
        bool highResolution;
        std::vector<const char*> files; // each holds a 200 x 100 picture
        int scale, width, height;
    };
    // The picture is 200 x 100 in each file, so a "_2x" file gives 200 / 2 = 100 by 100 / 2 = 50
    // GUI units and the plain one 200 x 100.
    const Case cases[] = {
        {"_2x png", true, {"images/b.png", "images/b_2x.png"}, 2, 100, 50},
        {"_2x jpg only", true, {"images/b.png", "images/b_2x.jpg"}, 2, 100, 50},
        {"no _2x file", true, {"images/b.png"}, 1, 200, 100},
        {"low resolution", false, {"images/b.png", "images/b_2x.png"}, 1, 200, 100},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        LoaderFixture f(c.highResolution);
        // PNG bytes go into the ".jpg" name as well, so that case loads because the decoder goes
        // by the content and not by the extension.
        for (const char* file : c.files)
            f.data.write(file, png(200, 100));
        cImage* image = f.gui().loadImage("images/b.png");
        ASSERT_TRUE(image->isLoaded());
        EXPECT_EQ(image->getScale(), c.scale);
        // The scale changes the size in GUI units; the texture keeps its 200 pixels.
        EXPECT_EQ(image->getTextureWidth(), 200);
        EXPECT_EQ(image->getWidth(), c.width);
        EXPECT_EQ(image->getHeight(), c.height);
    }

    // Bitmap fonts take their "_2x" description the same way, at content scale 2: its metrics are
    // halved into GUI units. Without high resolution the plain file is read at scale 1.
    for (bool high : {false, true})
    {
        LoaderFixture f(high);
        f.data.write("fonts/f.fnt", std::string(R"(<font><common lineHeight="30"/></font>)"));
        f.data.write("fonts/f_2x.fnt", std::string(R"(<font><common lineHeight="60"/></font>)"));
        auto* font = dynamic_cast<cBMFont*>(f.gui().loadFont("fonts/f.fnt"));
        ASSERT_TRUE(font && font->isLoaded()) << high;
        // Both descriptions end at a line height of 30 (30 / 1 and 60 / 2), so it is the content
        // scale that tells which file was read.
        EXPECT_EQ(font->getContentScale(), high ? 2 : 1);
        EXPECT_EQ(font->getLineHeight(), 30) << high;
    }
}

TEST(GuiResourceLoaderTest, TheScaleOfALoadedImageStays)
{
    LoaderFixture f;
    f.data.write("images/a.png", png(4, 4));
    cImage* image = f.gui().loadImage("images/a.png");
    LogCapture log;
    // The size in GUI units follows from the scale: accepting 2 here would shrink a 4 unit wide
    // image already in use to 2.
    EXPECT_FALSE(image->setScale(2));
    EXPECT_EQ(log.count("Cannot set this on an already loaded resource"), 1u);
    EXPECT_EQ(image->getScale(), 1);
    EXPECT_EQ(image->getWidth(), 4);
}

TEST(GuiResourceLoaderTest, DecodedImagesKeepTheirPixelsTopRowFirstInRgba)
{
    LoaderFixture f;
    Pixels picture(2, 2);
    picture.set(0, 0, 0xff000080); // top-left: red, half transparent
    picture.set(1, 0, 0x00ff00ff);
    picture.set(0, 1, 0x0000ffff);
    // White with alpha 0 keeps its white bytes only if the decoder does not multiply the colour by
    // the alpha.
    picture.set(1, 1, 0xffffff00);
    f.data.write("images/p.png", testing_support::encodePng(picture));
    // Creating and loading are separate steps here because the request to keep the pixels has to
    // be in place before the file is decoded.
    auto* image = dynamic_cast<cImage*>(f.gui().createResource(eGuiResourceType::Image, "images/p.png"));
    ASSERT_NE(image, nullptr);
    image->setKeepPixels(true);
    ASSERT_TRUE(f.gui().loadResourceData(image));
    ASSERT_NE(image->getPixels(), nullptr);
    // 2 x 2 pixels of 4 bytes make 16, compared in the order of the picture's own rows.
    EXPECT_EQ(std::vector<uint8_t>(image->getPixels(), image->getPixels() + 16), picture.rgba);
    EXPECT_EQ(image->getFormat(), cImage::kFormatRGBA8);
}

// Pictures of community cars reach GUI images: a file is refused, before anything is decoded or
// allocated for it, when it is not an image, is cut short, claims more pixels than the limits or
// claims a chunk larger than the file.
TEST(GuiResourceLoaderTest, FilesThatAreNoImageOrClaimTooMuchAreRefused)
{
    const std::vector<uint8_t> good = png(16, 16);
    // Overwrites bytes in a copy of the good file and leaves its length alone; the patch must end
    // within the file.
    auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> file = good;
        std::copy(bytes.begin(), bytes.end(), file.begin() + std::ptrdiff_t(at));
        return file;
    };
    // PNG: 8-byte signature, then IHDR (length, "IHDR", width and height big-endian at 16 and 20);
    // the next chunk's length sits at 33.
    struct Case
    {
        const char* label;
        std::vector<uint8_t> file;
    };
    // The file cut at 40 bytes ends one byte short of the 8-byte header that starts at 33.
    // 0x000186a0 is 100000 and 0x2000 is 8192; 8192 x 8192 pixels would take 256 MiB as RGBA.
    // 0x7ffffff0 is a chunk length of 2147483632 in a file of a 16 x 16 picture.
    const Case cases[] = {
        {"text", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}},
        {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
        {"100000 pixels wide", patched(16, {0x00, 0x01, 0x86, 0xa0})},
        {"8192 x 8192", patched(16, {0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x20, 0x00})},
        {"a 2 GB chunk", patched(33, {0x7f, 0xff, 0xff, 0xf0})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        LoaderFixture f;
        f.data.write("images/bad.png", c.file);
        LogCapture log;
        EXPECT_FALSE(f.gui().loadImage("images/bad.png", false)->isLoaded());
        EXPECT_EQ(log.count("Invalid or missing image file: images/bad.png"), 1u);
    }
}
