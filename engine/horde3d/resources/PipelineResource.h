#pragma once

#include "engine/horde3d/resources/Resource.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace Horde3D
{

// An off-screen target of a pipeline; its render buffer exists from a successful load until
// release.
struct RenderTarget
{
    std::string id;
    int numColBufs = 0;
    int format = 0; // 1 RGBA8, 5 RGBA16F, 6 RGBA32F
    int width = 0;  // 0: the pipeline's base width
    int height = 0; // 0: the pipeline's base height
    int samples = 0;
    float scale = 1;
    bool depthBuf = false;
    uint32_t rendBuf = 0;
};

// One command parameter: a scalar, a text and a resource, independent of each other. The
// resource is held as an engine reference.
struct PipelineCommandParam
{
    union
    {
        float f;
        int32_t i;
        bool b;
        RenderTarget* rt;
    } value;
    std::string text;
    bool hasText = false;
    PResource resource;

    PipelineCommandParam() { value.rt = nullptr; }
    static PipelineCommandParam fromFloat(float f);
    static PipelineCommandParam fromInt(int i);
    static PipelineCommandParam fromBool(bool b);
    static PipelineCommandParam fromTarget(RenderTarget* rt);
    static PipelineCommandParam fromText(const std::string& text);
    static PipelineCommandParam fromResource(Resource* res);

    float getFloat() const { return value.f; }
    int getInt() const { return value.i; }
    bool getBool() const { return value.b; }
    RenderTarget* getRenderTarget() const { return value.rt; }
    const char* getText() const { return hasText ? text.c_str() : ""; }
    Resource* getResource() const { return resource.get(); }
};

struct PipelineCommandCode
{
    enum List
    {
        SwitchTarget = 0,
        BindBuffer = 1,
        UnbindBuffers = 2,
        ClearTarget = 3,
        DrawGeometry = 4,
        DrawOverlays = 5,
        DrawQuad = 6,
        DoForwardLightLoop = 7,
        DoForwardLightLoop2 = 8,
        DoDeferredLightLoop = 9,
        SetUniform = 10,
        DiscardTarget = 11
    };
};

struct PipelineCommand
{
    int command;
    std::vector<PipelineCommandParam> params;

    explicit PipelineCommand(int code) : command(code) {}
};

struct PipelineStage
{
    std::string id;
    PResource matLink; // the stage's linked material
    std::vector<PipelineCommand> commands;
    bool enabled = true;
};

struct PipelineResElems
{
    enum List
    {
        StageElem = 900,
        StageNameStr = 901,
        StageActivationI = 902
    };
};

// How a camera's picture is made: render targets and stages of commands, read from an XML
// pipeline file (resource type 8). Executing the commands is the renderer's work. Main thread
// only.
class PipelineResource : public Resource
{
public:
    PipelineResource(const std::string& name, int flags);
    ~PipelineResource() override;
    static Resource* factoryFunc(const std::string& name, int flags) { return new PipelineResource(name, flags); }

    void initDefault() override;
    void release() override;
    bool load(const char* data, int size) override;

    int getElemCount(int elem) override;
    int getElemParamI(int elem, int elemIdx, int param) override;
    void setElemParamI(int elem, int elemIdx, int param, int value) override;
    const char* getElemParamStr(int elem, int elemIdx, int param) override;

    // Destroys and re-creates the render buffers; true.
    bool restoreDeviceObjects();
    // New base size; the render buffers are made again for it.
    void resize(int width, int height);

    std::vector<PipelineStage>& getStages() { return _stages; }
    std::vector<RenderTarget>& getRenderTargets() { return _renderTargets; }
    int getBaseWidth() const { return _baseWidth; }
    int getBaseHeight() const { return _baseHeight; }

private:
    bool parseStage(rapidxml::xml_node<char>* stageNode, PipelineStage& stage, std::string& error);
    RenderTarget* findRenderTarget(const std::string& id);
    bool createRenderTargets();
    void releaseRenderTargets();

    std::vector<RenderTarget> _renderTargets;
    std::vector<PipelineStage> _stages;
    int _baseWidth = 320;
    int _baseHeight = 240;
};

} // namespace Horde3D
