#pragma once

// The renderer's whole outside interface: free functions over integer handles, numbers, texts and
// caller-owned buffers. Every call runs on the main thread, the one that owns the GL context.
// No call throws or stops the program: a bad handle, pointer or parameter id queues a message
// (read with h3dPopMessage) and the call returns its neutral value (0, -1, false, "", null, NaN
// or the smallest 32-bit integer).

#include <cstdint>

// A resource handle: the resource's slot index in the registry plus 1; 0 names no resource.
// A handle can name a different resource once the first one has been purged.
typedef int H3DRes;

// A scene-node handle: the node's slot index plus 1; 0 names no node. Handle 1 (H3DRootNode)
// names the scene's root level and is accepted only as the parent of creating calls.
typedef int H3DNodeId;

const H3DNodeId H3DRootNode = 1;

struct H3DResTypes
{
    enum List
    {
        Undefined = 0,
        Model = 1,
        Geometry = 2,
        Animation = 3,
        Material = 4,
        Code = 5,
        Shader = 6,
        Texture = 7,
        Pipeline = 8,
        ParticleEffect = 101
    };
};

struct H3DNodeTypes
{
    enum List
    {
        Undefined = 0,
        Model = 1,
        Mesh = 2,
        Joint = 3,
        Light = 4,
        Camera = 5,
        Terrain = 100,
        ParticleEffect = 101
    };
};

struct H3DResFlags
{
    enum Flags
    {
        // The resource is never offered for loading (h3dNextUnloadedResource skips it).
        NoQuery = 1
    };
};

// Engine options, read and written as floats. Integer options round to the nearest integer
// (halves to even); switches are on for any value other than 0 and read back as 1 or 0.
struct H3DOptions
{
    enum List
    {
        MaxLogLevel = 1,        // messages above this level are not queued (default 4)
        MaxNumMessages = 2,     // message queue capacity (default 512)
        TrilinearFiltering = 3, // switch, default on
        MaxAnisotropy = 4,      // default 1
        SRGBLinearization = 5,  // switch, default off
        LoadTextures = 6,       // switch, default on
        FastAnimation = 7,      // switch, default on
        ShadowMapSize = 8,      // 128, 256, 512, 1024 (default) or 2048
        SampleCount = 9,        // upper limit of render-target multisampling (default 0)
        WireframeMode = 10,     // switch, default off
        DebugViewMode = 11,     // switch, default off
        DumpFailedShaders = 12, // switch, default off
        GatherTimeStats = 13,   // switch, default on
        SkipTopMipLevels = 14,  // largest mip levels dropped at texture load (default 0)
        NoDepthCompare = 15     // switch, default off: never set depth-compare sampling
    };
};

// Frame statistics read by h3dGetStat; counters are reset by reading with reset = true.
struct H3DStats
{
    enum List
    {
        TriCount = 100,             // triangles drawn
        BatchCount = 101,           // draw batches
        LightPassCount = 102,       // light passes
        FrameTime = 103,            // last frame's time in milliseconds
        AnimationTime = 104,        // animation update time in milliseconds
        GeoUpdateTime = 105,        // geometry (skinning) update time in milliseconds
        ForwardLightsGPUTime = 106, // GPU timers: -1 on a device without timer queries
        DeferredLightsGPUTime = 107,
        ShadowsGPUTime = 108,
        TextureVMem = 109,  // texture memory in mebibytes
        GeometryVMem = 110, // buffer memory in mebibytes
        CullingTime = 111   // culling and queue building in milliseconds
    };
};

// Engine

// The first call starts the engine (modules, render device) on the current GL context and
// returns whether that worked; every later call only resets the pixel unpack alignment to 1 and
// returns true.
bool h3dInit();

// Closes a frame: the frame-time statistic takes the time since the previous call.
void h3dEndFrame();

// Removes the oldest queued message and returns its text ("" when the queue is empty, outputs
// then untouched). level (1 error, 2 warning, 3 information, 4 debug) and time (seconds since the
// queue was created) are written when given. The text stays valid until the next call.
const char* h3dPopMessage(int* level, float* time);

// Option ids: H3DOptions; statistic ids: H3DStats. Unknown ids are reported.
float h3dGetOption(int option);
bool h3dSetOption(int option, float value);
float h3dGetStat(int param, bool reset);

// Preambles prepended to every vertex program, fragment program and shader effect text
// compiled from now on. Null counts as empty.
void h3dSetShaderPrefixes(const char* vertexShaderPrefix, const char* fragmentShaderPrefix, const char* effectPrefix);

// Resources

int h3dGetResType(H3DRes res);
// Valid until the resource is renamed or purged.
const char* h3dGetResName(H3DRes res);
// The next resource after start (0 = from the first) of that type (0 = any), or 0.
H3DRes h3dNextResource(int type, H3DRes start);
// Case-insensitive; type 0 matches nothing.
H3DRes h3dFindResourceByName(int type, const char* name);
// Finds (case-insensitively) or creates an unloaded resource and takes a user reference on it.
// An empty name always creates a new resource that is never offered for loading. 0 for an
// unknown type.
H3DRes h3dDeclareResource(int type, const char* name, int flags);
void h3dAddResourceRef(H3DRes res);
// A copy with one user reference; an empty name gives "<source name>|<handle>".
H3DRes h3dCloneResource(H3DRes sourceRes, const char* name);
// Drops one user reference and returns how many remain (-1 for a bad handle). The resource is
// deleted later, by h3dPurgeUnusedResources, once no engine or user reference is left.
int h3dRemoveResource(H3DRes res);
bool h3dIsResLoaded(H3DRes res);
// Loads the resource from data (read during the call only). False when the resource was loaded
// already or the data does not parse; without data (null or size <= 0) the resource keeps its
// default content, stays unloaded and is not offered for loading again.
bool h3dLoadResource(H3DRes res, const char* data, int size);
// Frees the content, restores the default and marks the resource not loaded.
void h3dUnloadResource(H3DRes res);
int h3dGetResElemCount(H3DRes res, int elem);
// The first element index whose string parameter equals value (case-sensitive), or -1.
int h3dFindResElem(H3DRes res, int elem, int param, const char* value);
int h3dGetResParamI(H3DRes res, int elem, int elemIdx, int param);
void h3dSetResParamI(H3DRes res, int elem, int elemIdx, int param, int value);
float h3dGetResParamF(H3DRes res, int elem, int elemIdx, int param, int compIdx);
const char* h3dGetResParamStr(H3DRes res, int elem, int elemIdx, int param);
void* h3dMapResStream(H3DRes res, int elem, int elemIdx, int stream, bool read, bool write);
void h3dUnmapResStream(H3DRes res);
// Replaces vertices first .. first + count - 1 of a loaded geometry and uploads only those: per
// vertex 3 position floats, 3 normal int16 (value x 32767), 2 floats of each texture coordinate set;
// a null array keeps its stream. False, nothing changed, for a range beyond the vertices.
bool h3dUpdateGeometryVertices(H3DRes geometryRes, int first, int count, const float* positions, const int16_t* normals,
                               const float* texCoords1, const float* texCoords2);
// The index-th (0-based, slot order) resource that waits for data, or 0 when there are fewer.
H3DRes h3dNextUnloadedResource(int index);
// Deletes every resource of the type (0 = all) that has neither engine nor user references,
// including those that become unreferenced by the deletions.
void h3dPurgeUnusedResources(int type);
// A 2D texture (depth 1) made in memory, with one user reference; 0 when the name is taken.
// Flags as for textures (renderable textures get a render buffer and can be camera outputs).
H3DRes h3dCreateTexture(const char* name, int width, int height, int format, int flags);
// Sets the named uniform's four values; a missing one is appended when addWhenMissing is set,
// else false.
bool h3dSetMaterialUniform(H3DRes materialRes, const char* name, float a, float b, float c, float d,
                           bool addWhenMissing);
// Points the named sampler at a texture with a minimum level of detail (sampler value); a missing
// sampler is appended when addWhenMissing is set, else false.
bool h3dSetMaterialSampler(H3DRes materialRes, const char* name, H3DRes textureRes, int samplerValue,
                           bool addWhenMissing);
bool h3dSetMaterialShaderFlag(H3DRes materialRes, const char* flagName, bool enabled);
// The pixels of the render buffer behind a renderable texture (buffer index as for render
// buffers). Outputs may be null; false for a texture without a render buffer.
bool h3dGetTextureRenderTargetData(H3DRes texRes, int bufIndex, int* width, int* height, int* compCount,
                                   void* dataBuffer, int bufferSize);

// Scene nodes. Every call checks the node handle ("Invalid node handle in <call>"). Model,
// light and camera nodes sit at the root level (parent H3DRootNode); meshes and joints hang
// below a model. Rotations are in degrees; matrices are 16 floats, column-major.

int h3dGetNodeType(H3DNodeId node);
// The child at index of a model, mesh or joint node, or 0.
H3DNodeId h3dGetNodeChild(H3DNodeId node, int index);
// A model node with its meshes and joints, from a loaded model resource.
H3DNodeId h3dAddModel(H3DNodeId parent, H3DRes modelRes);
// Removes the node with its subtree; the handles are reused, last freed first.
void h3dRemoveNode(H3DNodeId node);
// Outputs may be null.
void h3dGetNodeTransform(H3DNodeId node, float* tx, float* ty, float* tz, float* rx, float* ry, float* rz, float* sx,
                         float* sy, float* sz);
void h3dSetNodeTransform(H3DNodeId node, float tx, float ty, float tz, float rx, float ry, float rz, float sx, float sy,
                         float sz);
// Pointers to the node's matrices, brought up to date first; valid while the node lives.
void h3dGetNodeTransMats(H3DNodeId node, const float** relMat, const float** absMat);
void h3dSetNodeTransMat(H3DNodeId node, const float* mat4x4);
int h3dGetNodeParamI(H3DNodeId node, int param);
void h3dSetNodeParamI(H3DNodeId node, int param, int value);
float h3dGetNodeParamF(H3DNodeId node, int param, int compIdx);
void h3dSetNodeParamF(H3DNodeId node, int param, int compIdx, float value);
const char* h3dGetNodeParamStr(H3DNodeId node, int param);
void h3dSetNodeParamStr(H3DNodeId node, int param, const char* value);
int h3dGetNodeFlags(H3DNodeId node);
void h3dSetNodeFlags(H3DNodeId node, int flags, bool recursive);
// The world box after bringing every changed node up to date. Outputs may be null.
void h3dGetNodeAABB(H3DNodeId node, float* minX, float* minY, float* minZ, float* maxX, float* maxY, float* maxZ);
H3DNodeId h3dAddModelNode(H3DNodeId parent, const char* name, H3DRes geometryRes);
// primType: 0 triangles, 1 triangle strip, anything else lines.
H3DNodeId h3dAddMeshNode(H3DNodeId parent, const char* name, H3DRes materialRes, int primType, int batchStart,
                         int batchCount, int vertRStart, int vertREnd);
// Animation resource 0 clears the stage.
void h3dSetupModelAnimStage(H3DNodeId modelNode, int stage, H3DRes animationRes, int layer, const char* startNode,
                            bool additive);
void h3dSetModelAnimParams(H3DNodeId modelNode, int stage, float time, float weight);
// flags: 1 animation, 2 geometry (software skinning).
void h3dUpdateModel(H3DNodeId modelNode, int flags);
// The name is not used: lights and cameras have empty names.
H3DNodeId h3dAddLightNode(H3DNodeId parent, const char* name, H3DRes materialRes, const char* lightingContext,
                          const char* shadowContext);
H3DNodeId h3dAddCameraNode(H3DNodeId parent, const char* name, H3DRes pipelineRes);
void h3dGetCameraProjMat(H3DNodeId cameraNode, float* projMat);
// Draws the scene through the camera's pipeline into its output texture or the frame buffer.
void h3dRender(H3DNodeId cameraNode);
// Re-creates the pipeline's render targets for a new base size.
void h3dResizePipelineBuffers(H3DRes pipeRes, int width, int height);
