/*
 * Checks the GUI manager's register of resources by name, its reports, its white image and frame,
 * and how it holds the widget tree. LoaderFixture puts a MemoryLoader into the driver's manager;
 * the loader makes images from memory and lists each request, so a test can tell a fresh load from
 * a lookup. LogCapture gathers the messages logged while it lives, which is why it is created just
 * before the calls it is to watch.
 */
#include "engine/gui/cDockLayout.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cSprite.h"
#include "engine/gui/cWidget.h"
#include "testing/GuiDriver.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace Tesk;
using testing_support::GuiDriver;
using testing_support::LogCapture;

namespace
{

// Fills images of the names it knows with a solid picture of the given size, loads every other
// kind from empty data, and lists what it was asked for.
struct MemoryLoader : cGuiResourceLoader
{
    // Width and height by name. A name left out plays the part of a missing file.
    std::map<std::string, std::pair<int, int>> images;
    std::vector<std::string> loads;

    void load(cGuiResource* resource) override
    {
        // Listed before the outcome is known, so failed attempts count as well.
        loads.push_back(resource->getName());
        auto* image = dynamic_cast<cImage*>(resource);
        if (!image)
        {
            // Empty data is enough for the driver's own materials to count as loaded, so these
            // tests need no shader text.
            resource->load("", 0);
            return;
        }
        auto it = images.find(resource->getName());
        // Leaves without touching the image. It stays unloaded, and from that the manager knows
        // the load failed.
        if (it == images.end())
            return;
        // Four bytes a pixel: 8 x 4 needs 128. The factors are widened before they are multiplied,
        // so a large picture can't overflow an int.
        std::vector<uint8_t> pixels(size_t(it->second.first) * size_t(it->second.second) * 4, 0x80);
        image->createFromPixels(pixels.data(), pixels.size(), it->second.first, it->second.second, 1);
    }
};

struct LoaderFixture
{
    GuiDriver driver;
    // Kept as a bare pointer so that tests can add images and read the list after the manager has
    // been given the loader. The fixture doesn't delete it.
    MemoryLoader* loader = new MemoryLoader();
    LoaderFixture() { driver.gui().setResourceLoader(loader); }
};

TEST(GuiManagerTest, TheSameImageIsLoadedOnceAndAMissingOneIsReportedOnce)
{
    LoaderFixture f;
    cGuiManager& gui = f.driver.gui();
    f.loader->images["images/a.png"] = {8, 4};
    LogCapture log;
    cImage* a = gui.loadImage("images/a.png");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->isLoaded());
    EXPECT_EQ(a->getWidth(), 8);
    EXPECT_EQ(gui.loadImage("images/a.png"), a);

    // A failed load still gives an object, so callers have to ask isLoaded() and not just test for
    // null. It stays registered, which is what prevents a second attempt and a second report.
    cImage* missing = gui.loadImage("images/missing.png");
    ASSERT_NE(missing, nullptr) << "registered, unloaded, returned all the same";
    EXPECT_FALSE(missing->isLoaded());
    EXPECT_EQ(gui.loadImage("images/missing.png"), missing);
    EXPECT_EQ(log.count("Resource(images/missing.png) cannot be loaded."), 1u);
    EXPECT_EQ(f.loader->loads, (std::vector<std::string>{"images/a.png", "images/missing.png"}))
        << "no second attempt for either";
    // Without a name there is nothing to register, so null comes back instead of an unloaded
    // object.
    EXPECT_EQ(gui.loadResource(eGuiResourceType::Image, "", true), nullptr);
    EXPECT_EQ(gui.loadResource(eGuiResourceType::Image, nullptr, true), nullptr);
}

TEST(GuiManagerTest, ANameRegisteredWithAnotherTypeIsAnErrorNotAWrongClass)
{
    GuiDriver driver;
    cGuiManager& gui = driver.gui();
    // Fonts resolve by extension, compared without case: "fixfnt" is a fixed font (2), the rest bitmap (3).
    const struct
    {
        // Font is a request that is resolved to one of two concrete types by the name. The
        // messages therefore speak of type 2 or 3.
        int askedType;
        // Only the last extension counts: "c.fixfnt.png" resolves to a bitmap font.
        const char* name;
        const char* message;
    } cases[] = {
        {eGuiResourceType::Font, "fonts/a.FIXFNT", "Resource(fonts/a.FIXFNT) is registered with type 0, not 2"},
        {eGuiResourceType::Font, "fonts/b.fnt", "Resource(fonts/b.fnt) is registered with type 0, not 3"},
        {eGuiResourceType::Font, "fonts/c.fixfnt.png", "Resource(fonts/c.fixfnt.png) is registered with type 0, not 3"},
        {eGuiResourceType::Material, "default.gmt", "Resource(default.gmt) is registered with type 0, not 4"},
    };
    for (const auto& c : cases)
    {
        // Takes the name as an image first, so that the request below must clash with it.
        cGuiResource* image = gui.createResource(eGuiResourceType::Image, c.name);
        ASSERT_NE(image, nullptr);
        LogCapture log;
        EXPECT_EQ(gui.loadResource(c.askedType, c.name, true), nullptr) << c.name;
        EXPECT_EQ(log.texts(), std::vector<std::string>{c.message});
        EXPECT_EQ(gui.findResource(c.name), image) << "the registered one stays";
    }
    // The typed helpers give null too, rather than handing out the image as a font or a material.
    EXPECT_EQ(gui.loadFont("fonts/b.fnt"), nullptr);
    EXPECT_EQ(gui.loadMaterial("default.gmt"), nullptr);

    // A second creation under a taken name is returned, but not registered.
    LogCapture log;
    // Held by a smart pointer, as the register won't keep this second object.
    cSmartPtr<cGuiResource> second = gui.createResource(eGuiResourceType::Image, "default.gmt");
    EXPECT_EQ(log.texts(), std::vector<std::string>{"Resource({0}) already exists"});
    ASSERT_NE(second, nullptr);
    EXPECT_NE(gui.findResource("default.gmt"), second.get());
}

TEST(GuiManagerTest, ReleasingKeepsMaterialsAndWhatWidgetsHoldAndReloadsAfresh)
{
    LoaderFixture f;
    cGuiManager& gui = f.driver.gui();
    f.loader->images = {{"a.png", {2, 2}}, {"b.png", {2, 2}}, {"ui/sys_1.png", {2, 2}}};
    // The result is not kept, so only the register refers to this image and the release may drop
    // it.
    gui.loadImage("a.png");
    // The sprite is in no tree. Its reference alone keeps the image, whether or not it is shown.
    cSmartPtr<cSprite> holder = new cSprite(gui.loadImage("b.png"));
    cGuiMaterial* material = gui.loadMaterial("default.gmt");
    ASSERT_NE(material, nullptr);
    gui.loadImage("ui/sys_1.png");
    gui.loadMaterial("ui/sys.gmt");

    gui.releaseUnusedResources();
    EXPECT_EQ(gui.findResource("a.png"), nullptr);
    EXPECT_EQ(gui.findResource("ui/sys_1.png"), nullptr);
    EXPECT_NE(gui.findResource("b.png"), nullptr) << "a sprite holds it";
    EXPECT_EQ(gui.findResource("default.gmt"), material) << "materials stay";
    EXPECT_NE(gui.findResource("__white4x4__"), nullptr) << "the manager holds its white image";

    // Forgets the loads made so far, so that the list below shows just the second reading.
    f.loader->loads.clear();
    cImage* again = gui.loadImage("a.png");
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isLoaded());
    EXPECT_EQ(f.loader->loads, std::vector<std::string>{"a.png"}) << "read anew";

    // By prefix: normalised first (outer spaces, '\' and the trailing '/'), materials included.
    gui.loadImage("ui/sys_1.png");
    // Still registered, as the release above keeps materials, so this is a lookup; the image
    // before it was dropped and is loaded again.
    gui.loadMaterial("ui/sys.gmt");
    // Comes down to "ui/sys", which is compared as plain text and not as a folder. That is why
    // "ui/sys_1.png" and "ui/sys.gmt" both match.
    gui.releaseResourcesByPrefix("  ui\\sys/ ");
    EXPECT_EQ(gui.findResource("ui/sys_1.png"), nullptr);
    EXPECT_EQ(gui.findResource("ui/sys.gmt"), nullptr);
    EXPECT_NE(gui.findResource("a.png"), nullptr);
}

TEST(GuiManagerTest, AChangedFileReloadsItsResourceThroughTheTypeFolders)
{
    LoaderFixture f;
    cGuiManager& gui = f.driver.gui();
    // Changed files are reported with their folder but resources are registered without it. With
    // this folder taken off, "engine/gui-gles20/default.gmt" leads back to "default.gmt".
    gui.setResourceFolder(eGuiResourceType::Material, "engine/gui-gles20/");
    cGuiMaterial* material = gui.loadMaterial("default.gmt");
    ASSERT_TRUE(material && material->isLoaded());
    f.loader->loads.clear();
    gui.onFileChanged("engine/gui-gles20/default.gmt");
    EXPECT_EQ(f.loader->loads, std::vector<std::string>{"default.gmt"});
    gui.onFileChanged("engine/gui-gles20/other.gmt");
    // Only the folder: once it is taken off no name is left, and nothing may be reloaded.
    gui.onFileChanged("engine/gui-gles20/");
    EXPECT_EQ(f.loader->loads.size(), 1u) << "unknown files change nothing";
    EXPECT_TRUE(gui.loadResourceData(material));
    EXPECT_FALSE(gui.loadResourceData(nullptr));
}

TEST(GuiManagerTest, RendererBringsTheWhiteImageAndStatsCountTextureMemory)
{
    LoaderFixture f;
    cGuiManager& gui = f.driver.gui();
    EXPECT_NE(gui.getParticleDevice(), nullptr);
    cImage* white = gui.getWhiteImage();
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(gui.findResource("__white4x4__"), white);
    EXPECT_EQ(white->getWidth(), 4);
    EXPECT_EQ(white->getHeight(), 4);
    EXPECT_EQ(white->getMaxU(), 1.0f);
    EXPECT_EQ(white->getMaxV(), 1.0f);
    ASSERT_NE(white->getPixels(), nullptr) << "kept";
    // 4 x 4 pixels of four bytes are 64 bytes, all 0xff, so the image is opaque white.
    EXPECT_EQ(std::vector<uint8_t>(white->getPixels(), white->getPixels() + 64), std::vector<uint8_t>(64, 0xff));

    // 4 x 4 x 4 bytes of the white image plus 1024 x 1024 x 4: 4 MB and a little.
    f.loader->images["big.png"] = {1024, 1024};
    gui.loadImage("big.png");
    // The white image adds 64 / 1048576, about 0.00006. That is 128 float steps at 4.0, far beyond
    // the few that EXPECT_FLOAT_EQ lets pass, so leaving it out would be noticed.
    EXPECT_FLOAT_EQ(gui.getStat(0), 4.0f + 64.0f / (1024 * 1024));
    EXPECT_EQ(gui.getStat(7), 0.0f);

    // A new renderer makes its own white image, without a clash with the old one's name.
    LogCapture log;
    // The old white image has to leave the register before the new one takes its name, or the
    // manager would log that the resource already exists.
    gui.setRenderer(new testing_support::GuiRecordingRenderer());
    EXPECT_TRUE(log.empty());
    ASSERT_NE(gui.getWhiteImage(), nullptr);
    EXPECT_EQ(gui.findResource("__white4x4__"), gui.getWhiteImage());
    gui.setRenderer(nullptr);
    EXPECT_EQ(gui.getWhiteImage(), nullptr);
    EXPECT_EQ(gui.createResource(eGuiResourceType::Image, "x.png"), nullptr) << "images need a renderer";
}

TEST(GuiManagerTest, RenderWithoutARootOnlyBeginsAndEndsTheFrame)
{
    GuiDriver driver({1136.5f, 640.0f});
    driver.gui().setRootWidget(nullptr);
    driver.render();
    const auto* r = driver.renderer();
    EXPECT_EQ(r->frames(), 1);
    EXPECT_TRUE(r->draws().empty());
    // The viewport is in whole pixels and cuts 1136.5 down to 1136, while the GUI size keeps its
    // fraction.
    EXPECT_EQ(std::vector<int>(r->viewport(), r->viewport() + 4), (std::vector<int>{0, 0, 1136, 640}));
    EXPECT_EQ(r->guiSize(), sGuiVec2(1136.5f, 640.0f));
}

TEST(GuiManagerTest, LoadingOffTheMainThreadIsRefused)
{
    GuiDriver driver;
    driver.gui().loadImage("first.png", false); // the first caller is the main thread
    LogCapture log;
    // Starts as a value that is not null, so the null found afterwards must have come from the
    // worker's call. It is never dereferenced.
    cGuiResource* fromWorker = reinterpret_cast<cGuiResource*>(1);
    // Joined at once, so the result is written before it is read and the references in the lambda
    // stay valid.
    std::thread([&] { fromWorker = driver.gui().loadResource(eGuiResourceType::Image, "w.png", true); }).join();
    EXPECT_EQ(fromWorker, nullptr);
    EXPECT_EQ(log.count("cGuiManager::loadResource can be called only on main thread"), 1u);
    EXPECT_EQ(driver.gui().findResource("w.png"), nullptr);
}

TEST(GuiManagerTest, TheRootIsReplacedSafelyAndTheTreeGoesWithTheManager)
{
    // Weak and declared outside the block, so they can be asked about the widgets after the driver
    // has gone.
    cWeakPtr<cWidget> child;
    cWeakPtr<cWidget> oldRoot;
    {
        GuiDriver driver;
        cGuiManager& gui = driver.gui();
        cWidget* root = gui.getRootWidget();
        oldRoot = root;
        gui.setRootWidget(root); // the same root again: retained before it is released
        // A frame gives a deferred deletion the chance to happen, so a root released by mistake
        // would be gone by the check below.
        driver.frame(0.0f);
        EXPECT_TRUE(oldRoot.isValid());
        child = new cWidget();
        root->addChild(child.get(), 0);
        // Far from finished when the driver goes; a running action must not keep its widget alive.
        child->runAction(new cGuiDelay(10.0f));
    }
    EXPECT_FALSE(child.isValid());
    EXPECT_FALSE(oldRoot.isValid());
    EXPECT_EQ(cWidget::getPendingCount(), 0u) << "deleted with the manager, not left for later";
}

} // namespace
