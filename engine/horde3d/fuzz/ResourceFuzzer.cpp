#include "engine/horde3d/Horde3D.h"
#include "engine/horde3d/extensions/Pyro.h"
#include "engine/horde3d/resources/XmlDocument.h"
#include "testing/GlContext.h"

#include <stb_image.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

// Loads arbitrary bytes through the h3d calls as each kind of resource the renderer reads from
// files, on the offscreen GL context, then uses what loaded: a model is instantiated, a texture's
// images are sized, a pipeline sizes its targets and renders an empty scene, a particle effect's
// emitters become nodes.
namespace
{

// Keeps each run small: an image header may declare millions of pixels that its decoder fills
// in from a few bytes, legal but slow.
bool hugeImage(const uint8_t* data, size_t size)
{
    int w = 0, h = 0, comps = 0;
    return stbi_info_from_memory(data, int(size), &w, &h, &comps) && int64_t(w) * h > (int64_t(1) << 22);
}

// The same for a pipeline whose render targets reach thousands of pixels a side (at the base
// size of 320 x 240 it loads with): the software driver allocates and clears them in memory.
bool hugeTargets(const uint8_t* data, size_t size)
{
    Horde3D::XmlDocument doc(reinterpret_cast<const char*>(data), int(size));
    rapidxml::xml_node<>* root = doc.root();
    if (root == nullptr || std::strcmp(root->name(), "Pipeline") != 0 || root->first_node("Setup") == nullptr)
        return false;
    for (auto* rt = root->first_node("Setup")->first_node("RenderTarget"); rt; rt = rt->next_sibling("RenderTarget"))
    {
        const int width = std::atoi(Horde3D::xmlAttr(rt, "width")), height = std::atoi(Horde3D::xmlAttr(rt, "height"));
        const double scale = std::fabs(std::atof(Horde3D::xmlAttr(rt, "scale", "1")));
        if ((width != 0 ? std::abs(double(width)) : 320.0) * scale > 2048 ||
            (height != 0 ? std::abs(double(height)) : 240.0) * scale > 2048)
            return true;
    }
    return false;
}

bool startEngine()
{
    if (!testing_support::GlContext::get().ok() || !h3dInit())
        return false;
    while (h3dPopMessage(nullptr, nullptr)[0] != 0)
    {}
    return true;
}

void use(int type, H3DRes res)
{
    switch (type)
    {
    case H3DResTypes::Model:
        h3dRemoveNode(h3dAddModel(H3DRootNode, res));
        break;
    case H3DResTypes::Texture:
        for (int i = 0, n = h3dGetResElemCount(res, 701); i < n; ++i)
            h3dGetResParamI(res, 701, i, 705);
        break;
    case H3DResTypes::Pipeline:
    {
        H3DNodeId cam = h3dAddCameraNode(H3DRootNode, "", res);
        h3dSetNodeParamI(cam, 610, 32);
        h3dSetNodeParamI(cam, 611, 24);
        h3dResizePipelineBuffers(res, 32, 24);
        h3dRender(cam);
        h3dRemoveNode(cam);
        break;
    }
    case H3DResTypes::ParticleEffect:
    {
        // Nodes of the file's first emitter and of names it may hold; playing is left to the
        // effect fuzzer of engine/pyro, which knows which effects stay small.
        static const H3DRes material = [] {
            H3DRes m = h3dDeclareResource(H3DResTypes::Material, "fuzz_particle.material", 0);
            h3dLoadResource(m, "<Material/>", 12);
            return m;
        }();
        for (const char* emitter : {"", "smoke", "nitro"})
            h3dRemoveNode(h3dAddPyroNode(H3DRootNode, "", res, emitter, material));
        break;
    }
    default:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = startEngine();
    if (!started)
        std::abort();
    // Effects play from the particles' generator: the same start for every input, so a finding
    // reproduces alone.
    h3dSeedPyroRandom(1);
    static const int kTypes[] = {H3DResTypes::Model,   H3DResTypes::Material,      H3DResTypes::Pipeline,
                                 H3DResTypes::Texture, H3DResTypes::Geometry,      H3DResTypes::Animation,
                                 H3DResTypes::Shader,  H3DResTypes::ParticleEffect};
    const bool hugeTexture = hugeImage(data, size), hugePipeline = hugeTargets(data, size);
    for (int type : kTypes)
    {
        if ((type == H3DResTypes::Texture && hugeTexture) || (type == H3DResTypes::Pipeline && hugePipeline))
            continue;
        H3DRes res = h3dDeclareResource(type, "fuzz_input", 0);
        if (h3dLoadResource(res, reinterpret_cast<const char*>(data), int(size)))
            use(type, res);
        h3dRemoveResource(res);
        // What the input named (geometry, materials, shaders, code) goes with it.
        h3dPurgeUnusedResources(0);
    }
    while (h3dPopMessage(nullptr, nullptr)[0] != 0)
    {}
    return 0;
}
