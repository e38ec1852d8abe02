#pragma once

#include "engine/core/cTaskManager.h"
#include "engine/horde3d/Horde3D.h"

#include <string>

namespace Tesk
{

// The engine's handle to one renderer resource. While the handle is not 0 the object holds one
// renderer user reference, taken by the constructors and dropped by the destructor. Main thread
// only: the constructors, loadFromFile, loadDefault and unload report other threads (and go on).
class cRenderResource
{
public:
    // Adds a reference when the handle is not 0 (the caller keeps its own).
    explicit cRenderResource(H3DRes res = 0);
    cRenderResource(const cRenderResource& other);
    cRenderResource& operator=(const cRenderResource&) = delete;
    virtual ~cRenderResource();

    H3DRes getHandle() const { return mRes; }
    // A copy under a new name; the returned handle carries no reference of its own any more, so
    // the caller wraps it in a cRenderResource to keep it.
    H3DRes clone(const char* newName) const;
    // The renderer's name of the resource, "" for handle 0.
    std::string getName() const;
    bool isLoaded() const;
    // Loads the resource now through the render root when it is not loaded yet.
    void loadFromFile();
    // Gives the resource its default content (no data); nothing for handle 0.
    void loadDefault();
    // Frees the content; the resource returns to the load queue.
    void unload();

protected:
    // Takes over a reference the caller already holds (a declaration's).
    struct sAdopt
    {};
    cRenderResource(H3DRes res, sAdopt) : mRes(res) {}

    H3DRes mRes = 0;
};

} // namespace Tesk
