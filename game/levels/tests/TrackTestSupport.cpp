/*
 * Sets up and tears down the engine pieces a track test draws with, then loads a level, aims a
 * camera at it and reads the picture back. loadLevel needs open to have succeeded, placeCamera
 * needs a loaded level, and shoot and screen need the camera placeCamera made. They share the
 * fixture's owning pointers, which close releases from the camera down to the file manager.
 */
#include "game/levels/tests/TrackTestSupport.h"

#include "game/levels/tests/LevelTestSupport.h"

#include <cmath>

namespace track_test
{

void TrackTest::open(const std::string& dataFolder)
{
    // SetUp has already opened the default folder when a test passes its own, so the old objects
    // go in close's order first.
    close();
    const testing_support::GlContext& context = testing_support::GlContext::get();
    // ASSERT_TRUE leaves open at once, so without a context the members stay null.
    ASSERT_TRUE(context.ok()) << context.error();
    Tesk::cTaskManager::registerMainThread();
    level_test::registerClasses();
    mFiles = std::make_unique<Tesk::cFileManager>(dataFolder, 0u, mUser / "user");
    mRoot = std::make_unique<Tesk::cRenderRoot>();
    mRoot->addEngineResourceFolders();
    mDesc = std::make_unique<cVoxelDesc>();
    mLibrary = std::make_unique<cLevelLibrary>("levels/project.json");
    cThemeTable::get().load();
    render_test::drainRendererMessages();
}

void TrackTest::close()
{
    mCamera.reset();
    mPipeline.reset();
    mLevel.reset();
    mWorld.reset();
    mLibrary.reset();
    mDesc.reset();
    if (mRoot)
        mRoot->setShaderPreambles("", "", "");
    mRoot.reset();
    mFiles.reset();
    h3dPurgeUnusedResources(0);
    render_test::drainRendererMessages();
}

void TrackTest::TearDown()
{
    close();
    cThemeTable::get().load();
}

bool TrackTest::loadLevel(const char* file)
{
    // The world deletes the nodes left in it: the camera goes first.
    mCamera.reset();
    // The level was built on the world's pointer, so it goes before that world is replaced.
    mLevel.reset();
    mWorld = std::make_unique<Tesk::cGameWorld>(false, false, true);
    mLevel = std::make_unique<cLevel>(mWorld.get());
    return mLevel->load(file);
}

cLevelComponent_Heightmap* TrackTest::ground() const
{
    return mLevel ? static_cast<cLevelComponent_Heightmap*>(mLevel->findComponent(cLevelComponent_Heightmap::sClass))
                  : nullptr;
}

void TrackTest::placeCamera(const sGraphicsLevel& level, float z, float speed)
{
    mRoot->setShaderPreambles(level.shaderDefines, level.shaderDefines, "");
    // The camera was made from the old pipeline's handle, so it goes before the pipeline is
    // replaced.
    mCamera.reset();
    mPipeline = std::make_unique<Tesk::cRenderResourcePipeline>(level.pipelineName, 0);
    mPipeline->loadFromFile();
    mCamera = std::make_unique<Tesk::cRenderNodeCamera>(mWorld->getRenderWorld(), mPipeline->getHandle(),
                                                        Tesk::cRenderNodeCamera::kRelativeViewport |
                                                            Tesk::cRenderNodeCamera::kAspectFromViewport |
                                                            Tesk::cRenderNodeCamera::kResizePipeline);
    mCamera->setProjection(50.0f, 1.5f, 1.0f, 1000.0f, 0, 0);
    mCamera->setViewport(0, 0, 1, 1);
    // The race camera: beside the car, further out and turned ahead the faster it goes.
    const float side = -9.0f - 0.8f * speed;
    // In degrees, capped at 20: speed 0 gives -10 and speed 15 gives 27.5, cut to 20, so the
    // camera turns to -80 or -110.
    const float yaw = std::min(2.5f * speed - 10.0f, 20.0f);
    const float y = ground()->getHeightfield()->getHeight(z) + 1.0f + 3.0f;
    mCamera->setTransform(side, y - 0.8f, z + 1.5f, 0.0f, (-90.0f - yaw) * 0.017453292f, 0.0f, 1, 1, 1);
}

render_test::sImage TrackTest::shoot(const std::string& pngName, int width, int height)
{
    return render_test::shootCamera(*mRoot, *mCamera, width, height, pngName);
}

std::array<float, 2> TrackTest::screen(const Tesk::float3& p) const
{
    float sx = 0, sy = 0;
    EXPECT_TRUE(mCamera->worldToScreen(p, sx, sy));
    return {sx, sy};
}

} // namespace track_test
