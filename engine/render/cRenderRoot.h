#pragma once

#include "engine/core/FastDelegate.h"
#include "engine/core/cEvent.h"
#include "engine/core/cSingleton.h"
#include "engine/horde3d/Horde3D.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Tesk
{

class cRenderResource;

// The engine service that owns the renderer: starts it, keeps the folders in which resource files
// are looked up per resource type, loads every declared resource once a frame, releases
// unreferenced ones, forwards the renderer's errors to the engine log and tells cameras when the
// screen size changes. One instance (cSingleton<cRenderRoot>::mSingleton), created by the engine
// root after the file manager; main thread only.
class cRenderRoot : public cSingleton<cRenderRoot>
{
public:
    using tResizeEvent = cEvent<fastdelegate::FastDelegate0<void>>;

    // Resource type ids 0..101 have a folder list.
    static const int kMaxResourceType = 101;

    // Starts the renderer on the current GL context ("h3dInit Failed" when that fails, and the
    // engine goes on without drawing) and sets trilinear filtering, anisotropy 8 and no
    // multisampling.
    cRenderRoot();
    ~cRenderRoot();
    cRenderRoot(const cRenderRoot&) = delete;
    cRenderRoot& operator=(const cRenderRoot&) = delete;

    // Once a frame: closes the renderer's frame, loads every resource still waiting for data,
    // then releases unreferenced resources.
    void update();
    // Loads one resource now from the files the folder lists find; a missing file leaves the
    // resource with its default content ("Missing File:%s") so it is not retried.
    void loadResource(H3DRes res);
    void loadResource(cRenderResource& res);
    // Deletes unreferenced models, geometries, animations, materials and textures (shader code,
    // shaders and pipelines stay).
    void releaseUnusedResources();

    // A folder text ends with "/" and is put in front of resource names as it stands. Adding a
    // folder that is listed already moves it to the end.
    void addResourceFolder(int type, const std::string& folder);
    void removeResourceFolder(int type, const std::string& folder);
    // The engine's own folders: its textures, shader code, materials, shaders and pipelines.
    void addEngineResourceFolders();
    const std::vector<std::string>& getResourceFolders(int type) const;

    // Pixels; 320 x 240 until first set. Setting fires the resize event.
    void setScreenSize(int32_t width, int32_t height);
    int32_t getScreenWidth() const { return mScreenWidth; }
    int32_t getScreenHeight() const { return mScreenHeight; }
    tResizeEvent& getResizeEvent() { return mResizeEvent; }

    // A renderer statistic, read with its reset flag set.
    float getStat(int id);
    bool setOption(int id, float value);
    void setShaderPreambles(const char* vertexText, const char* fragmentText, const char* effectText);

    // The file monitor's listener: reloads the resource a changed file belongs to.
    void onFileChanged(const char* fileName);
    // Writes the renderer's queued errors to the engine log ("Horde3D %s", level 4); other
    // messages are dropped.
    void flushEngineMessages();

private:
    // The file that holds the resource, as the file manager finds it; false when none does.
    bool findResourceFile(int type, const std::string& name, std::string& foundPath, std::vector<uint8_t>& bytes);

    std::vector<std::vector<std::string>> mFolders;
    int32_t mScreenWidth = 320;
    int32_t mScreenHeight = 240;
    tResizeEvent mResizeEvent;
};

// Text helpers of model loading, exposed for tests.

// Replaces "$path$" with the folder of the found file (before its last '/') and
// "$path_and_name$" with folder + "/" + the file name without extension, left to right.
std::string expandModelPathMacros(const std::string& text, const std::string& foundPath);

// Cuts the "<Materials>...</Materials>" block out of an XML model text and declares and loads
// every "<Material ...>...</Material>" in it as the material resource "<base>#<first attribute
// value>". Texts without the block stay as they are.
std::string extractEmbeddedMaterials(const std::string& text, const std::string& base);

} // namespace Tesk
