/*
 * Holds a model's vertices and indices twice, as client arrays and as GPU buffers, and carries
 * changes from the first to the second. initType has to run before a geometry is constructed,
 * because the constructor takes over the shared empty buffers' handles. Loading or cloning fills
 * the arrays, then createBuffers uploads them. Later edits arrive through a write mapping,
 * updateVertices or in-place deformation, each with its own upload path. A handle equal to the
 * shared one marks a geometry without a buffer of its own, and such a buffer is neither written
 * nor destroyed by the geometry.
 */
#include "engine/horde3d/resources/GeometryResource.h"

#include "engine/horde3d/device/GpuDevice.h"
#include "engine/horde3d/base/MessageLog.h"
#include "engine/horde3d/Modules.h"

namespace Horde3D
{

uint32_t GeometryResource::_defIndexBuffer = 0;
uint32_t GeometryResource::_defVertexBuffer = 0;
GeometryResource* GeometryResource::_mappedGeometry = nullptr;
int GeometryResource::_mappedWriteStream = 0;

void GeometryResource::initType()
{
    _defVertexBuffer = Modules::device().createVertexBuffer(0, nullptr);
    _defIndexBuffer = Modules::device().createIndexBuffer(0, nullptr);
}

// Geometries should be released before this: one still holding a shared handle would no longer
// match the zeroed defaults and would destroy that buffer again.
void GeometryResource::releaseType()
{
    Modules::device().destroyBuffer(_defVertexBuffer);
    Modules::device().destroyBuffer(_defIndexBuffer);
    _defVertexBuffer = _defIndexBuffer = 0;
}

GeometryResource::GeometryResource(const std::string& name, int flags) : Resource(Type, name, flags)
{
    initDefault();
}

GeometryResource::~GeometryResource()
{
    release();
}

Resource* GeometryResource::clone()
{
    auto* copy = new GeometryResource(_name, _flags);
    copy->_data = _data;
    copy->_loaded = _loaded;
    // The arrays are copied but the buffers are made anew, since two owners of one handle would
    // both destroy it.
    copy->createBuffers();
    return copy;
}

void GeometryResource::initDefault()
{
    _data = GeometryData();
    _indexBuffer = _defIndexBuffer;
    _posVBuf = _tanVBuf = _staticVBuf = _defVertexBuffer;
}

void GeometryResource::release()
{
    GpuDevice& device = Modules::device();
    // Zero means already released, which lets the destructor call this after an earlier release.
    if (_indexBuffer != 0 && _indexBuffer != _defIndexBuffer)
        device.destroyBuffer(_indexBuffer);
    for (uint32_t buf : {_posVBuf, _tanVBuf, _staticVBuf})
        if (buf != 0 && buf != _defVertexBuffer)
            device.destroyBuffer(buf);
    _indexBuffer = _posVBuf = _tanVBuf = _staticVBuf = 0;
    // Drops a pending write mapping, so that the static pointer doesn't outlive this geometry.
    if (_mappedGeometry == this)
    {
        _mappedGeometry = nullptr;
        _mappedWriteStream = 0;
    }
    _data = GeometryData();
}

// Overwrites the handles without destroying what they named, so call it while they are zero or
// shared. Positions take 12 bytes a vertex and the other two streams 28: 100 vertices need 1200,
// 2800 and 2800. The index buffer's size is the array's own byte count, whatever the index width.
void GeometryResource::createBuffers()
{
    _indexBuffer = _defIndexBuffer;
    _posVBuf = _tanVBuf = _staticVBuf = _defVertexBuffer;
    if (_data.vertexCount == 0 || _data.indexCount == 0)
        return;
    GpuDevice& device = Modules::device();
    uint32_t v = _data.vertexCount;
    _indexBuffer = device.createIndexBuffer(uint32_t(_data.indexData.size()), _data.indexData.data());
    _posVBuf = device.createVertexBuffer(v * 12, _data.positions.data());
    _tanVBuf = device.createVertexBuffer(v * 28, _data.tangents.data());
    _staticVBuf = device.createVertexBuffer(v * 28, _data.statics.data());
}

bool GeometryResource::load(const char* data, int size)
{
    if (!Resource::load(data, size))
        return false;
    MessageLog& log = Modules::messageLog();
    std::string error;
    std::vector<std::string> warnings;
    bool ok = readGeometryFile(reinterpret_cast<const uint8_t*>(data), size_t(size), _data, error, warnings);
    // Logged before the result is tested, so the warnings of a file that fails show up too.
    for (const std::string& w : warnings)
        log.writeWarning("Geometry resource '%s': %s", _name.c_str(), w.c_str());
    if (!ok)
        return raiseError(error);
    // This doesn't stop the load: the buffers are still created and the result is true.
    if (_data.kept32BitIndices)
        log.writeError("32bit indices not supported : %s", _name.c_str());
    createBuffers();
    return true;
}

int GeometryResource::getElemCount(int elem)
{
    if (elem == GeometryResData::GeometryElem)
        return 1;
    return Resource::getElemCount(elem);
}

int GeometryResource::getElemParamI(int elem, int elemIdx, int param)
{
    if (elem == GeometryResData::GeometryElem)
    {
        switch (param)
        {
        case GeometryResData::GeoIndexCountI:
            return int(_data.indexCount);
        case GeometryResData::GeoVertexCountI:
            return int(_data.vertexCount);
        case GeometryResData::GeoIndices16I:
            return _data.indices16 ? 1 : 0;
        default:
            break;
        }
    }
    return Resource::getElemParamI(elem, elemIdx, param);
}

void* GeometryResource::mapStream(int elem, int elemIdx, int stream, bool read, bool write)
{
    if ((read || write) && elem == GeometryResData::GeometryElem)
    {
        void* array = nullptr;
        switch (stream)
        {
        case GeometryResData::GeoIndexStream:
            array = _data.indexData.data();
            break;
        case GeometryResData::GeoVertPosStream:
            array = _data.positions.data();
            break;
        case GeometryResData::GeoVertTanStream:
            array = _data.tangents.data();
            break;
        case GeometryResData::GeoVertStaticStream:
            array = _data.statics.data();
            break;
        default:
            break;
        }
        // An empty array has no data to hand out; that counts as an invalid mapping.
        if (array != nullptr)
        {
            // A read mapping leaves no record, so unmapStream uploads nothing for it. The pointer
            // leads straight into the client array and is good until that array is replaced.
            if (write)
            {
                _mappedGeometry = this;
                _mappedWriteStream = stream;
            }
            return array;
        }
    }
    return Resource::mapStream(elem, elemIdx, stream, read, write);
}

void GeometryResource::unmapStream()
{
    if (_mappedGeometry == this && _mappedWriteStream != 0)
    {
        GpuDevice& device = Modules::device();
        uint32_t v = _data.vertexCount;
        switch (_mappedWriteStream)
        {
        case GeometryResData::GeoIndexStream:
            if (_indexBuffer != _defIndexBuffer)
                device.updateBufferData(_indexBuffer, 0, uint32_t(_data.indexData.size()), _data.indexData.data());
            break;
        case GeometryResData::GeoVertPosStream:
            if (_posVBuf != _defVertexBuffer)
                device.updateBufferData(_posVBuf, 0, v * 12, _data.positions.data());
            break;
        case GeometryResData::GeoVertTanStream:
            if (_tanVBuf != _defVertexBuffer)
                device.updateBufferData(_tanVBuf, 0, v * 28, _data.tangents.data());
            break;
        case GeometryResData::GeoVertStaticStream:
            if (_staticVBuf != _defVertexBuffer)
                device.updateBufferData(_staticVBuf, 0, v * 28, _data.statics.data());
            break;
        default:
            break;
        }
        _mappedGeometry = nullptr;
        _mappedWriteStream = 0;
    }
}

bool GeometryResource::updateVertices(uint32_t first, uint32_t count, const float* positions, const int16_t* normals,
                                      const float* texCoords1, const float* texCoords2)
{
    const uint32_t v = _data.vertexCount;
    // Comparing count with v - first avoids a 32 bit wrap: with v = 100, first = 90 and count =
    // 4294967290 the sum would wrap to 84 and pass, while 100 - 90 = 10 rejects it. first is
    // tested before, so the subtraction can't wrap either.
    if (first > v || count > v - first || _posVBuf == _defVertexBuffer || _data.positions.size() < v ||
        _data.tangents.size() < v || _data.statics.size() < v)
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (positions)
            for (size_t k = 0; k < 3; ++k)
                _data.positions[first + i][k] = positions[i * 3 + k];
        // Just the normal changes; the rest of the tangent record keeps its values and is uploaded
        // along with it, as the update below sends whole 28 byte records.
        if (normals)
            for (size_t k = 0; k < 3; ++k)
                _data.tangents[first + i].normal[k] = int16ToUnit(normals[i * 3 + k]);
        VertexStatic& s = _data.statics[first + i];
        if (texCoords1)
        {
            s.u0 = texCoords1[i * 2];
            s.v0 = texCoords1[i * 2 + 1];
        }
        if (texCoords2)
        {
            s.u1 = texCoords2[i * 2];
            s.v1 = texCoords2[i * 2 + 1];
        }
    }
    GpuDevice& device = Modules::device();
    // Offsets and sizes are in bytes: first = 10 and count = 5 write 60 bytes from byte 120 of the
    // positions.
    if (positions)
        device.updateBufferData(_posVBuf, first * 12, count * 12, &_data.positions[first]);
    if (normals)
        device.updateBufferData(_tanVBuf, first * 28, count * 28, &_data.tangents[first]);
    if (texCoords1 || texCoords2)
        device.updateBufferData(_staticVBuf, first * 28, count * 28, &_data.statics[first]);
    return true;
}

// Sends whole arrays, as no record is kept of which vertices were deformed. The static stream
// isn't part of the deformation and is left out.
void GeometryResource::uploadDeformedData()
{
    GpuDevice& device = Modules::device();
    uint32_t v = _data.vertexCount;
    if (!_data.positions.empty() && _posVBuf != _defVertexBuffer)
        device.updateBufferData(_posVBuf, 0, v * 12, _data.positions.data());
    if (!_data.tangents.empty() && _tanVBuf != _defVertexBuffer)
        device.updateBufferData(_tanVBuf, 0, v * 28, _data.tangents.data());
}

} // namespace Horde3D
