#include "engine/gui/cSprite.h"
#include "engine/gui/cViewport3D.h"
#include "engine/render/cRenderRoot.h"
#include "engine/render/cRenderSampleScene.h"
#include "engine/render/cRenderWorld.h"
#include "testing/GuiCanvas.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Tesk;
using testing_support::GuiCanvas;
using testing_support::Rgba;

namespace
{

const Rgba kBackground{30, 30, 60, 255};

// The engine's sample scene (a red cube on a green plane) rendered through a 3D viewport at z 0 of
// the GUI root, with a blue panel at z -1 (drawn first, so covered) and a white one at z 1 (drawn
// over the scene), as the worlds put their viewport under the HUD.
class ViewportGlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(canvas.ok()) << canvas.error();
        mRoot = std::make_unique<cRenderRoot>();
        mRoot->addEngineResourceFolders();
        mRoot->setScreenSize(canvas.width(), canvas.height());
        mScene = std::make_unique<cRenderSampleScene>(mWorld.get(), "forward.pipeline");
        ASSERT_TRUE(mScene->isValid());
        camera = &mScene->getCamera();
        viewport = new cViewport3D(camera);
        canvas.root()->addChild(viewport, 0);
        canvas.root()->addChild(panel(0.0f, 0.0f, 1.0f, 10.0f, 10.0f), -1);
        canvas.root()->addChild(panel(1.0f, 1.0f, 1.0f, 200.0f, 10.0f), 1);
    }
    void TearDown() override
    {
        mScene.reset();
        mWorld = nullptr;
        mRoot.reset();
    }

    // A 40 x 40 panel of one colour with its bottom-left corner at (x, y).
    cSprite* panel(float r, float g, float b, float x, float y)
    {
        auto* sprite = new cSprite(canvas.gui().getWhiteImage());
        sprite->setAnchorPoint({0.0f, 0.0f});
        sprite->setScale(10.0f);
        sprite->setPosition(x, y);
        sprite->setColor({r, g, b});
        return sprite;
    }

    // Where a point of the scene lands on the canvas, in pixels.
    void project(const float3& point, int& x, int& y)
    {
        float sx = 0, sy = 0;
        EXPECT_TRUE(mScene->getCamera().worldToScreen(point, sx, sy));
        x = int(sx * float(canvas.width()));
        y = int(sy * float(canvas.height()));
    }

    GuiCanvas canvas{256, 160, PEXARO_SOURCE_DATA};
    cViewport3D* viewport = nullptr;
    cRenderNodeCamera* camera = nullptr;

private:
    std::unique_ptr<cRenderRoot> mRoot;
    cSmartPtr<cRenderWorld> mWorld = cSmartPtr<cRenderWorld>(new cRenderWorld());
    std::unique_ptr<cRenderSampleScene> mScene;
};

bool reddish(const Rgba& c)
{
    return c.r > 80 && c.r > 2 * c.g && c.r > 2 * c.b;
}
bool greenish(const Rgba& c)
{
    return c.g > 80 && c.g > 2 * c.r && c.g > 2 * c.b;
}

} // namespace

TEST_F(ViewportGlTest, TheSceneShowsBetweenTheWidgetsUnderAndOverIt)
{
    canvas.render(kBackground);
    canvas.screenshot();
    int cubeX = 0, cubeY = 0, groundX = 0, groundY = 0;
    project({0.0f, 2.0f, 0.0f}, cubeX, cubeY); // the middle of the cube's lit top
    project(cRenderSampleScene::litGroundPoint(), groundX, groundY);
    EXPECT_TRUE(reddish(canvas.pixel(cubeX, cubeY)));
    EXPECT_TRUE(greenish(canvas.pixel(groundX, groundY)));
    EXPECT_TRUE(greenish(canvas.pixel(30, 30))) << "the panel under the viewport is covered";
    EXPECT_TRUE(canvas.pixelIs(220, 30, {255, 255, 255, 255})) << "the panel over it is drawn";
}

// Hidden, the viewport renders nothing, and the widgets after it still draw; without a camera it
// draws nothing and leaves the GL state alone; with debug flag bit 1 it clears instead.
TEST_F(ViewportGlTest, HiddenCameralessAndDebugViewportsRenderNoScene)
{
    viewport->setVisible(false);
    canvas.render(kBackground);
    EXPECT_TRUE(canvas.pixelIs(128, 80, kBackground));
    EXPECT_TRUE(canvas.pixelIs(30, 30, {0, 0, 255, 255}));
    EXPECT_TRUE(canvas.pixelIs(220, 30, {255, 255, 255, 255}));

    // Around a camera-less viewport: a widget sets a GL viewport of one pixel, the next reads it.
    struct GlViewport : cWidget
    {
        GLint* seen = nullptr;
        void draw(cGuiRenderer*) override
        {
            if (seen)
                glGetIntegerv(GL_VIEWPORT, seen);
            else
                glViewport(0, 0, 1, 1);
        }
    };
    GLint seen[4] = {};
    auto* reader = new GlViewport();
    reader->seen = seen;
    viewport->removeFromParent();
    auto* setter = new GlViewport();
    canvas.root()->addChild(setter, 0);
    canvas.root()->addChild(new cViewport3D(nullptr), 0);
    canvas.root()->addChild(reader, 0);
    canvas.render(kBackground);
    EXPECT_EQ(std::vector<GLint>(seen, seen + 4), (std::vector<GLint>{0, 0, 1, 1}));

    setter->removeFromParent();
    reader->removeFromParent();
    canvas.root()->addChild(new cViewport3D(camera), -2);
    canvas.renderer().setDebugFlags(2);
    canvas.render(kBackground);
    canvas.renderer().setDebugFlags(0);
    EXPECT_TRUE(canvas.pixelIs(128, 80, {0, 0, 0, 0})) << "cleared in place of the scene";
    EXPECT_TRUE(canvas.pixelIs(220, 30, {255, 255, 255, 255}));
}
