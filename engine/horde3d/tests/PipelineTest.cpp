/*
 * Loads pipeline XML and checks the messages it produces along with the stages, commands and
 * render targets it leaves in the resource. Each test loads through loadPipeline, takes the
 * messages where they matter, and then looks at the PipelineResource behind the handle, partly
 * through the h3d calls and partly through its own structures. The cases run from rejected texts
 * through a pipeline with many command kinds to target sizes under resizing, and end with the
 * forward pipeline read from the engine's data directory.
 */
#include "engine/horde3d/device/GpuDevice.h"
#include "engine/horde3d/resources/PipelineResource.h"
#include "engine/horde3d/resources/ResourceRegistry.h"
#include "engine/horde3d/tests/EngineFixture.h"
#include "testing/FileText.h"

using namespace Horde3D;
using namespace horde3d_test;

namespace
{

class PipelineTest : public EngineTest
{
protected:
    // The handle must belong to a pipeline, since the cast is unchecked and the pointer is
    // dereferenced at once.
    PipelineResource& pipeline(H3DRes res)
    {
        return *static_cast<PipelineResource*>(Modules::resources().resolveResHandle(res));
    }
};

} // namespace

TEST_F(PipelineTest, LoadErrorsLeaveAnEmptyPipeline)
{
    // The what field is both the failure label and the resource name, so it also appears in the
    // expected message.
    struct Case
    {
        const char* what;
        const char* xml;
        const char* error;
    };
    // Errors inside a command queue carry the stage id in their text, while errors in the root or
    // the setup do not. The root element name is case-sensitive, as the lower-case entry shows.
    const Case cases[] = {
        {"not xml", "<Pipeline", "XML parsing error"},
        {"lower-case root", "<pipeline/>", "Not a pipeline resource file"},
        {"format missing", "<Pipeline><Setup><RenderTarget id='a'/></Setup></Pipeline>", "Unknown RenderTarget format"},
        {"unknown command", "<Pipeline><CommandQueue><Stage id='Main'><Foo/></Stage></CommandQueue></Pipeline>",
         "Error in stage 'Main': Invalid Command: Foo"},
        {"undefined target",
         "<Pipeline><CommandQueue><Stage id='S'><SwitchTarget target='gbuf'/></Stage></CommandQueue></Pipeline>",
         "Error in stage 'S': Reference to undefined render target in SwitchTarget"},
        {"bind needs a target",
         "<Pipeline><CommandQueue><Stage id='S'><BindBuffer sampler='x'/></Stage></CommandQueue></Pipeline>",
         "Error in stage 'S': Reference to undefined render target in BindBuffer"},
        {"loop target",
         "<Pipeline><CommandQueue><Stage id='S'><DoForwardLightLoop2 target='t'/></Stage></CommandQueue></Pipeline>",
         "Error in stage 'S': Reference to undefined render target in DoForwardLightLoop2"},
    };
    for (const Case& c : cases)
    {
        H3DRes res = loadPipeline(c.xml, c.what);
        // Messages are taken once per case, so that a match belongs to the load just done and not
        // to an earlier one.
        std::vector<Message> messages = popMessages();
        std::string expected = std::string("Pipeline resource '") + c.what + "': " + c.error;
        EXPECT_TRUE(hasMessage(messages, expected, 1)) << c.what;
        // A failed load still counts as loaded; the lack of stages and render targets is what
        // shows the failure.
        EXPECT_TRUE(h3dIsResLoaded(res)) << c.what;
        EXPECT_EQ(h3dGetResElemCount(res, 900), 0) << c.what;
        EXPECT_TRUE(pipeline(res).getRenderTargets().empty()) << c.what;
    }
}

TEST_F(PipelineTest, StagesCommandsAndParameters)
{
    // The attributes vary in letter case and some are left out, so that the checks below also
    // cover case handling and defaults. The nested DrawMainLight elements belong to the loop
    // command around them.
    H3DRes res = loadPipeline(R"(<Pipeline>
  <Setup>
    <RenderTarget id="HDR" depthBuf="TRUE" numColBufs="1" format="rgba8" maxSamples="4" width="64" height="32"/>
  </Setup>
  <CommandQueue>
    <Stage id="Geometry" link="pipelines/globalSettings.material.xml">
      <SwitchTarget target="HDR"/>
      <ClearTarget depthBuf="true" colBuf0="1" col_R="0.5" col_A="1"/>
      <DrawGeometry context="AMBIENT" class="~Translucent" order="back_to_front_pivot"/>
      <DoForwardLightLoop class="~Translucent" order="BACK_TO_FRONT_PIVOT"/>
      <DoForwardLightLoop2 target="HDR" clearDepth="true" clearColor="0.1 0.2">
        <DrawMainLight><DrawRenderable context="LIGHTING" class="a" order="FRONT_TO_BACK"/></DrawMainLight>
        <DrawMainLight><DrawRenderable context="LIGHTING2" class="b"/></DrawMainLight>
      </DoForwardLightLoop2>
    </Stage>
    <Stage id="Overlays" enabled="0">
      <SwitchTarget target=""/>
      <BindBuffer sampler="buf0" sourceRT="HDR" bufIndex="32"/>
      <DrawQuad material="" context="FINALPASS"/>
      <SetUniform material="m.material.xml" uniform="hdrParams" a="1" b="2" c="3" d="4"/>
      <DrawOverlays context="OVERLAY"/>
    </Stage>
  </CommandQueue>
</Pipeline>)");
    // Level 1 is what the error test expects for load errors, so a higher level here means the
    // text was accepted.
    for (const Message& m : popMessages())
        EXPECT_GT(m.level, 1) << m.text;
    ASSERT_EQ(h3dGetResElemCount(res, 900), 2);
    EXPECT_STREQ(h3dGetResParamStr(res, 900, 1, 901), "Overlays");
    // The first stage has no enabled attribute and is on by default; the second is switched off by
    // "0".
    EXPECT_EQ(h3dGetResParamI(res, 900, 0, 902), 1);
    EXPECT_EQ(h3dGetResParamI(res, 900, 1, 902), 0);
    // Writing 5 and reading back 1 shows that the setting is kept as a plain on/off flag.
    h3dSetResParamI(res, 900, 1, 902, 5);
    EXPECT_EQ(h3dGetResParamI(res, 900, 1, 902), 1);

    PipelineResource& pipe = pipeline(res);
    ASSERT_EQ(pipe.getRenderTargets().size(), 1u);
    // This has to be a reference, because a command parameter is compared with its address below
    // and a copy would have another one.
    RenderTarget& rt = pipe.getRenderTargets()[0];
    EXPECT_TRUE(rt.depthBuf);
    EXPECT_EQ(rt.format, 1);
    EXPECT_EQ(rt.samples, 0); // the sample-count option is 0
    EXPECT_NE(rt.rendBuf, 0u);

    PipelineStage& geo = pipe.getStages()[0];
    ASSERT_NE(geo.matLink.get(), nullptr);
    EXPECT_EQ(geo.matLink->getType(), H3DResTypes::Material);
    EXPECT_EQ(h3dFindResourceByName(H3DResTypes::Material, "pipelines/globalSettings.material.xml"),
              geo.matLink->getHandle());
    // The loop with its two nested draws counts as one command; the draws end up in its parameter
    // list.
    ASSERT_EQ(geo.commands.size(), 5u);
    EXPECT_EQ(geo.commands[0].params[0].getRenderTarget(), &rt);
    EXPECT_TRUE(geo.commands[1].params[0].getBool());
    EXPECT_TRUE(geo.commands[1].params[1].getBool());
    // colBuf1 is absent from the text, so its flag is off. The flags come before the colour, whose
    // red part sits at index 5.
    EXPECT_FALSE(geo.commands[1].params[2].getBool());
    EXPECT_FLOAT_EQ(geo.commands[1].params[5].getFloat(), 0.5f);
    EXPECT_STREQ(geo.commands[2].params[1].getText(), "~Translucent");
    EXPECT_EQ(geo.commands[2].params[2].getInt(), 4);
    // DrawGeometry got 4 for the same order word in lower case, but this command holds 5, the
    // value a DrawRenderable without an order also gets below.
    EXPECT_EQ(geo.commands[3].params[3].getInt(), 5);

    std::vector<PipelineCommandParam>& loop = geo.commands[4].params;
    // Eight leading parameters are followed by context, class and order for each nested draw: 8 +
    // 2 * 3 = 14.
    ASSERT_EQ(loop.size(), 14u);
    EXPECT_TRUE(loop[2].getBool());
    EXPECT_TRUE(loop[3].getBool());
    EXPECT_FLOAT_EQ(loop[5].getFloat(), 0.2f);
    // clearColor lists only 0.1 and 0.2, so the components after them are filled with 0.
    EXPECT_FLOAT_EQ(loop[6].getFloat(), 0.0f);
    // One parameter carries two values: the number of nested draws as its integer and the first
    // draw's context as its text.
    EXPECT_EQ(loop[8].getInt(), 2);
    EXPECT_STREQ(loop[8].getText(), "LIGHTING");
    EXPECT_EQ(loop[10].getInt(), 1);
    EXPECT_STREQ(loop[11].getText(), "LIGHTING2");
    EXPECT_STREQ(loop[12].getText(), "b");
    EXPECT_EQ(loop[13].getInt(), 5);

    PipelineStage& overlays = pipe.getStages()[1];
    // A null target is accepted here without an error, unlike the undeclared name "gbuf" in the
    // error test.
    EXPECT_EQ(overlays.commands[0].params[0].getRenderTarget(), nullptr);
    EXPECT_EQ(overlays.commands[1].params[2].getInt(), 32);
    Resource* quadMat = overlays.commands[2].params[0].getResource();
    ASSERT_NE(quadMat, nullptr);
    EXPECT_EQ(quadMat->getType(), H3DResTypes::Material);
    // Material and uniform name take the first two places, so a to d are at 2 to 5 and index 5 is
    // d.
    EXPECT_FLOAT_EQ(overlays.commands[3].params[5].getFloat(), 4.0f);
    EXPECT_EQ(overlays.matLink.get(), nullptr);
}

TEST_F(PipelineTest, RenderTargetsFollowTheBaseSize)
{
    H3DRes res = loadPipeline(R"(<Pipeline><Setup>
        <RenderTarget id="half" numColBufs="1" format="RGBA8" scale="0.5"/>
        <RenderTarget id="fixed" numColBufs="1" format="RGBA8" width="50" height="30" depthBuf="true"/>
      </Setup></Pipeline>)");
    PipelineResource& pipe = pipeline(res);
    ASSERT_EQ(pipe.getRenderTargets().size(), 2u);
    // The buffer is looked up on each call instead of being kept, so the result stays right if a
    // resize replaces it.
    auto size = [&](int i) {
        int w = 0, h = 0;
        Modules::device().getRenderBufferSize(pipe.getRenderTargets()[size_t(i)].rendBuf, &w, &h);
        return std::make_pair(w, h);
    };
    // Half scale giving 160 x 120 means the base size is 320 x 240 before the first resize. The
    // fixed target must keep 50 x 30 throughout.
    EXPECT_EQ(size(0), std::make_pair(160, 120));
    EXPECT_EQ(size(1), std::make_pair(50, 30));
    h3dResizePipelineBuffers(res, 1024, 768);
    EXPECT_EQ(size(0), std::make_pair(512, 384));
    EXPECT_EQ(size(1), std::make_pair(50, 30));
    h3dResizePipelineBuffers(res, 101, 61); // 50.5 and 30.5 go to the even neighbours
    // Rounding halves upwards would give 51 x 31 here.
    EXPECT_EQ(size(0), std::make_pair(50, 30));

    h3dUnloadResource(res);
    // The reference is still used after the unload: unloading empties the resource but leaves the
    // object in place.
    EXPECT_TRUE(pipe.getRenderTargets().empty());
}

TEST_F(PipelineTest, ForwardPipelineOfTheEngineDataLoads)
{
    std::string path = std::string(PEXARO_DATA_DIR) + "/engine/horde3d/pipelines/forward.pipeline";
    std::string text = testing_support::readFileText(path);
    // Empty text stops the test here and prints the path, so a file problem is not mistaken for a
    // pipeline error.
    ASSERT_FALSE(text.empty()) << path;

    H3DRes res = loadPipeline(text, "pipelines/forward.pipeline");
    for (const Message& m : popMessages())
        EXPECT_GT(m.level, 1) << m.text;
    ASSERT_EQ(h3dGetResElemCount(res, 900), 3);
    EXPECT_STREQ(h3dGetResParamStr(res, 900, 0, 901), "Geometry");
    PipelineStage& geometry = pipeline(res).getStages()[0];
    ASSERT_NE(geometry.matLink.get(), nullptr);
    EXPECT_EQ(geometry.matLink->getName(), "renderWorldGlobal.material");
    // Clear, the opaque scene, the sky over what the scene left uncovered, the glass over both, then
    // the lights.
    ASSERT_EQ(geometry.commands.size(), 5u);
    // The positions are checked because commands are kept in file order, and that order decides
    // what is drawn over what. Of the three draws, only the glass is also identified by its
    // context.
    for (size_t i : {1u, 2u, 3u})
        EXPECT_EQ(geometry.commands[i].command, int(PipelineCommandCode::DrawGeometry));
    EXPECT_STREQ(geometry.commands[3].params[0].getText(), "GLASS");
    EXPECT_EQ(geometry.commands[4].command, int(PipelineCommandCode::DoForwardLightLoop));
}
