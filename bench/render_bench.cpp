// Frame time of a few hundred meshes drawn through the engine's forward pipeline into a
// 960 x 640 render target on llvmpipe, split into the renderer's own work on the main thread and
// the GL driver's.
#include "bench/FrameTiming.h"
#include "engine/horde3d/scene/CameraNode.h"
#include "engine/horde3d/base/FrameStats.h"
#include "engine/horde3d/device/GpuDevice.h"
#include "engine/horde3d/Horde3D.h"
#include "engine/horde3d/Modules.h"
#include "engine/horde3d/resources/ResourceRegistry.h"
#include "engine/horde3d/resources/TextureResource.h"
#include "engine/horde3d/formats/GeometryFile.h"
#include "testing/FileText.h"
#include "testing/GlContext.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{

const int Width = 960;
const int Height = 640;
const int Grid = 20; // 400 models, about a third of them outside the view

bool loadText(H3DRes res, const std::string& text)
{
    return !text.empty() && h3dLoadResource(res, text.data(), int(text.size()));
}

// A unit cube with a normal per face.
std::vector<uint8_t> cubeGeometry()
{
    Horde3D::GeometrySource src;
    // Normal, then two axes spanning the face in counter-clockwise order seen from outside.
    const float faces[6][3][3] = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                                  {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                                  {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
    for (const auto& face : faces)
    {
        const float* f = face[0];
        const float* u = face[1];
        const float* v = face[2];
        uint32_t base = uint32_t(src.positions.size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners)
        {
            src.positions.push_back({0.5f * (f[0] + c[0] * u[0] + c[1] * v[0]),
                                     0.5f * (f[1] + c[0] * u[1] + c[1] * v[1]),
                                     0.5f * (f[2] + c[0] * u[2] + c[1] * v[2])});
            src.normals.push_back({f[0], f[1], f[2]});
            src.tangents.push_back({u[0], u[1], u[2], 1});
            src.texCoords1.push_back({c[0] * 0.5f + 0.5f, c[1] * 0.5f + 0.5f});
            src.jointIndices.push_back({0, 0, 0, 0});
            src.weights.push_back({255, 0, 0, 0});
        }
        for (uint32_t i : {0u, 1u, 2u, 2u, 3u, 0u})
            src.indices.push_back(base + i);
    }
    src.joints.push_back(Horde3D::Mat4());
    std::vector<uint8_t> bytes;
    std::string error;
    Horde3D::writeGeometryFile(src, bytes, error);
    return bytes;
}

struct Scene
{
    bool ok = false;
    int camera = 0;
};

Scene& scene()
{
    static Scene s = [] {
        Scene out;
        if (!testing_support::GlContext::get().ok() || !h3dInit())
            return out;
        const std::string data = std::string(RENDER_BENCH_DATA_DIR) + "/engine/horde3d/";
        H3DRes pipeline = h3dDeclareResource(H3DResTypes::Pipeline, "pipelines/forward.pipeline", 0);
        H3DRes shader = h3dDeclareResource(H3DResTypes::Shader, "shaders/model.shader", 0);
        H3DRes material = h3dDeclareResource(H3DResTypes::Material, "materials/model.material", 0);
        H3DRes geometry = h3dDeclareResource(H3DResTypes::Geometry, "cube.geo", 0);
        H3DRes model = h3dDeclareResource(H3DResTypes::Model, "cube.h3d", 0);
        std::vector<uint8_t> cube = cubeGeometry();
        h3dLoadResource(geometry, reinterpret_cast<const char*>(cube.data()), int(cube.size()));
        loadText(model,
                 "<Model name=\"cube\" geometry=\"cube.geo\"><Mesh name=\"box\" material=\"materials/model.material\""
                 " batchStart=\"0\" batchCount=\"36\" vertRStart=\"0\" vertREnd=\"23\"/></Model>");
        loadText(pipeline, testing_support::readFileText(data + "pipelines/forward.pipeline"));
        loadText(shader, testing_support::readFileText(data + "shaders/model.shader"));
        loadText(material, testing_support::readFileText(data + "materials/model.material"));
        // What the shader and the pipeline still wait for (included code, the linked material).
        for (int i = 0; H3DRes res = h3dNextUnloadedResource(i);)
        {
            std::string prefix = h3dGetResType(res) == H3DResTypes::Code ? "shaders/" : "";
            if (!loadText(res, testing_support::readFileText(data + prefix + h3dGetResName(res))))
                ++i;
        }

        auto* target = new Horde3D::TextureResource("frame", Width, Height, 1, 1, 0x20 | 0x200);
        H3DRes targetRes = Horde3D::Modules::resources().addNonExistingResource(*target, true);
        out.camera = h3dAddCameraNode(H3DRootNode, "", pipeline);
        h3dSetNodeParamI(out.camera, 601, targetRes);
        h3dSetNodeParamI(out.camera, 610, Width);
        h3dSetNodeParamI(out.camera, 611, Height);
        h3dSetNodeParamF(out.camera, 602, 0, -0.075f);
        h3dSetNodeParamF(out.camera, 603, 0, 0.075f);
        h3dSetNodeParamF(out.camera, 604, 0, -0.05f);
        h3dSetNodeParamF(out.camera, 605, 0, 0.05f);
        h3dSetNodeTransform(out.camera, 0, 8, 0, -30, 0, 0, 1, 1, 1);
        for (int z = 0; z < Grid; ++z)
            for (int x = 0; x < Grid; ++x)
            {
                int node = h3dAddModel(H3DRootNode, model);
                h3dSetNodeTransform(node, float(x - Grid / 2) * 2.5f, 0, -3.0f - float(z) * 2.5f, 0,
                                    float(x * 7 + z * 13), 0, 1, 1, 1);
            }
        out.ok = h3dIsResLoaded(pipeline) && targetRes != 0;
        return out;
    }();
    return s;
}

// Per frame: "frame_ms" the whole frame until the driver has finished it; "main_cpu_ms" the main
// thread's CPU time inside h3dRender: the renderer's own work (culling, queues, state, uniforms)
// plus the driver's command recording on the calling thread; "culling_ms" culling and queue
// building alone; "gl_ms" the rest of the frame, which the driver's rasteriser threads take. A
// profile splits main_cpu_ms further (the renderer's code is a small part of it).
void BM_ForwardFrame(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ok)
    {
        state.SkipWithError("scene did not load");
        return;
    }
    h3dRender(s.camera); // shaders compile on first use
    glFinish();
    h3dGetStat(H3DStats::CullingTime, true);
    h3dGetStat(H3DStats::BatchCount, true);
    double cpuMs = 0, frameMs = 0;
    for (auto _ : state)
    {
        timeGlFrame([&] { h3dRender(s.camera); }, cpuMs, frameMs);
    }
    double frames = double(state.iterations());
    state.counters["frame_ms"] = frameMs / frames;
    state.counters["main_cpu_ms"] = cpuMs / frames;
    state.counters["gl_ms"] = (frameMs - cpuMs) / frames;
    state.counters["culling_ms"] = h3dGetStat(H3DStats::CullingTime, true) / frames;
    state.counters["batches"] = h3dGetStat(H3DStats::BatchCount, true) / frames;
}
BENCHMARK(BM_ForwardFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
