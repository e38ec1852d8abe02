#pragma once

#include <cstdint>
#include <string>

namespace Horde3D
{

// Base of every renderer resource (model, geometry, animation, material, code, shader, texture,
// pipeline, particle effect). A resource has a fixed type and handle, a case-insensitive name and
// two reference counts: engine references (held by other engine objects through SmartResPtr) and
// user references (held through handles by the call layer's users). Only the registry's purge
// deletes a resource, once both counts are 0. Main thread only.
class Resource
{
public:
    Resource(int type, const std::string& name, int flags);
    virtual ~Resource();

    // A copy of this resource with both counts 0, or null when the type cannot be cloned
    // (reported).
    virtual Resource* clone();
    // Resets the content to the type's empty default.
    virtual void initDefault();
    // Frees data and GPU objects and drops the references held on other resources.
    virtual void release();
    // Every subclass calls this first and parses data only when it returns true. False when the
    // resource is loaded already (silently) or when there is no data: that is reported and the
    // resource is never offered for loading again.
    virtual bool load(const char* data, int size);

    // The element-parameter interface of the call layer. A subclass answers the element and
    // parameter ids it knows and defers to these for the rest, which report the misuse and give
    // the neutral value.
    virtual int getElemCount(int elem);
    virtual int getElemParamI(int elem, int elemIdx, int param);
    virtual void setElemParamI(int elem, int elemIdx, int param, int value);
    virtual float getElemParamF(int elem, int elemIdx, int param, int compIdx);
    virtual void setElemParamF(int elem, int elemIdx, int param, int compIdx, float value);
    virtual const char* getElemParamStr(int elem, int elemIdx, int param);
    virtual void setElemParamStr(int elem, int elemIdx, int param, const char* value);
    virtual void* mapStream(int elem, int elemIdx, int stream, bool read, bool write);
    virtual void unmapStream();

    // release, then initDefault, then not loaded. A resource marked not loadable stays so.
    void unload();
    // The first element index whose string parameter equals value exactly, or -1.
    int findElem(int elem, int param, const char* value);

    int getType() const { return _type; }
    const std::string& getName() const { return _name; }
    int getHandle() const { return _handle; }
    int getFlags() const { return _flags; }
    bool isLoaded() const { return _loaded; }
    bool isNoQuery() const { return _noQuery; }
    uint32_t getRefCount() const { return _refCount; }
    uint32_t getUserRefCount() const { return _userRefCount; }

    // Engine references; a count never goes below 0.
    void addRef() { ++_refCount; }
    void subRef()
    {
        if (_refCount > 0)
            --_refCount;
    }

protected:
    // Logs "<type name> resource '<name>': <message>", with " (line N)" when line >= 0.
    void logError(const std::string& message, int line = -1) const;
    // A failed load: drops what was read so far, logs the error and returns false.
    bool raiseError(const std::string& message, int line = -1);

    int _type;
    std::string _name;
    int _handle = 0;
    int _flags;
    uint32_t _refCount = 0;
    uint32_t _userRefCount = 0;
    bool _loaded = false;
    bool _noQuery;

    friend class ResourceRegistry;
};

// An engine reference to a resource: holds one count of its refCount while it points to it.
template <class T> class SmartResPtr
{
public:
    SmartResPtr(T* res = nullptr) : _res(res) { acquire(); }
    SmartResPtr(const SmartResPtr& other) : _res(other._res) { acquire(); }
    ~SmartResPtr() { releaseRef(); }

    SmartResPtr& operator=(const SmartResPtr& other) { return *this = other._res; }
    SmartResPtr& operator=(T* res)
    {
        if (res != _res)
        {
            releaseRef();
            _res = res;
            acquire();
        }
        return *this;
    }

    T* operator->() const { return _res; }
    T& operator*() const { return *_res; }
    T* get() const { return _res; }
    explicit operator bool() const { return _res != nullptr; }

private:
    void acquire()
    {
        if (_res)
            _res->addRef();
    }
    void releaseRef()
    {
        if (_res)
            _res->subRef();
        _res = nullptr;
    }

    T* _res;
};

typedef SmartResPtr<Resource> PResource;

} // namespace Horde3D
