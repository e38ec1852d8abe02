/*
 * Feeds resource data to the renderer and does its per-frame upkeep. update takes waiting
 * resources one by one through loadResource, which trims the name, has findResourceFile search the
 * folder lists in mFolders and hands the bytes over; unreferenced resources are purged after that.
 * Model texts first have their path macros expanded and their embedded materials split off as
 * resources of their own. A resource without a file gets default content, so the queue still
 * drains.
 */
#include "engine/render/cRenderRoot.h"

#include "engine/core/cFileManager.h"
#include "engine/core/cLogger.h"
#include "engine/core/cPath.h"
#include "engine/render/cRenderResource.h"

#include <algorithm>

namespace Tesk
{

namespace
{
const char kMaterialsOpen[] = "<Materials>";
const char kMaterialsClose[] = "</Materials>";
const char kMaterialOpen[] = "<Material";
const char kMaterialClose[] = "</Material>";

// Goes on behind the inserted value, so a value that contains the macro is not expanded again. The
// macro must not be empty: an empty one matches at every position and the loop would not end.
void replaceAll(std::string& text, const std::string& macro, const std::string& value)
{
    size_t pos = 0;
    while ((pos = text.find(macro, pos)) != std::string::npos)
    {
        text.replace(pos, macro.size(), value);
        pos += value.size();
    }
}
} // namespace

std::string expandModelPathMacros(const std::string& text, const std::string& foundPath)
{
    std::string dir, name;
    splitPath(foundPath, &dir, &name, nullptr);
    std::string out = text;
    // "$path_and_name$" does not contain "$path$", so the two passes cannot touch each other's
    // results, and each pass runs left to right.
    replaceAll(out, "$path_and_name$", dir + "/" + name);
    replaceAll(out, "$path$", dir);
    return out;
}

std::string extractEmbeddedMaterials(const std::string& text, const std::string& base)
{
    const size_t open = text.find(kMaterialsOpen);
    const size_t close = open == std::string::npos ? std::string::npos : text.find(kMaterialsClose, open);
    if (open == std::string::npos || close == std::string::npos)
        return text;
    const size_t blockEnd = close + sizeof(kMaterialsClose) - 1;
    // Taken from the start of the text, so offsets into text and block are the same, and ended at
    // the closing tag so that no search runs past it.
    const std::string block = text.substr(0, blockEnd);

    // Starts behind the opening tag, because "<Material" is also the beginning of "<Materials>"
    // and would match there.
    size_t pos = block.find(kMaterialOpen, open + sizeof(kMaterialsOpen) - 1);
    // The smallest element that can hold a name, with the block's end after it, needs 23 bytes.
    while (pos != std::string::npos && blockEnd - pos >= 23)
    {
        const size_t end = block.find(kMaterialClose, pos);
        if (end == std::string::npos)
            break;
        const size_t elemEnd = end + sizeof(kMaterialClose) - 1;
        const size_t q1 = block.find('"', pos);
        const size_t q2 = q1 == std::string::npos ? q1 : block.find('"', q1 + 1);
        if (q2 == std::string::npos || q2 > elemEnd)
            break;
        // The name is the first quoted value, whatever its attribute is called: base "cars/body"
        // and name="paint" give "cars/body#paint".
        const std::string resName = base + "#" + block.substr(q1 + 1, q2 - q1 - 1);
        const std::string element = block.substr(pos, elemEnd - pos);
        H3DRes res = h3dDeclareResource(H3DResTypes::Material, resName.c_str(), 0);
        if (res != 0)
        {
            // The size counts the NUL after the element; the model's meshes keep the material.
            h3dLoadResource(res, element.c_str(), int(element.size() + 1));
            // Gives back the declaration's reference. The material then lasts until the next
            // releaseUnusedResources, so the model text has to be loaded before that, as
            // loadResource does.
            h3dRemoveResource(res);
        }
        pos = block.find(kMaterialOpen, elemEnd);
    }
    // The whole block goes, even when the loop stopped early at an incomplete element.
    return text.substr(0, open) + text.substr(blockEnd);
}

cRenderRoot::cRenderRoot() : mFolders(kMaxResourceType + 1)
{
    mSingleton = this;
    if (!h3dInit())
    {
        flushEngineMessages();
        logMessage(kLogError, "h3dInit Failed");
    }
    h3dSetOption(H3DOptions::TrilinearFiltering, 1);
    h3dSetOption(H3DOptions::MaxAnisotropy, 8);
    h3dSetOption(H3DOptions::SampleCount, 0);
    // The game's shadows fall in the sun's shadowed range, a few tens of metres across: at 512
    // texels a side a texel is about a tenth of a metre, sharp enough for a car, and on a software
    // rasteriser the renderer's default of 1024 cost as much as the rest of the frame's ground.
    h3dSetOption(H3DOptions::ShadowMapSize, 512);
}

cRenderRoot::~cRenderRoot()
{
    mFolders.clear();
    mSingleton = nullptr;
}

void cRenderRoot::update()
{
    h3dEndFrame();
    for (;;)
    {
        // Asks for the first waiting resource anew each turn, so those declared by an earlier load
        // are handled in the same call.
        cRenderResource res(h3dNextUnloadedResource(0));
        if (res.getHandle() == 0)
            break;
        loadResource(res);
        flushEngineMessages();
        // A loader that leaves its resource waiting would be offered again forever: give it the
        // default content, which also takes it out of the queue.
        if (h3dNextUnloadedResource(0) == res.getHandle())
            h3dLoadResource(res.getHandle(), nullptr, 0);
    }
    releaseUnusedResources();
    flushEngineMessages();
}

void cRenderRoot::flushEngineMessages()
{
    for (;;)
    {
        int level = 0;
        const char* text = h3dPopMessage(&level, nullptr);
        if (text == nullptr || text[0] == '\0')
            break;
        if (level == 1)
            logMessage(kLogWarning, "Horde3D %s", text);
    }
}

void cRenderRoot::releaseUnusedResources()
{
    // Owners come before what they refer to: a purged model lets go of its geometry and materials,
    // and a purged material of its textures, so these can go in the same call.
    for (int type : {H3DResTypes::Model, H3DResTypes::Geometry, H3DResTypes::Animation, H3DResTypes::Material,
                     H3DResTypes::Texture})
        h3dPurgeUnusedResources(type);
}

void cRenderRoot::loadResource(cRenderResource& res)
{
    loadResource(res.getHandle());
}

// Tries the name as it stands, then behind each folder in list order, then the bare file name
// behind each folder; the first loaded file wins. For "cars/red.dds" and "engine/textures/" the
// folder passes try "engine/textures/cars/red.dds" and "engine/textures/red.dds".
bool cRenderRoot::findResourceFile(int type, const std::string& name, std::string& foundPath,
                                   std::vector<uint8_t>& bytes)
{
    cFileManager* files = cFileManager::mSingleton;
    if (files == nullptr)
        return false;
    auto tryPath = [&](const std::string& path) {
        cSmartPtr<cFile> file = files->openFile(path);
        if (!file || file->getState() != cFile::kStateLoaded)
            return false;
        foundPath = path;
        bytes.assign(file->getData(), file->getData() + file->getSize());
        return true;
    };
    if (tryPath(name))
        return true;
    const std::vector<std::string>& folders = getResourceFolders(type);
    for (const std::string& folder : folders)
        if (tryPath(folder + name))
            return true;
    std::string bareName;
    splitDirFile(name, nullptr, &bareName);
    for (const std::string& folder : folders)
        if (tryPath(folder + bareName))
            return true;
    return false;
}

void cRenderRoot::loadResource(H3DRes res)
{
    if (res == 0 || h3dIsResLoaded(res))
        return;
    const int type = h3dGetResType(res);
    std::string name = normalizePath(h3dGetResName(res));
    // A copy made before its original was loaded ("name|handle") loads the original's file.
    const size_t bar = name.find('|');
    if (bar != std::string::npos)
        name.resize(bar);
    // The part from the last '#' on does not belong to the file name: "model.material#2|57" ends
    // up as "model.material".
    const size_t hash = name.rfind('#');
    if (hash != std::string::npos)
        name.resize(hash);

    // With texture loading switched off, the default content takes the texture out of the queue
    // without a file lookup.
    if (type == H3DResTypes::Texture && h3dGetOption(H3DOptions::LoadTextures) == 0)
    {
        h3dLoadResource(res, nullptr, 0);
        return;
    }

    std::string foundPath;
    std::vector<uint8_t> bytes;
    if (!findResourceFile(type, name, foundPath, bytes))
    {
        logMessage(kLogWarning, "Missing File:%s", name.c_str());
        h3dLoadResource(res, nullptr, 0);
        return;
    }

    if (type == H3DResTypes::Model)
    {
        // Expanded before the materials are cut out, so macros inside embedded materials are
        // replaced too. They follow the found file's path, the material names below the resource
        // name.
        std::string text = expandModelPathMacros(std::string(bytes.begin(), bytes.end()), foundPath);
        if (!text.empty() && text[0] == '<')
        {
            const size_t dot = name.rfind('.');
            text = extractEmbeddedMaterials(text, dot == std::string::npos ? name : name.substr(0, dot));
        }
        // The size counts the terminating NUL.
        h3dLoadResource(res, text.c_str(), int(text.size() + 1));
        return;
    }
    h3dLoadResource(res, reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

// findResourceFile takes the first hit, so a folder moved to the end gives way to those before it.
void cRenderRoot::addResourceFolder(int type, const std::string& folder)
{
    if (type < 0 || type > kMaxResourceType)
        return;
    std::vector<std::string>& list = mFolders[size_t(type)];
    list.erase(std::remove(list.begin(), list.end(), folder), list.end());
    list.push_back(folder);
}

void cRenderRoot::addEngineResourceFolders()
{
    addResourceFolder(H3DResTypes::Texture, "engine/textures/");
    addResourceFolder(H3DResTypes::Code, "engine/horde3d/shaders/");
    addResourceFolder(H3DResTypes::Material, "engine/horde3d/materials/");
    addResourceFolder(H3DResTypes::Shader, "engine/horde3d/shaders/");
    addResourceFolder(H3DResTypes::Pipeline, "engine/horde3d/pipelines/");
}

void cRenderRoot::removeResourceFolder(int type, const std::string& folder)
{
    if (type < 0 || type > kMaxResourceType)
        return;
    std::vector<std::string>& list = mFolders[size_t(type)];
    auto it = std::find(list.begin(), list.end(), folder);
    if (it != list.end())
        list.erase(it);
}

const std::vector<std::string>& cRenderRoot::getResourceFolders(int type) const
{
    static const std::vector<std::string> none;
    if (type < 0 || type > kMaxResourceType)
        return none;
    return mFolders[size_t(type)];
}

void cRenderRoot::setScreenSize(int32_t width, int32_t height)
{
    // Stored before the event fires, so listeners that read the size get the new one. The event
    // fires even when the size is unchanged.
    mScreenWidth = width;
    mScreenHeight = height;
    mResizeEvent.fire();
}

float cRenderRoot::getStat(int id)
{
    return h3dGetStat(id, true);
}

bool cRenderRoot::setOption(int id, float value)
{
    return h3dSetOption(id, value);
}

void cRenderRoot::setShaderPreambles(const char* vertexText, const char* fragmentText, const char* effectText)
{
    h3dSetShaderPrefixes(vertexText, fragmentText, effectText);
}

// Looks for a resource under the whole path, then without the first listed folder that begins it:
// "engine/textures/sky.dds" is also sought as the texture "sky.dds". The search ends at the first
// type with a match.
void cRenderRoot::onFileChanged(const char* fileName)
{
    const std::string file = fileName != nullptr ? fileName : "";
    for (int type = H3DResTypes::Model; type <= H3DResTypes::Pipeline; ++type)
    {
        H3DRes res = h3dFindResourceByName(type, file.c_str());
        if (res == 0)
        {
            for (const std::string& folder : getResourceFolders(type))
            {
                if (folder.size() < file.size() && file.compare(0, folder.size(), folder) == 0)
                {
                    res = h3dFindResourceByName(type, file.c_str() + folder.size());
                    break;
                }
            }
        }
        if (res != 0)
        {
            // Unloading has to come first: loadResource returns at once for a loaded resource.
            h3dUnloadResource(res);
            loadResource(res);
            return;
        }
    }
}

} // namespace Tesk
