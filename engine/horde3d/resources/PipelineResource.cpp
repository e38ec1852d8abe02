/*
 * Turns pipeline XML into render targets and into stages, each a list of commands with parameters
 * identified by position. load reads all targets first, then lets parseStage translate each stage,
 * and creates the GPU buffers only once everything has parsed. Commands point straight at the
 * entries of _renderTargets, so that list must not grow or shrink while stages exist. Restoring or
 * resizing therefore replaces only the buffers inside the entries, and the commands see the new
 * ones through the same pointers.
 */
#include "engine/horde3d/resources/PipelineResource.h"

#include "engine/horde3d/base/EngineOptions.h"
#include "engine/horde3d/device/GpuDevice.h"
#include "engine/horde3d/Horde3D.h"
#include "engine/horde3d/Modules.h"
#include "engine/horde3d/resources/ResourceRegistry.h"
#include "engine/horde3d/resources/XmlDocument.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace Horde3D
{

typedef rapidxml::xml_node<> XmlNode;

PipelineCommandParam PipelineCommandParam::fromFloat(float f)
{
    PipelineCommandParam p;
    p.value.f = f;
    return p;
}

PipelineCommandParam PipelineCommandParam::fromInt(int i)
{
    PipelineCommandParam p;
    p.value.i = i;
    return p;
}

PipelineCommandParam PipelineCommandParam::fromBool(bool b)
{
    PipelineCommandParam p;
    p.value.b = b;
    return p;
}

// Stores a plain pointer without ownership; null is allowed and stands for a command that names no
// target.
PipelineCommandParam PipelineCommandParam::fromTarget(RenderTarget* rt)
{
    PipelineCommandParam p;
    p.value.rt = rt;
    return p;
}

PipelineCommandParam PipelineCommandParam::fromText(const std::string& text)
{
    PipelineCommandParam p;
    p.text = text;
    // Set even for an empty string, so that empty text can be told apart from a parameter without
    // text.
    p.hasText = true;
    return p;
}

PipelineCommandParam PipelineCommandParam::fromResource(Resource* res)
{
    PipelineCommandParam p;
    p.resource = res;
    return p;
}

PipelineResource::PipelineResource(const std::string& name, int flags) : Resource(H3DResTypes::Pipeline, name, flags) {}

PipelineResource::~PipelineResource()
{
    // The base destructor cannot reach this override any more, so the buffers have to be given
    // back here.
    release();
}

void PipelineResource::initDefault() {}

void PipelineResource::release()
{
    // Must come before the list is cleared, because the entries hold the only buffer handles this
    // class keeps.
    releaseRenderTargets();
    _renderTargets.clear();
    _stages.clear();
}

// Returns a pointer into _renderTargets, or null when no id matches exactly. Commands store this
// pointer, so it has to stay valid for as long as they do.
RenderTarget* PipelineResource::findRenderTarget(const std::string& id)
{
    for (RenderTarget& rt : _renderTargets)
        if (rt.id == id)
            return &rt;
    return nullptr;
}

namespace
{
// The default applies only when the attribute is missing. Text that is not a number gives 0, so
// scale="abc" yields 0 and not the default of 1.
float attrFloat(const XmlNode* node, const char* name, float def = 0)
{
    const rapidxml::xml_attribute<>* attr = node->first_attribute(name);
    return attr != nullptr ? float(std::atof(attr->value())) : def;
}

// As with attrFloat, unreadable text gives 0 and not the default.
int attrInt(const XmlNode* node, const char* name, int def = 0)
{
    const rapidxml::xml_attribute<>* attr = node->first_attribute(name);
    return attr != nullptr ? std::atoi(attr->value()) : def;
}

// The render-order names a command accepts, in order of their numbers; anything else is
// "by material".
int parseOrder(const char* text, int accepted)
{
    struct Name
    {
        const char* name;
        int order;
        int mask;
    };
    // mask bit 1: DrawGeometry; 2: the main-light loop's passes; 4: the forward light loop
    static const Name names[] = {{"FRONT_TO_BACK", 1, 7},
                                 {"BACK_TO_FRONT", 2, 7},
                                 {"BACK_TO_FRONT_CENTER", 3, 3},
                                 {"BACK_TO_FRONT_PIVOT", 4, 1},
                                 {"NONE", 0, 7}};
    // A name counts only if its mask shares a bit with accepted. BACK_TO_FRONT_PIVOT has mask 1,
    // so DrawGeometry (1) gets order 4, while the forward light loop (4) falls through to 5.
    // Letter case is ignored.
    for (const Name& n : names)
        if ((n.mask & accepted) != 0 && strcasecmp(text, n.name) == 0)
            return n.order;
    return 5;
}

// Values for the accepted argument of parseOrder; they must agree with the mask column of its
// table.
const int OrderDrawGeometry = 1, OrderMainLight = 2, OrderLightLoop = 4;

// Declares the material by name, so a pipeline can refer to one that nothing has declared before.
Resource* declareMaterial(const char* name)
{
    ResourceRegistry& registry = Modules::resources();
    return registry.resolveResHandle(registry.declareResource(H3DResTypes::Material, name, 0, false));
}
} // namespace

bool PipelineResource::load(const char* data, int size)
{
    if (!Resource::load(data, size))
        return false;
    XmlDocument xml(data, size);
    XmlNode* root = xml.root();
    if (root == nullptr)
        return raiseError("XML parsing error");
    if (std::strcmp(root->name(), "Pipeline") != 0)
        return raiseError("Not a pipeline resource file");

    // Setup has to be read in full before the command queue: stages look targets up by id and keep
    // pointers to them, and a later push_back could move the entries.
    if (XmlNode* setup = root->first_node("Setup"))
    {
        for (XmlNode* node = setup->first_node("RenderTarget"); node; node = node->next_sibling("RenderTarget"))
        {
            RenderTarget rt;
            rt.id = xmlAttr(node, "id");
            rt.depthBuf = strcasecmp(xmlAttr(node, "depthBuf"), "true") == 0;
            rt.numColBufs = attrInt(node, "numColBufs");
            const char* format = xmlAttr(node, "format");
            if (strcasecmp(format, "RGBA8") == 0)
                rt.format = 1;
            else if (strcasecmp(format, "RGBA16F") == 0)
                rt.format = 5;
            else if (strcasecmp(format, "RGBA32F") == 0)
                rt.format = 6;
            else
                return raiseError("Unknown RenderTarget format");
            // The engine option caps what the file asks for: with sampleCount 8 and maxSamples 4
            // the target gets 4. A missing maxSamples reads as 0.
            rt.samples = std::min(Modules::options().sampleCount, attrInt(node, "maxSamples"));
            rt.width = attrInt(node, "width");
            rt.height = attrInt(node, "height");
            rt.scale = attrFloat(node, "scale", 1.0f);
            _renderTargets.push_back(rt);
        }
    }

    if (XmlNode* queue = root->first_node("CommandQueue"))
    {
        for (XmlNode* node = queue->first_node("Stage"); node; node = node->next_sibling("Stage"))
        {
            _stages.emplace_back();
            // The stage is filled in place. The reference holds for this round of the loop only,
            // as the next emplace_back may move the stages.
            PipelineStage& stage = _stages.back();
            stage.id = xmlAttr(node, "id");
            const char* enabled = xmlAttr(node, "enabled", "true");
            // Stages are enabled unless the attribute says "false" in any letter case or exactly
            // "0".
            stage.enabled = !(strcasecmp(enabled, "false") == 0 || std::strcmp(enabled, "0") == 0);
            const char* link = xmlAttr(node, "link");
            if (link[0] != '\0')
                stage.matLink = declareMaterial(link);
            std::string error;
            if (!parseStage(node, stage, error))
                return raiseError("Error in stage '" + stage.id + "': " + error);
        }
    }

    // Left until the end so that a file with a parse error creates no GPU buffers.
    if (!createRenderTargets())
        return raiseError("Failed to create render target");
    return true;
}

// Translates the child elements into commands in document order. The first unknown element or
// undefined target stops the work, sets error and returns false, and load adds the stage's name to
// the message. The order in which parameters are pushed is a contract with whoever runs the
// commands, so a new one should go at the end.
bool PipelineResource::parseStage(rapidxml::xml_node<>* stageNode, PipelineStage& stage, std::string& error)
{
    // Counts the children first so that one reservation is enough; each child adds at most one
    // command.
    size_t count = 0;
    for (XmlNode* node = stageNode->first_node(); node; node = node->next_sibling())
        ++count;
    stage.commands.reserve(count);

    for (XmlNode* node = stageNode->first_node(); node; node = node->next_sibling())
    {
        const char* name = node->name();
        if (std::strcmp(name, "SwitchTarget") == 0)
        {
            const char* target = xmlAttr(node, "target");
            RenderTarget* rt = nullptr;
            // An empty target is valid and stored as null. Only a name that matches no target is
            // an error.
            if (target[0] != '\0' && (rt = findRenderTarget(target)) == nullptr)
            {
                error = "Reference to undefined render target in SwitchTarget";
                return false;
            }
            stage.commands.emplace_back(PipelineCommandCode::SwitchTarget);
            stage.commands.back().params.push_back(PipelineCommandParam::fromTarget(rt));
        }
        else if (std::strcmp(name, "BindBuffer") == 0)
        {
            RenderTarget* rt = findRenderTarget(xmlAttr(node, "sourceRT"));
            // Unlike SwitchTarget, this command needs a real target, so an empty name fails unless
            // some target has an empty id.
            if (rt == nullptr)
            {
                error = "Reference to undefined render target in BindBuffer";
                return false;
            }
            stage.commands.emplace_back(PipelineCommandCode::BindBuffer);
            auto& params = stage.commands.back().params;
            params.push_back(PipelineCommandParam::fromTarget(rt));
            params.push_back(PipelineCommandParam::fromText(xmlAttr(node, "sampler")));
            params.push_back(PipelineCommandParam::fromInt(attrInt(node, "bufIndex")));
        }
        else if (std::strcmp(name, "UnbindBuffers") == 0)
        {
            stage.commands.emplace_back(PipelineCommandCode::UnbindBuffers);
        }
        else if (std::strcmp(name, "ClearTarget") == 0 || std::strcmp(name, "DiscardTarget") == 0)
        {
            // The first letter is enough to tell the two names apart that reach this branch.
            bool clear = name[0] == 'C';
            stage.commands.emplace_back(clear ? PipelineCommandCode::ClearTarget : PipelineCommandCode::DiscardTarget);
            auto& params = stage.commands.back().params;
            // Parameters 0 to 4 are the depth switch and the four colour buffer switches for both
            // commands. Only ClearTarget goes on with 5 to 8, the clear colour.
            for (const char* attr : {"depthBuf", "colBuf0", "colBuf1", "colBuf2", "colBuf3"})
                params.push_back(PipelineCommandParam::fromBool(xmlSwitch(node, attr)));
            if (clear)
                for (const char* attr : {"col_R", "col_G", "col_B", "col_A"})
                    params.push_back(PipelineCommandParam::fromFloat(attrFloat(node, attr)));
        }
        else if (std::strcmp(name, "DrawGeometry") == 0 || std::strcmp(name, "DrawRenderable") == 0)
        {
            // Both element names produce the same command, so the two spellings behave alike.
            stage.commands.emplace_back(PipelineCommandCode::DrawGeometry);
            auto& params = stage.commands.back().params;
            params.push_back(PipelineCommandParam::fromText(xmlAttr(node, "context")));
            params.push_back(PipelineCommandParam::fromText(xmlAttr(node, "class")));
            params.push_back(PipelineCommandParam::fromInt(parseOrder(xmlAttr(node, "order"), OrderDrawGeometry)));
        }
        else if (std::strcmp(name, "DrawOverlays") == 0)
        {
            stage.commands.emplace_back(PipelineCommandCode::DrawOverlays);
            stage.commands.back().params.push_back(PipelineCommandParam::fromText(xmlAttr(node, "context")));
        }
        else if (std::strcmp(name, "DrawQuad") == 0)
        {
            stage.commands.emplace_back(PipelineCommandCode::DrawQuad);
            auto& params = stage.commands.back().params;
            params.push_back(PipelineCommandParam::fromResource(declareMaterial(xmlAttr(node, "material"))));
            params.push_back(PipelineCommandParam::fromText(xmlAttr(node, "context")));
        }
        else if (std::strcmp(name, "DoForwardLightLoop") == 0)
        {
            stage.commands.emplace_back(PipelineCommandCode::DoForwardLightLoop);
            auto& params = stage.commands.back().params;
            // The positions are 0 context, 1 class, 2 noShadows and 3 order. Order names marked
            // only for the other draws end up as 5.
            params.push_back(PipelineCommandParam::fromText(xmlAttr(node, "context")));
            params.push_back(PipelineCommandParam::fromText(xmlAttr(node, "class")));
            params.push_back(PipelineCommandParam::fromBool(xmlSwitch(node, "noShadows")));
            params.push_back(PipelineCommandParam::fromInt(parseOrder(xmlAttr(node, "order"), OrderLightLoop)));
        }
        else if (std::strcmp(name, "DoForwardLightLoop2") == 0)
        {
            // Same rule as in SwitchTarget: an empty name gives a null target, and an unknown one
            // fails before a command is added.
            const char* target = xmlAttr(node, "target");
            RenderTarget* rt = nullptr;
            if (target[0] != '\0' && (rt = findRenderTarget(target)) == nullptr)
            {
                error = "Reference to undefined render target in DoForwardLightLoop2";
                return false;
            }
            stage.commands.emplace_back(PipelineCommandCode::DoForwardLightLoop2);
            auto& params = stage.commands.back().params;
            // The fixed part is 0 noShadows, 1 target, 2 clearDepth, 3 whether a clear colour was
            // given, 4 to 7 that colour and 8 the pass count. The passes follow from there.
            params.push_back(PipelineCommandParam::fromBool(xmlSwitch(node, "noShadows")));
            params.push_back(PipelineCommandParam::fromTarget(rt));
            params.push_back(PipelineCommandParam::fromBool(xmlSwitch(node, "clearDepth")));
            const rapidxml::xml_attribute<>* clearColor = node->first_attribute("clearColor");
            float col[4] = {0, 0, 0, 0};
            // Components that the text leaves out keep their 0, so "1 0.5" gives 1, 0.5, 0, 0.
            if (clearColor != nullptr)
                std::sscanf(clearColor->value(), "%f %f %f %f", &col[0], &col[1], &col[2], &col[3]);
            // Kept apart from the colour because an explicit "0 0 0 0" would otherwise look the
            // same as no clear colour at all.
            params.push_back(PipelineCommandParam::fromBool(clearColor != nullptr));
            for (float c : col)
                params.push_back(PipelineCommandParam::fromFloat(c));
            // Parameter 8 holds the pass count and the first pass's context.
            params.push_back(PipelineCommandParam::fromInt(0));
            // Passes from all DrawMainLight elements go into one flat list. With two passes,
            // parameter 8 holds the count 2 and the first context, 9 and 10 the first class and
            // order, and 11 to 13 the second context, class and order.
            int passes = 0;
            for (XmlNode* light = node->first_node("DrawMainLight"); light;
                 light = light->next_sibling("DrawMainLight"))
            {
                for (XmlNode* pass = light->first_node("DrawRenderable"); pass;
                     pass = pass->next_sibling("DrawRenderable"))
                {
                    if (passes == 0)
                    {
                        // Nothing has been pushed since parameter 8 was added, so back() is still
                        // that parameter.
                        params.back().text = xmlAttr(pass, "context");
                        params.back().hasText = true;
                    }
                    else
                        params.push_back(PipelineCommandParam::fromText(xmlAttr(pass, "context")));
                    params.push_back(PipelineCommandParam::fromText(xmlAttr(pass, "class")));
                    params.push_back(PipelineCommandParam::fromInt(parseOrder(xmlAttr(pass, "order"), OrderMainLight)));
                    ++passes;
                }
            }
            // Written by index once the total is known; a reference taken before the loop could
            // dangle, since push_back may move the parameters. Without any passes the count stays
            // 0.
            params[8].value.i = passes;
        }
        else if (std::strcmp(name, "DoDeferredLightLoop") == 0)
        {
            stage.commands.emplace_back(PipelineCommandCode::DoDeferredLightLoop);
            auto& params = stage.commands.back().params;
            params.push_back(PipelineCommandParam::fromText(xmlAttr(node, "context")));
            params.push_back(PipelineCommandParam::fromBool(xmlSwitch(node, "noShadows")));
        }
        else if (std::strcmp(name, "SetUniform") == 0)
        {
            stage.commands.emplace_back(PipelineCommandCode::SetUniform);
            auto& params = stage.commands.back().params;
            // Parameter 0 is the material, 1 the uniform's name and 2 to 5 its four values, with 0
            // for each missing attribute.
            params.push_back(PipelineCommandParam::fromResource(declareMaterial(xmlAttr(node, "material"))));
            params.push_back(PipelineCommandParam::fromText(xmlAttr(node, "uniform")));
            for (const char* attr : {"a", "b", "c", "d"})
                params.push_back(PipelineCommandParam::fromFloat(attrFloat(node, attr)));
        }
        else
        {
            error = std::string("Invalid Command: ") + name;
            return false;
        }
    }
    return true;
}

// Works out each target's pixel size and creates its buffer. It stops at the first failure, and
// buffers made before that stay in their entries until releaseRenderTargets frees them. Existing
// handles are overwritten, so old buffers must be released beforehand.
bool PipelineResource::createRenderTargets()
{
    GpuDevice& device = Modules::device();
    for (RenderTarget& rt : _renderTargets)
    {
        // Halves go to the even neighbour, as the current rounding mode does.
        int width = int(std::lrint(double(rt.scale) * rt.width));
        // A width of 0 means relative to the base size: scale 0.5 with a base of 1280 by 720 gives
        // 640 by 360. Fixed sizes are scaled as well, and width and height are decided separately.
        if (width == 0)
            width = int(std::lrint(double(rt.scale) * _baseWidth));
        int height = int(std::lrint(double(rt.scale) * rt.height));
        if (height == 0)
            height = int(std::lrint(double(rt.scale) * _baseHeight));
        if (width <= 0 || height <= 0)
            return false;
        // Negative counts from the file are raised to 0 first, because the cast to unsigned would
        // turn -1 into a huge number.
        rt.rendBuf = device.createRenderBuffer(uint32_t(width), uint32_t(height), rt.format, rt.depthBuf,
                                               uint32_t(std::max(rt.numColBufs, 0)), uint32_t(std::max(rt.samples, 0)));
        if (rt.rendBuf == 0)
            return false;
    }
    return true;
}

// Frees the buffers but keeps the entries, so command pointers stay valid and createRenderTargets
// can fill the same entries again.
void PipelineResource::releaseRenderTargets()
{
    for (RenderTarget& rt : _renderTargets)
    {
        if (rt.rendBuf != 0)
            Modules::device().destroyRenderBuffer(rt.rendBuf);
        // Zero marks the entry as having no buffer, so a repeated call does not destroy the same
        // one twice.
        rt.rendBuf = 0;
    }
}

bool PipelineResource::restoreDeviceObjects()
{
    // The old buffers go first, since creating new ones overwrites the handles needed to destroy
    // them.
    releaseRenderTargets();
    createRenderTargets();
    return true;
}

// Sets the size that targets without their own width or height are derived from, then rebuilds all
// buffers, including those of fixed size.
void PipelineResource::resize(int width, int height)
{
    _baseWidth = width;
    _baseHeight = height;
    restoreDeviceObjects();
}

int PipelineResource::getElemCount(int elem)
{
    if (elem == PipelineResElems::StageElem)
        return int(_stages.size());
    return Resource::getElemCount(elem);
}

int PipelineResource::getElemParamI(int elem, int elemIdx, int param)
{
    // An index outside the stage list is not handled here but goes to the base class, as does any
    // other parameter.
    if (elem == PipelineResElems::StageElem && param == PipelineResElems::StageActivationI && elemIdx >= 0 &&
        size_t(elemIdx) < _stages.size())
        return _stages[size_t(elemIdx)].enabled ? 1 : 0;
    return Resource::getElemParamI(elem, elemIdx, param);
}

void PipelineResource::setElemParamI(int elem, int elemIdx, int param, int value)
{
    if (elem == PipelineResElems::StageElem && param == PipelineResElems::StageActivationI && elemIdx >= 0 &&
        size_t(elemIdx) < _stages.size())
    {
        // Any value other than 0 enables the stage. Its commands are kept either way, so it can be
        // switched back on without reloading.
        _stages[size_t(elemIdx)].enabled = value != 0;
        return;
    }
    Resource::setElemParamI(elem, elemIdx, param, value);
}

// The text belongs to the stage, so the pointer must not be used after release() has cleared the
// stages.
const char* PipelineResource::getElemParamStr(int elem, int elemIdx, int param)
{
    if (elem == PipelineResElems::StageElem && param == PipelineResElems::StageNameStr && elemIdx >= 0 &&
        size_t(elemIdx) < _stages.size())
        return _stages[size_t(elemIdx)].id.c_str();
    return Resource::getElemParamStr(elem, elemIdx, param);
}

} // namespace Horde3D
