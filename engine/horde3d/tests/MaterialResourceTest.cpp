/*
 * Checks how materials are built from XML text and from JSON values, and how they are read and
 * changed through both the class and the h3d C functions. The fixture's helpers declare a resource
 * by name, fill it and return the object, which the tests then query. Shaders, textures and linked
 * materials that a text names are only declared, so the tests inspect references and flags without
 * needing real assets. Error cases take the engine's queued messages after the failing step and
 * compare the wording.
 */
#include "engine/horde3d/base/EngineOptions.h"
#include "engine/horde3d/resources/MaterialResource.h"
#include "engine/horde3d/resources/ShaderResource.h"
#include "engine/horde3d/resources/TextureResource.h"

#include "engine/horde3d/tests/ResourceFixture.h"

#include <cmath>

using namespace Horde3D;
using namespace horde3d_test;

namespace
{

class MaterialTest : public ResourceTest
{
protected:
    MaterialResource* loadMaterial(const std::string& name, const std::string& text)
    {
        H3DRes res = declare(MaterialResource::Type, name);
        load(res, text);
        return get<MaterialResource>(res);
    }
    // Bypasses load(): the text is parsed here and the value found under "m" goes straight to
    // loadFromJson, so each text must have a top-level member of that name.
    MaterialResource* jsonMaterial(const std::string& name, std::string text)
    {
        H3DRes res = declare(MaterialResource::Type, name);
        text += "\n";
        // No terminating zero is copied, so parse gets the length along with the pointer.
        mJson.emplace_back(text.begin(), text.end());
        mDocs.push_back(std::make_unique<JsonDocument>());
        JsonValue root = mDocs.back()->parse(mJson.back().data(), int32_t(mJson.back().size()));
        EXPECT_FALSE(root.isNull()) << text;
        get<MaterialResource>(res)->loadFromJson(jsonFindMember(root, "m"));
        return get<MaterialResource>(res);
    }
    // The sampler must exist and have a map; one without a map holds no texture to dereference.
    int textureFlags(const MaterialResource& m, size_t sampler) { return m.getSamplers()[sampler].texRes->getFlags(); }

    // Texts and documents live as long as the fixture, so a parsed value can't outlast what it
    // came from. When the outer vector grows it moves the inner ones, which keep their heap
    // blocks, so pointers already given to parse stay valid.
    std::vector<std::vector<char>> mJson;
    std::vector<std::unique_ptr<JsonDocument>> mDocs;
};

} // namespace

TEST_F(MaterialTest, XmlMaterialsDeclareWhatTheyName)
{
    MaterialResource* m = loadMaterial("car.material", R"(
<Material link="base.material">
  <ShaderFlag name="_F01_Skinning"/>
  <ShaderFlag name="_F03_Alpha"/>
  <Shader source="model.shader"/>
  <Sampler name="albedoMap" map="car.png" minLOD="2"/>
  <Sampler name="noMips" map="flat.png" mipmaps="FALSE" sRGB="1"/>
  <Sampler name="empty"/>
  <Uniform name="tint" a="0.5"/>
  <Uniform name="full" a="1" b="2" c="3" d="4"/>
</Material>)");
    ASSERT_TRUE(m->isLoaded());
    H3DRes res = m->getHandle();
    // Flag _Fnn_ stands for bit nn - 1: _F01_ gives 1 and _F03_ gives 4, together 5.
    EXPECT_EQ(m->getCombMask(), 5u);
    ASSERT_NE(m->getShader(), nullptr);
    EXPECT_EQ(m->getShader()->getName(), "model.shader");
    EXPECT_FALSE(m->getShader()->isLoaded());
    EXPECT_EQ(m->getShader()->getPreloadSet().count(5u), 1u) << "the combination waits for the shader";
    // Element 400 addresses the material itself, 401 its samplers and 402 its uniforms; the next
    // argument is the index within that element.
    EXPECT_EQ(h3dGetResParamI(res, 400, 0, MaterialResData::MatShaderI), m->getShader()->getHandle());
    EXPECT_EQ(h3dGetResParamI(res, 400, 0, MaterialResData::MatLinkI),
              h3dFindResourceByName(MaterialResource::Type, "base.material"));
    EXPECT_EQ(h3dGetResElemCount(res, MaterialResData::SamplerElem), 3);
    EXPECT_STREQ(h3dGetResParamStr(res, 401, 1, MaterialResData::SampNameStr), "noMips");
    EXPECT_EQ(m->getSamplers()[0].minLod, 2);
    // -1 marks a minLOD that was not given, which keeps it apart from an explicit 0.
    EXPECT_EQ(m->getSamplers()[1].minLod, -1);
    EXPECT_EQ(textureFlags(*m, 0), 0);
    // "FALSE" in capitals still turns mipmaps off, and "1" counts as true for sRGB.
    EXPECT_EQ(textureFlags(*m, 1), TextureFlags::NoTexMipmaps | TextureFlags::TexSRGB);
    EXPECT_EQ(h3dGetResParamI(res, 401, 2, MaterialResData::SampTexResI), 0);
    EXPECT_EQ(h3dGetResElemCount(res, MaterialResData::UniformElem), 2);
    // Components left out of a Uniform element become 0, so a="0.5" alone reads back as 0.5, 0, 0,
    // 0.
    const float tint[4] = {0.5f, 0, 0, 0};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(h3dGetResParamF(res, 402, 0, MaterialResData::UnifValueF4, c), tint[c]);
    EXPECT_EQ(h3dGetResParamF(res, 402, 1, MaterialResData::UnifValueF4, 3), 4.0f);
    // Only uniforms 0 and 1 exist; an index past the end yields NaN, which needs isnan because NaN
    // never compares equal.
    EXPECT_TRUE(std::isnan(h3dGetResParamF(res, 402, 2, MaterialResData::UnifValueF4, 0)));

    // Without a Shader element the flags select nothing.
    MaterialResource* flagsOnly = loadMaterial("flags.material", "<Material><ShaderFlag name=\"_F02_x\"/></Material>");
    EXPECT_EQ(flagsOnly->getCombMask(), 0u);
    // Textures are declared not loadable while texture loading is off.
    Modules::options().loadTextures = false;
    MaterialResource* off = loadMaterial("off.material", "<Material><Sampler name=\"s\" map=\"off.png\"/></Material>");
    // Restored right after the load, because the options are shared engine state and not part of
    // this material.
    Modules::options().loadTextures = true;
    EXPECT_EQ(textureFlags(*off, 0), 1);
}

TEST_F(MaterialTest, BadMaterialsFailWithTheirMessage)
{
    struct Case
    {
        std::string text;
        std::string message;
    };
    // The first three texts are not well-formed XML; the fourth is, but has the wrong root
    // element. The self link is spelled "Self.Material" to show that names match regardless of
    // case.
    const Case cases[] = {
        {"   ", "XML parsing error"},
        {"Material", "XML parsing error"},
        {"<Material><Shader></Material>", "XML parsing error"},
        {"<Pipeline/>", "Not a material resource file"},
        {"<Material link=\"Self.Material\"/>", "Illegal self link in material, causing infinite link loop"},
    };
    for (const Case& c : cases)
    {
        MaterialResource* m = loadMaterial("self.material", c.text);
        EXPECT_TRUE(hasMessage(popMessages(), "Material resource 'self.material': " + c.message, 1)) << c.text;
        // A material that failed to parse still counts as loaded, so isLoaded() doesn't tell
        // success from failure. The unload below resets the shared name before the next text.
        EXPECT_TRUE(m->isLoaded());
        EXPECT_EQ(m->getLink(), nullptr);
        h3dUnloadResource(m->getHandle());
    }
}

TEST_F(MaterialTest, LinkCyclesAreStopped)
{
    MaterialResource* a = loadMaterial("a.material", "<Material link=\"b.material\"/>");
    MaterialResource* b = loadMaterial("b.material", "<Material link=\"c.material\"/>");
    // The first two links point at materials not loaded yet, so no cycle can be seen until this
    // load closes a -> b -> c -> a. Only the closing link is dropped; a keeps its link to b.
    MaterialResource* c = loadMaterial("c.material", "<Material link=\"a.material\"/>");
    EXPECT_TRUE(hasMessage(popMessages(),
                           "Material resource 'c.material': Illegal link cycle in material, causing infinite link loop",
                           1));
    EXPECT_EQ(c->getLink(), nullptr);
    EXPECT_EQ(a->getLink(), b);
    // The setter refuses the same cycle, and wrong handle types.
    h3dSetResParamI(c->getHandle(), 400, 0, MaterialResData::MatLinkI, a->getHandle());
    EXPECT_EQ(c->getLink(), nullptr);
    h3dSetResParamI(c->getHandle(), 400, 0, MaterialResData::MatLinkI, declare(TextureResource::Type, "t.png"));
    auto messages = popMessages();
    EXPECT_TRUE(hasMessage(messages, "Material link cycle refused in h3dSetResParamI for H3DMatRes::MatLinkI", 1));
    EXPECT_TRUE(hasMessage(messages, "Invalid handle in h3dSetResParamI for H3DMatRes::MatLinkI", 1));
    H3DRes other = declare(MaterialResource::Type, "d.material");
    h3dSetResParamI(c->getHandle(), 400, 0, MaterialResData::MatLinkI, other);
    EXPECT_EQ(c->getLink()->getHandle(), other);
    // Handle 0 clears the link and is not treated as an invalid handle.
    h3dSetResParamI(c->getHandle(), 400, 0, MaterialResData::MatLinkI, 0);
    EXPECT_EQ(c->getLink(), nullptr);
}

TEST_F(MaterialTest, JsonMaterials)
{
    MaterialResource* m = jsonMaterial("models/a.h3d#m1", R"(m {
        Shader = "model.shader"
        ShaderFlag _F02_Flag = true
        ShaderFlag _F05_Off = false
        Sampler albedoMap { map = "a.png" minLOD = 1 mipmaps = false sRGB = true }
        Sampler plain { }
        float4 col = [1 2 3 4 5]
        float4 part = [0.5 null]
        float4 notArray = 7
        Other = 1
    })");
    ASSERT_TRUE(m->isLoaded());
    // _F02_ gives 2; _F05_ is false and adds nothing, where true would have added 16. In XML the
    // mask stays 0 without a Shader element.
    EXPECT_EQ(m->getCombMask(), 2u) << "JSON flags count even before the shader is there";
    EXPECT_EQ(m->getShaderFlags(), std::vector<std::string>{"_F02_Flag"});
    ASSERT_EQ(m->getSamplers().size(), 2u);
    EXPECT_EQ(m->getSamplers()[0].minLod, 1);
    EXPECT_EQ(textureFlags(*m, 0), TextureFlags::NoTexMipmaps | TextureFlags::TexSRGB);
    EXPECT_EQ(m->getSamplers()[1].minLod, -1);
    EXPECT_FALSE(m->getSamplers()[1].texRes);
    // col, part and notArray make three; the unknown key "Other" is skipped without failing the
    // load.
    ASSERT_EQ(m->getUniforms().size(), 3u);
    // The fifth number of col is dropped. Below, a null or missing component reads as 0, and a
    // value that is no array gives zeros, whereas a string inside the array is an error.
    EXPECT_EQ(m->getUniforms()[0].values[3], 4.0f);
    EXPECT_EQ(m->getUniforms()[1].values[0], 0.5f);
    EXPECT_EQ(m->getUniforms()[1].values[1], 0.0f);
    EXPECT_EQ(m->getUniforms()[2].values[0], 0.0f);

    struct Case
    {
        const char* text;
        const char* message;
    };
    const Case cases[] = {{"m { ShaderFlag = true }", "Missing ShaderFlag id"},
                          {"m { Sampler = { } }", "Missing Sampler id"},
                          {"m { float4 = [1] }", "Missing float4 id"},
                          {"m { Sampler s = 3 }", "Invalid Sampler value"},
                          {"m { Sampler s { minLOD = \"x\" } }", "Invalid minLOD value"},
                          {"m { float4 f = [1 \"two\"] }", "Invalid float4 value"},
                          {"m { Shader = 3 }", "Invalid Shader value"}};
    for (const Case& c : cases)
    {
        MaterialResource* bad = jsonMaterial("bad.json.material", c.text);
        EXPECT_TRUE(hasMessage(popMessages(), std::string("Material resource 'bad.json.material': ") + c.message, 1))
            << c.text;
        // Failure leaves nothing half built: sampler "s" with the bad minLOD is gone too.
        EXPECT_TRUE(bad->getUniforms().empty() && bad->getSamplers().empty());
        h3dUnloadResource(bad->getHandle());
    }
}

TEST_F(MaterialTest, RuntimeSetters)
{
    MaterialResource* m = loadMaterial("set.material", "<Material><Shader source=\"s.shader\"/>"
                                                       "<Uniform name=\"u\"/></Material>");
    // The second argument says whether a missing uniform may be added; without it an unknown name
    // is refused and the list stays as it was.
    EXPECT_FALSE(m->setUniform("missing", false, 1, 2, 3, 4));
    EXPECT_EQ(m->getUniforms().size(), 1u);
    EXPECT_TRUE(m->setUniform("missing", true, 1, 2, 3, 4));
    EXPECT_EQ(m->getUniforms().back().name, "missing");
    EXPECT_TRUE(m->setUniform("u", false, 9, 0, 0, 0));
    // New uniforms go to the back, so "u" keeps index 0.
    EXPECT_EQ(m->getUniforms()[0].values[0], 9.0f);

    auto* texture = get<TextureResource>(declare(TextureResource::Type, "set.png"));
    EXPECT_FALSE(m->setSampler("s", nullptr, 0, true));
    EXPECT_FALSE(m->setSampler("s", texture, 0, false));
    EXPECT_TRUE(m->setSampler("s", texture, 3, true));
    EXPECT_EQ(m->getSamplers()[0].minLod, 3);
    // The one reference is the sampler's: declaring the texture adds none to this count, and
    // neither did the refused call.
    EXPECT_EQ(texture->getRefCount(), 1u);

    EXPECT_FALSE(m->setShaderFlag("notAFlag", true));
    EXPECT_TRUE(m->setShaderFlag("_F04_A", true));
    EXPECT_TRUE(m->setShaderFlag("_F04_Again", true));
    EXPECT_EQ(m->getShaderFlags().size(), 1u) << "the same bit is not added twice";
    EXPECT_EQ(m->getCombMask(), 8u);
    EXPECT_EQ(m->getShader()->getPreloadSet().count(8u), 1u);
    // Clearing a flag that isn't set succeeds and changes nothing.
    EXPECT_TRUE(m->setShaderFlag("_F06_", false));
    EXPECT_EQ(m->getCombMask(), 8u);
    // Flags are matched by number, not by full name, so "_F04_" removes the entry added as
    // "_F04_A".
    EXPECT_TRUE(m->setShaderFlag("_F04_", false));
    EXPECT_EQ(m->getCombMask(), 0u);
    EXPECT_TRUE(m->getShaderFlags().empty());

    // Wrong handle types leave the material as it was.
    H3DRes res = m->getHandle();
    // A sampler's texture can't be cleared with 0, unlike the shader, which 0 removes further
    // down.
    h3dSetResParamI(res, 401, 0, MaterialResData::SampTexResI, 0);
    h3dSetResParamI(res, 400, 0, MaterialResData::MatShaderI, texture->getHandle());
    auto messages = popMessages();
    EXPECT_TRUE(hasMessage(messages, "Invalid handle in h3dSetResParamI for H3DMatRes::SampTexResI", 1));
    EXPECT_TRUE(hasMessage(messages, "Invalid handle in h3dSetResParamI for H3DMatRes::MatShaderI", 1));
    EXPECT_EQ(m->getSamplers()[0].texRes.get(), texture);
    h3dSetResParamI(res, 400, 0, MaterialResData::MatShaderI, 0);
    EXPECT_EQ(m->getShader(), nullptr);

    // A clone takes its own references.
    H3DRes copy = h3dCloneResource(res, "copy.material");
    // The clone did not come from declare(), so its handle is put into the fixture's list by hand.
    mDeclared.push_back(copy);
    // One reference from the sampler of each material.
    EXPECT_EQ(texture->getRefCount(), 2u);
}
