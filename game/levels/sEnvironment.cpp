/*
 * Fills an environment record from a JSON tree and later carries its values into the renderer.
 * read touches nothing but the record; apply makes the sun light, then writes sun, ambient and fog
 * values to the global material, and after that the bloom and final materials. The materials are
 * reached by name, so a second apply overwrites what the first wrote, while each call makes
 * another light. skydomeMesh is recorded here but apply does not use it.
 */
#include "game/levels/sEnvironment.h"

#include "engine/core/cJson.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "game/levels/LevelData.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace
{

// Pi / 180: an altitude of 90 becomes about 1.5708.
const float kDegreesToRadians = 0.017453292f;

Tesk::float3 colorOf(const Tesk::sJsonNode* node)
{
    // An absent node gives an empty text, which parseHexColor turns into black.
    return parseHexColor(jsonText(node).c_str());
}

Tesk::cRenderResourceMaterial loadedMaterial(const char* name)
{
    // The name selects a shared material, so this handle may find it loaded already; the file is
    // then not read again.
    Tesk::cRenderResourceMaterial material(name, 0);
    if (!material.isLoaded())
        material.loadFromFile();
    return material;
}

// Points a sampler at the texture the environment names, adding the sampler to a material that
// has none yet. An empty name names no texture: the sampler keeps the material's own (the renderer
// takes no "no texture" handle).
void setTextureSampler(Tesk::cRenderResourceMaterial& material, const char* sampler, const std::string& name, int flags)
{
    if (name.empty())
        return;
    // The material takes its own reference to the declared texture.
    Tesk::cRenderResourceTexture texture(name.c_str(), flags);
    material.setSampler(sampler, texture.getHandle(), -1, true);
}

} // namespace

Tesk::float3 parseHexColor(const char* text)
{
    unsigned int value = 0;
    // "%x" itself would skip leading space and accept a sign; neither is a colour.
    const bool digit = text != nullptr && std::isxdigit(static_cast<unsigned char>(text[0]));
    // sscanf stops at the first character that is no hexadecimal digit, so "ff80zz" reads as ff80:
    // no red, full green and blue 128 / 255.
    if (!digit || std::sscanf(text, "%x", &value) != 1)
        return Tesk::float3{0.0f, 0.0f, 0.0f};
    // The masks drop whatever lies above bit 23: "12ff8000" loses its 12 and gives 255, 128 and 0,
    // that is 1.0, about 0.502 and 0.0.
    return Tesk::float3{float((value >> 16) & 0xFF) / 255.0f, float((value >> 8) & 0xFF) / 255.0f,
                        float(value & 0xFF) / 255.0f};
}

void sEnvironment::read(const Tesk::sJsonNode* root)
{
    // The static findChild accepts a null parent, so a missing section passes null on to the
    // readers below, and its fields become 0, "" or black without a test for each.
    const Tesk::sJsonNode* sun = Tesk::sJsonNode::findChild(root, "sunLight");
    sunAltitude = jsonNumber(Tesk::sJsonNode::findChild(sun, "altitude"));
    sunAzimuth = jsonNumber(Tesk::sJsonNode::findChild(sun, "azimuth"));
    sunColor = colorOf(Tesk::sJsonNode::findChild(sun, "color"));
    // The presence test matters: an absent intensity leaves the colour as it is, while multiplying
    // by its 0 would make the sun black. The product is not clamped, so "808080" with intensity 2
    // gives 256 / 255 in each channel.
    if (const Tesk::sJsonNode* intensity = Tesk::sJsonNode::findChild(sun, "colorIntensity"))
        sunColor = sunColor * jsonNumber(intensity);
    // Without this test a file with no "fog" would overwrite the initial distance of 100 with 0
    // and so switch the fog off.
    if (const Tesk::sJsonNode* fog = Tesk::sJsonNode::findChild(root, "fog"))
    {
        fogDistance = jsonNumber(fog->findChild("distance"));
        fogCurvePow = jsonNumber(fog->findChild("curvePow"));
        fogColor = colorOf(fog->findChild("color"));
    }
    const Tesk::sJsonNode* ambient = Tesk::sJsonNode::findChild(root, "ambientLight");
    ambientBottomColor = colorOf(Tesk::sJsonNode::findChild(ambient, "bottom_color"));
    ambientTopColor = colorOf(Tesk::sJsonNode::findChild(ambient, "top_color"));
    ambientVarianceX = jsonNumber(Tesk::sJsonNode::findChild(ambient, "var_x"));
    ambientVarianceZ = jsonNumber(Tesk::sJsonNode::findChild(ambient, "var_z"));
    reflectionMap = jsonText(Tesk::sJsonNode::findChild(Tesk::sJsonNode::findChild(root, "reflectionMap"), "filename"));
    skydomeMesh = jsonText(Tesk::sJsonNode::findChild(Tesk::sJsonNode::findChild(root, "skydomeMesh"), "filename"));
    const Tesk::sJsonNode* bloom = Tesk::sJsonNode::findChild(root, "postBloom");
    bloomThreshold = jsonNumber(Tesk::sJsonNode::findChild(bloom, "threshold"));
    bloomOffset = jsonNumber(Tesk::sJsonNode::findChild(bloom, "offset"));
    bloomGreyscale = jsonNumber(Tesk::sJsonNode::findChild(bloom, "greyscale"));
    const Tesk::sJsonNode* final = Tesk::sJsonNode::findChild(root, "postFinal");
    // Three plain numbers rather than a hexadecimal text, so a channel may exceed 1.
    finalColor = Tesk::float3{jsonNumber(Tesk::sJsonNode::findChild(final, "r")),
                              jsonNumber(Tesk::sJsonNode::findChild(final, "g")),
                              jsonNumber(Tesk::sJsonNode::findChild(final, "b"))};
    finalScale = jsonNumber(Tesk::sJsonNode::findChild(final, "scale"));
    vignetteFilename = jsonText(Tesk::sJsonNode::findChild(final, "vignette_filename"));
}

// The negated comparison also catches NaN, which compares false with everything; infinity passes
// it and is caught by isfinite. A distance of 250 gives 0.004.
float sEnvironment::fogDensity() const
{
    // A "fog" object without a distance reads 0: no fog rather than an infinite density.
    if (!(fogDistance > 0.0f) || !std::isfinite(fogDistance))
        return 0.0f;
    return 1.0f / fogDistance;
}

Tesk::cRenderNodeLight* sEnvironment::apply(Tesk::cRenderWorld* renderWorld) const
{
    auto* light = new Tesk::cRenderNodeLight(renderWorld, 0);
    light->setRadius(0.0f, 1.0e20f);
    light->setFov(0.0f);
    light->setShadowParams(1, false, 30.0f, 0.0f);
    // Altitude turns the light about x and azimuth about y. This has to come before the matrices
    // are fetched below, as the sun direction is taken from them.
    light->setTransform(0.0f, 0.0f, 0.0f, sunAltitude * kDegreesToRadians, sunAzimuth * kDegreesToRadians, 0.0f, 1.0f,
                        1.0f, 1.0f);
    light->setColor(sunColor.x, sunColor.y, sunColor.z);

    Tesk::cRenderResourceMaterial global = loadedMaterial("renderWorldGlobal.material");
    const float* relative = nullptr;
    const float* m = nullptr;
    light->getTransformMatrices(&relative, &m);
    // Elements 8 to 10 are the light's local z axis in the world; the sunlight travels against it.
    // Altitude 0 and azimuth 90 turn that axis to +x, giving (-1, 0, 0). Without a matrix the
    // material keeps its previous direction.
    if (m != nullptr)
        global.setUniform("sunDirection", false, -m[8], -m[9], -m[10], 0.0f);
    global.setUniform("sunColor", false, sunColor.x, sunColor.y, sunColor.z, 0.0f);
    global.setUniform("lightAmbientBottom", false, ambientBottomColor.x, ambientBottomColor.y, ambientBottomColor.z,
                      0.0f);
    global.setUniform("lightAmbientTop", false, ambientTopColor.x, ambientTopColor.y, ambientTopColor.z, 0.0f);
    global.setUniform("lightAmbientSideVariance", false, ambientVarianceX, ambientVarianceZ, 0.0f, 0.0f);
    setTextureSampler(global, "reflectionMap", reflectionMap, 0);
    // One uniform carries both fog numbers: distance 250 and curve power 1.5 give (0.004, 1.5, 0,
    // 0).
    global.setUniform("fogDensity", false, fogDensity(), fogCurvePow, 0.0f, 0.0f);
    global.setUniform("fogColor", false, fogColor.x, fogColor.y, fogColor.z, 0.0f);

    Tesk::cRenderResourceMaterial bloom = loadedMaterial("postBloom.material");
    bloom.setUniform("hdrBrightThres", false, bloomThreshold, 0.0f, 0.0f, 0.0f);
    bloom.setUniform("hdrBrightOffset", false, bloomOffset, 0.0f, 0.0f, 0.0f);
    bloom.setUniform("bloomGreyscale", false, bloomGreyscale, 0.0f, 0.0f, 0.0f);

    Tesk::cRenderResourceMaterial final = loadedMaterial("postFinal.material");
    final.setUniform("coloringPfxParams", false, finalColor.x, finalColor.y, finalColor.z, finalScale);
    // With an empty name the sampler is left alone and may still hold an earlier environment's
    // picture; the flag written next is then false, which stops the pass from reading it.
    setTextureSampler(final, "vignetteMap", vignetteFilename, 4);
    // The final pass reads the vignette picture only when there is one.
    final.setShaderFlag("_F01_VignetteMap", !vignetteFilename.empty());
    return light;
}
