#pragma once

#include "engine/horde3d/resources/Resource.h"
#include "engine/sjson/sjson.h"

#include <string>
#include <vector>

namespace Horde3D
{

struct MaterialResData
{
    enum List
    {
        MaterialElem = 400,
        SamplerElem = 401,
        UniformElem = 402,
        MatLinkI = 403,
        MatShaderI = 404,
        SampNameStr = 405,
        SampTexResI = 406,
        UnifNameStr = 407,
        UnifValueF4 = 408
    };
};

class ShaderResource;
class TextureResource;

struct MatSampler
{
    std::string name;
    SmartResPtr<TextureResource> texRes;
    int minLod = -1;
};

struct MatUniform
{
    std::string name;
    float values[4] = {0, 0, 0, 0};
};

// How to draw a mesh: a shader with shader flags, textures on samplers, uniform values and an
// optional linked material. Loaded from ".material" XML or from a JSON model's "Materials"
// object. Links never form a cycle: a link that would lead back to the material is refused.
// Main thread only.
class MaterialResource : public Resource
{
public:
    static const int Type = 4;
    static Resource* factoryFunc(const std::string& name, int flags) { return new MaterialResource(name, flags); }

    MaterialResource(const std::string& name, int flags);
    ~MaterialResource() override;

    Resource* clone() override;
    void initDefault() override;
    void release() override;
    bool load(const char* data, int size) override;
    int getElemCount(int elem) override;
    int getElemParamI(int elem, int elemIdx, int param) override;
    void setElemParamI(int elem, int elemIdx, int param, int value) override;
    float getElemParamF(int elem, int elemIdx, int param, int compIdx) override;
    void setElemParamF(int elem, int elemIdx, int param, int compIdx, float value) override;
    const char* getElemParamStr(int elem, int elemIdx, int param) override;

    // Marks the material loaded and reads the JSON form (an sjson object value).
    bool loadFromJson(JsonValue material);

    bool setUniform(const std::string& name, bool addWhenMissing, float a, float b, float c, float d);
    bool setSampler(const std::string& name, TextureResource* texture, int minLod, bool addWhenMissing);
    bool setShaderFlag(const std::string& name, bool enable);

    ShaderResource* getShader() const { return _shaderRes.get(); }
    uint32_t getCombMask() const { return _combMask; }
    MaterialResource* getLink() const { return _matLink.get(); }
    const std::vector<MatSampler>& getSamplers() const { return _samplers; }
    const std::vector<MatUniform>& getUniforms() const { return _uniforms; }
    const std::vector<std::string>& getShaderFlags() const { return _shaderFlags; }

private:
    // Whether linking to target would make the chain of links come back to this material.
    bool linkWouldCycle(const MaterialResource* target) const;
    int textureFlags(bool mipmaps, bool sRGB) const;
    void prepareShader();

    SmartResPtr<ShaderResource> _shaderRes;
    uint32_t _combMask = 0;
    std::vector<MatSampler> _samplers;
    std::vector<MatUniform> _uniforms;
    std::vector<std::string> _shaderFlags;
    SmartResPtr<MaterialResource> _matLink;
};

} // namespace Horde3D
