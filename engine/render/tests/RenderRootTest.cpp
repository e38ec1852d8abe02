/*
 * Checks how the render root finds, loads, reloads and releases resources, and how it reports
 * renderer messages, screen size changes and calls from other threads. The loading fixture swaps
 * in recording resource types, so a test can write a file, load it through the root and compare
 * the content that arrived. Declaring a resource takes one reference and wrapping it takes
 * another; tests mostly drop the first with h3dRemoveResource, so that the wrapper alone keeps the
 * resource in use.
 */
#include "engine/render/cRenderResource.h"
#include "engine/render/cRenderRoot.h"
#include "engine/render/tests/RenderTestSupport.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Tesk;
using render_test::recorded;
using render_test::RenderRootTest;

namespace
{

const char kTextures[] = "engine/textures/";

class RenderRootLoading : public RenderRootTest
{
protected:
    void SetUp() override
    {
        RenderRootTest::SetUp();
        // Registered once the root has started the renderer, and before a test declares its first
        // resource. TearDown undoes it before the root goes down.
        mRecording = std::make_unique<render_test::RecordingTypes>(std::initializer_list<int>{
            H3DResTypes::Model, H3DResTypes::Material, H3DResTypes::Texture, H3DResTypes::Pipeline});
    }
    void TearDown() override
    {
        mRecording.reset();
        RenderRootTest::TearDown();
    }

    // Declares, loads through the render root and returns what the resource received.
    std::string load(int type, const char* name)
    {
        // Clears unreferenced resources, so that a name loaded earlier in the test is declared
        // afresh and not found with its old content.
        h3dPurgeUnusedResources(0);
        cRenderResource res(h3dDeclareResource(type, name, 0));
        // The wrapper already holds its own reference here. Dropping the declaration's before
        // wrapping would leave the resource with none in between.
        h3dRemoveResource(res.getHandle());
        mRoot->loadResource(res);
        render_test::RecordingResource* r = recorded(res.getHandle());
        // The content is copied while the wrapper still holds the resource. The placeholder text
        // makes a failed declaration show up as a mismatch.
        return r ? r->content : std::string("<no resource>");
    }

    std::unique_ptr<render_test::RecordingTypes> mRecording;
};

TEST_F(RenderRootLoading, ModelPathMacrosNameTheFoundFilesFolder)
{
    writeFile("models/car/car.h3d", "geo=$path_and_name$.geo tex=$path$/tex.png again=$path$");
    // Model text arrives with a closing NUL that counts as content, while files of the other types
    // arrive as their bare bytes.
    EXPECT_EQ(load(H3DResTypes::Model, "models/car/car.h3d"),
              std::string("geo=models/car/car.geo tex=models/car/tex.png again=models/car") + '\0');
}

TEST(RenderRootText, PathMacrosExpandLeftToRight)
{
    // $path$ becomes the folder without its last slash. $path_and_name$ becomes folder, slash and
    // file name up to the first dot, so "a/b/car.model.h3d" gives "a/b/car". The slash stays even
    // without a folder, so "car.h3d" gives "/car". A macro without its closing $ is left as it is.
    struct Case
    {
        const char* text;
        const char* found;
        const char* expected;
    } cases[] = {
        {"$path_and_name$.geo", "car.h3d", "/car.geo"},
        {"$path_and_name$", "a/b/car.model.h3d", "a/b/car"},
        {"$path$$path$|$path_and_name$", "x/y.h3d", "xx|x/y"},
        {"no macros", "x/y.h3d", "no macros"},
        {"$path", "x/y.h3d", "$path"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expandModelPathMacros(c.text, c.found), c.expected) << c.text;
}

TEST_F(RenderRootLoading, EmbeddedMaterialsBecomeResourcesAndLeaveTheModelText)
{
    const std::string paint = "<Material name=\"paint\"><Uniform name=\"c\"/></Material>";
    // Closes itself and has an end tag as well: the walk goes by the text "</Material>", and the
    // whole piece up to there becomes the content.
    const std::string glass = "<Material name=\"glass\"/></Material>";
    writeFile("models/car.h3d", "<Model name=\"car\"><Materials>" + paint + glass + "</Materials><Mesh/></Model>");

    EXPECT_EQ(load(H3DResTypes::Model, "models/car.h3d"), std::string("<Model name=\"car\"><Mesh/></Model>") + '\0');
    // The resource is named after the model's path without its extension, then "#" and the
    // material's name, so equal material names in different models don't clash.
    H3DRes paintRes = h3dFindResourceByName(H3DResTypes::Material, "models/car#paint");
    ASSERT_NE(paintRes, 0);
    ASSERT_NE(recorded(paintRes), nullptr);
    // Loaded from the element with its NUL; the declaration's reference is dropped again.
    EXPECT_EQ(recorded(paintRes)->content, paint + '\0');
    EXPECT_EQ(recorded(paintRes)->getUserRefCount(), 0u);
    H3DRes glassRes = h3dFindResourceByName(H3DResTypes::Material, "models/car#glass");
    ASSERT_NE(glassRes, 0);
    EXPECT_EQ(recorded(glassRes)->content, glass + '\0');
}

TEST_F(RenderRootLoading, EmbeddedMaterialWalkStopsAtBrokenElements)
{
    // Each case gives the text between the markers and the full names of the materials it must
    // declare, "m#" standing for the model name passed in.
    struct Case
    {
        const char* block;
        std::vector<const char*> declared;
    } cases[] = {
        // An element without its end tag ends the walk.
        {"<Material name=\"a\"></Material><Material name=\"b\">", {"m#a"}},
        // An element without a quoted value ends the walk.
        {"<Material x></Material><Material name=\"c\"></Material>", {}},
        {"", {}},
    };
    for (const Case& c : cases)
    {
        const std::string text = std::string("<Model><Materials>") + c.block + "</Materials></Model>";
        // The whole block goes even when the walk stops early, so the first case loses its
        // unfinished element "b" too.
        EXPECT_EQ(extractEmbeddedMaterials(text, "m"), "<Model></Model>") << c.block;
        int count = 0;
        // Starting from 0 gives the first material, and 0 comes back after the last one.
        for (H3DRes r = h3dNextResource(H3DResTypes::Material, 0); r != 0;
             r = h3dNextResource(H3DResTypes::Material, r))
        {
            ++count;
            // Each material found must be an expected one. Together with the count below, this
            // also catches an expected material that was not declared.
            EXPECT_NE(std::find_if(c.declared.begin(), c.declared.end(),
                                   [&](const char* n) { return std::string(n) == h3dGetResName(r); }),
                      c.declared.end())
                << h3dGetResName(r);
        }
        EXPECT_EQ(count, int(c.declared.size())) << c.block;
        // The materials hold no references, so this removes them and the next case counts only its
        // own.
        h3dPurgeUnusedResources(H3DResTypes::Material);
    }
    // Without both markers the text stays whole.
    EXPECT_EQ(extractEmbeddedMaterials("<Model><Materials></Model>", "m"), "<Model><Materials></Model>");
}

TEST_F(RenderRootLoading, FoldersAreSearchedInOrderThenWithTheBareFileName)
{
    writeFile("engine/textures/wood.png", "engine wood");
    writeFile("game/textures/wood.png", "game wood");
    writeFile("direct/wood.png", "direct wood");
    writeFile("file.xml", "pipeline text");
    mRoot->addResourceFolder(H3DResTypes::Texture, "game/textures/");
    mRoot->addResourceFolder(H3DResTypes::Texture, kTextures);
    // Adding a folder again doesn't list it twice but puts it last, which makes the engine's
    // wood.png win over the game's below.
    mRoot->addResourceFolder(H3DResTypes::Texture, "game/textures/"); // moves behind engine/textures/
    EXPECT_EQ(mRoot->getResourceFolders(H3DResTypes::Texture), (std::vector<std::string>{kTextures, "game/textures/"}));

    struct Case
    {
        int type;
        // What follows "#" or "|" tells resources apart but is not part of the file name, and
        // spaces in front and a backslash at the end are dropped. For "a/b/wood.png" no folder
        // holds the full path, so the bare "wood.png" is looked up.
        const char* name;
        const char* content;
    } cases[] = {
        {H3DResTypes::Texture, "direct/wood.png", "direct wood"}, // the name as it is comes first
        {H3DResTypes::Texture, "wood.png", "engine wood"},
        {H3DResTypes::Texture, "a/b/wood.png", "engine wood"},
        {H3DResTypes::Pipeline, "file.xml#2", "pipeline text"},
        {H3DResTypes::Pipeline, "file.xml|7", "pipeline text"}, // a copy made before its original loaded
        {H3DResTypes::Pipeline, "  file.xml\\", "pipeline text"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(load(c.type, c.name), c.content) << c.name;

    mRoot->removeResourceFolder(H3DResTypes::Texture, kTextures);
    // The same name now falls through to the next folder. load() purges first, so the earlier
    // content can't answer for it.
    EXPECT_EQ(load(H3DResTypes::Texture, "wood.png"), "game wood");
}

TEST_F(RenderRootLoading, MissingFilesAndSkippedTexturesGetDefaultContentOnce)
{
    testing_support::LogCapture log;
    cRenderResource missing(h3dDeclareResource(H3DResTypes::Material, "nowhere.material", 0));
    h3dRemoveResource(missing.getHandle());
    writeFile("skipped.png", "pixels");
    cRenderResource texture(h3dDeclareResource(H3DResTypes::Texture, "skipped.png", 0));
    h3dRemoveResource(texture.getHandle());
    // The option belongs to the renderer, not to this texture, so it is set back right after the
    // one update that needs it.
    h3dSetOption(H3DOptions::LoadTextures, 0);
    mRoot->update();
    h3dSetOption(H3DOptions::LoadTextures, 1);

    EXPECT_EQ(log.count("Missing File:nowhere.material"), 1u);
    // The file exists, yet its bytes never reached the texture.
    EXPECT_EQ(recorded(texture.getHandle())->loads, 0);
    // Neither is offered again.
    EXPECT_EQ(h3dNextUnloadedResource(0), 0);
    // A material still in the queue would log its missing file a second time here.
    mRoot->update();
    EXPECT_EQ(log.count("Missing File:nowhere.material"), 1u);
}

TEST_F(RenderRootLoading, UpdateLoadsTheQueueAndReleasesUnreferencedResources)
{
    writeFile("a.material", "A");
    writeFile("b.material", "B");
    H3DRes kept = 0;
    {
        cRenderResource a(h3dDeclareResource(H3DResTypes::Material, "a.material", 0));
        h3dRemoveResource(a.getHandle());
        cRenderResource b(h3dDeclareResource(H3DResTypes::Material, "b.material", 0));
        h3dRemoveResource(b.getHandle());
        // Keeps the declaration's reference until the end, unlike the two materials.
        kept = h3dDeclareResource(H3DResTypes::Pipeline, "file.pipeline", 0);
        // Loads both materials, and must not release them while a and b still refer to them.
        mRoot->update();
        EXPECT_TRUE(a.isLoaded());
        EXPECT_TRUE(b.isLoaded());
        EXPECT_EQ(recorded(a.getHandle())->content, "A");
    }
    // Both wrappers are gone, so a single update is enough to remove the materials.
    mRoot->update();
    EXPECT_EQ(h3dFindResourceByName(H3DResTypes::Material, "a.material"), 0);
    EXPECT_EQ(h3dFindResourceByName(H3DResTypes::Material, "b.material"), 0);
    // Takes the pipeline's last reference, the state in which the materials were removed.
    h3dRemoveResource(kept);
    mRoot->update();
    // Pipelines are never released by the render root.
    EXPECT_NE(h3dFindResourceByName(H3DResTypes::Pipeline, "file.pipeline"), 0);
}

TEST_F(RenderRootLoading, ChangedFilesReloadAtOnce)
{
    mRoot->addResourceFolder(H3DResTypes::Texture, kTextures);
    writeFile("engine/textures/wood.png", "old");
    cRenderResource wood(h3dDeclareResource(H3DResTypes::Texture, "wood.png", 0));
    h3dRemoveResource(wood.getHandle());
    // Loads at once, without waiting for an update.
    wood.loadFromFile();
    EXPECT_EQ(recorded(wood.getHandle())->content, "old");

    writeFile("engine/textures/wood.png", "new");
    // Takes the path of the file, not the name of the resource: the root has to match it to
    // "wood.png" through the texture folder. No update is needed before the new content is there.
    mRoot->onFileChanged("engine/textures/wood.png");
    EXPECT_TRUE(wood.isLoaded());
    EXPECT_EQ(recorded(wood.getHandle())->content, "new");

    // A file no resource is made from changes nothing.
    mRoot->onFileChanged("engine/textures/other.png");
    // A path that ends in a slash has no file name and must match nothing.
    mRoot->onFileChanged("engine/textures/");
    // One load for "old" and one for "new".
    EXPECT_EQ(recorded(wood.getHandle())->loads, 2);
}

TEST_F(RenderRootLoading, ResourceHandlesCountTheirReferences)
{
    H3DRes res = h3dDeclareResource(H3DResTypes::Material, "counted", 0);
    {
        cRenderResource a(res);
        cRenderResource b(a);
        // One reference from the declaration and one from each wrapper; copying a wrapper adds its
        // own.
        EXPECT_EQ(recorded(res)->getUserRefCount(), 3u);
        EXPECT_EQ(a.getName(), "counted");

        // Unlike a declaration, a clone comes without a reference. The wrapper below holds the
        // only one, so nothing has to be dropped by hand.
        const H3DRes copy = a.clone("copy");
        ASSERT_NE(copy, 0);
        cRenderResource kept(copy);
        EXPECT_EQ(recorded(copy)->getUserRefCount(), 1u);
    }
    // The wrappers gave theirs back, and the declaration's is left for the test to drop.
    EXPECT_EQ(recorded(res)->getUserRefCount(), 1u);
    h3dRemoveResource(res);

    // A wrapper without a resource answers with neutral values, and its load calls do nothing.
    cRenderResource none;
    EXPECT_EQ(none.getName(), "");
    EXPECT_FALSE(none.isLoaded());
    none.loadDefault();
    none.loadFromFile();
}

TEST_F(RenderRootTest, StartsTheRendererAndForwardsOnlyItsErrors)
{
    // These options are set when the root starts the renderer; the test itself changes none of
    // them.
    EXPECT_EQ(h3dGetOption(H3DOptions::TrilinearFiltering), 1.0f);
    EXPECT_EQ(h3dGetOption(H3DOptions::MaxAnisotropy), 8.0f);
    EXPECT_EQ(h3dGetOption(H3DOptions::SampleCount), 0.0f);
    EXPECT_EQ(mRoot->getScreenWidth(), 320);
    EXPECT_EQ(mRoot->getScreenHeight(), 240);

    render_test::RecordingTypes recording({H3DResTypes::Pipeline});
    testing_support::LogCapture log;
    h3dGetResName(12345); // an error
    const H3DRes empty = h3dDeclareResource(H3DResTypes::Pipeline, "empty", 0);
    h3dLoadResource(empty, nullptr, 0); // a warning: dropped
    h3dRemoveResource(empty);
    // Moves the renderer's queued messages to the log. Only the error may get through, and it
    // arrives as a warning with "Horde3D " in front.
    mRoot->flushEngineMessages();
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, kLogWarning);
    EXPECT_EQ(log.lines()[0].text.rfind("Horde3D ", 0), 0u) << log.lines()[0].text;
    // The queue must be empty afterwards, so the dropped warning was taken out as well and won't
    // turn up in a later flush.
    EXPECT_EQ(h3dPopMessage(nullptr, nullptr), std::string());
}

TEST_F(RenderRootTest, ScreenSizeChangesReachListeners)
{
    // Derives from cWeakPtrBase because the event is given the object itself along with the
    // delegate.
    struct Listener : cWeakPtrBase
    {
        void onResize() { ++calls; }
        int calls = 0;
    } listener;
    mRoot->getResizeEvent().addListener(fastdelegate::MakeDelegate(&listener, &Listener::onResize), &listener);
    mRoot->setScreenSize(1024, 768);
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(mRoot->getScreenWidth(), 1024);
    EXPECT_EQ(mRoot->getScreenHeight(), 768);
    // The listener lives on this function's stack and the root lives on until TearDown, so it has
    // to be taken off the event here.
    mRoot->getResizeEvent().removeListener(fastdelegate::MakeDelegate(&listener, &Listener::onResize));
}

TEST_F(RenderRootTest, OtherThreadsAreReportedAndServed)
{
    testing_support::LogCapture log;
    // Handle 0 keeps real resources out of the other thread. The calls are reported but still
    // return, and the join makes sure that all messages are in before they are counted.
    std::thread([] {
        cRenderResource none(0);
        cRenderResource copy(none);
        copy.loadFromFile();
        copy.loadDefault();
    }).join();
    for (const char* text : {"cRenderResource(H3DRes) can be called only on main thread",
                             "cRenderResource(cRenderResource&) can be called only on main thread",
                             "cRenderResource::loadFromFile() can be called only on main thread",
                             "cRenderResource::loadDefault() can be called only on main thread"})
        EXPECT_EQ(log.count(text), 1u) << text;
}

} // namespace
