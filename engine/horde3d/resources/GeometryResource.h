#pragma once

#include "engine/horde3d/resources/Resource.h"
#include "engine/horde3d/formats/GeometryFile.h"

#include <string>

namespace Horde3D
{

struct GeometryResData
{
    enum List
    {
        GeometryElem = 200,
        GeoIndexCountI = 201,
        GeoVertexCountI = 202,
        GeoIndices16I = 203,
        GeoIndexStream = 204,
        GeoVertPosStream = 205,
        GeoVertTanStream = 206,
        GeoVertStaticStream = 207
    };
};

// Vertex and index data of a model ("H3DG" files, versions 5 and 6): client arrays kept for
// morphing, skinning and mapping, and their GPU copies (one index and three vertex buffers of
// the render device). A geometry without vertices or indices uses the two shared empty buffers.
// Main thread only.
class GeometryResource : public Resource
{
public:
    static const int Type = 2;

    // Create and destroy the shared empty buffers; registered with the resource type, so they run
    // once the render device is initialised.
    static void initType();
    static void releaseType();
    static Resource* factoryFunc(const std::string& name, int flags) { return new GeometryResource(name, flags); }

    GeometryResource(const std::string& name, int flags);
    ~GeometryResource() override;

    Resource* clone() override;
    void initDefault() override;
    void release() override;
    bool load(const char* data, int size) override;

    int getElemCount(int elem) override;
    int getElemParamI(int elem, int elemIdx, int param) override;
    // Streams 204-207 of element 200 map the client arrays; a write mapping uploads the whole
    // array at unmap. One geometry stream may be mapped for writing at a time, engine-wide.
    void* mapStream(int elem, int elemIdx, int stream, bool read, bool write) override;
    void unmapStream() override;

    // Replaces vertices first .. first + count - 1 in the client arrays and uploads only that range
    // of each buffer: positions (3 floats), normals (3 int16, value x 32767) and texture coordinates
    // 1 and 2 (2 floats each) of a vertex, as a geometry built from arrays has them; a null array
    // leaves its stream as it is. False, nothing changed, for a range beyond the vertices.
    bool updateVertices(uint32_t first, uint32_t count, const float* positions, const int16_t* normals,
                        const float* texCoords1, const float* texCoords2);
    // Writes the (morphed or skinned) positions and tangent records into their buffers.
    void uploadDeformedData();

    uint32_t getIndexBuffer() const { return _indexBuffer; }
    uint32_t getPosVertBuffer() const { return _posVBuf; }
    uint32_t getTanVertBuffer() const { return _tanVBuf; }
    uint32_t getStaticVertBuffer() const { return _staticVBuf; }
    uint32_t getIndexCount() const { return _data.indexCount; }
    uint32_t getVertCount() const { return _data.vertexCount; }
    bool uses16BitIndices() const { return _data.indices16; }
    const GeometryData& data() const { return _data; }
    // Client arrays that morphing and skinning change in place before uploadDeformedData.
    std::vector<std::array<float, 3>>& positions() { return _data.positions; }
    std::vector<VertexTangent>& tangents() { return _data.tangents; }

private:
    void createBuffers();

    GeometryData _data;
    uint32_t _indexBuffer = 0, _posVBuf = 0, _tanVBuf = 0, _staticVBuf = 0;

    static uint32_t _defIndexBuffer;
    static uint32_t _defVertexBuffer;
    // The geometry and stream mapped for writing (engine-wide), or null and 0.
    static GeometryResource* _mappedGeometry;
    static int _mappedWriteStream;
};

} // namespace Horde3D
