/*
 * Fills a level from a chunked binary file and manages the lifetime of what it holds. load fetches
 * the bytes and loadFromMemory walks the chunks, passing each component or node chunk to its
 * reader, which adds the results through addComponent and addNode. Failures inside the chunks do
 * not stop the walk; they gather in one result, and mLoadError keeps the first reason. The sun
 * light and skydome do not come from the chunks: applyEnvironment makes them from the
 * environment's name. unload undoes all of this, partly or fully.
 */
#include "game/levels/cLevel.h"

#include "engine/core/cConfig.h"
#include "engine/core/cConfigChunkReader.h"
#include "engine/core/cFileManager.h"
#include "engine/core/cLogger.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "engine/render/cRenderRoot.h"
#include "engine/root/cGameWorld.h"
#include "game/levels/LevelData.h"
#include "game/levels/cLevelLibrary.h"
#include "game/levels/cNode.h"

Tesk::sClassInfo* cLevelComponent::sClass = nullptr;

const uint32_t cLevel::kHeaderTag = Tesk::makeChunkTag("LEVL");

namespace
{

const uint32_t kTagComponent = Tesk::makeChunkTag("COMP");
const uint32_t kTagNodes = Tesk::makeChunkTag("NODE");
// x, y, z, three rotation components and the scale.
const int kNodeRecordSize = 7 * 4;

} // namespace

void cLevelComponent::registerClass()
{
    // A second call changes nothing, so the class is registered once.
    if (sClass == nullptr)
        sClass = Tesk::registerClass("cLevelComponent", "cObject", &newInstance);
}

cLevel::cLevel(Tesk::cGameWorld* world) : mWorld(world) {}

cLevel::~cLevel()
{
    unload(true);
}

// Returns either a literal or the caller's own pointer, so the result lives as long as trackFile
// does.
const char* cLevel::chooseLevelFile(const char* trackFile)
{
    // The track editor hands its level over in this file.
    if (Tesk::cConfig* config = Tesk::cConfig::mSingleton)
        if (config->getIntOr("PlayFromEditor", 0) != 0)
            return "play_from_editor.lvl";
    return trackFile;
}

bool cLevel::load(const char* path)
{
    mLoadError.clear();
    Tesk::cFileManager* files = Tesk::cFileManager::mSingleton;
    if (files == nullptr || path == nullptr)
        return fail("no file to read");
    Tesk::cSmartPtr<Tesk::cFile> file = files->openFile(path);
    bool ok = false;
    if (!file->isLoaded() || file->getData() == nullptr)
        fail("missing");
    else if (file->getSize() <= 0)
        fail("empty");
    else
        ok = loadFromMemory(file->getData(), uint32_t(file->getSize()));
    // mLoadError is filled on each path that leaves ok false, either here or inside
    // loadFromMemory, so the log line has a reason to show.
    if (!ok)
        Tesk::logMessage(Tesk::kLogWarning, "Level %s: %s", path, mLoadError.c_str());
    return ok;
}

bool cLevel::fail(const std::string& what)
{
    // Later failures are often consequences of the first, so the first text stays until the next
    // load clears it.
    if (mLoadError.empty())
        mLoadError = what;
    return false;
}

bool cLevel::loadFromMemory(const uint8_t* data, uint32_t size)
{
    mLoadError.clear();
    if (data == nullptr || size == 0)
        return fail("empty");
    Tesk::cConfigChunkReader reader(data, size, true);
    uint32_t tag = 0, chunkSize = 0;
    // Checked before unload, so data that is no level file leaves the present content untouched.
    if (!reader.chunkBegin(tag, chunkSize) || tag != kHeaderTag)
        return fail("not a level file (it does not start with a LEVL chunk)");
    unload(true);
    reader.readU32(); // the writer's version word; nothing depends on it yet
    reader.chunkEnd();

    bool complete = true;
    while (reader.chunkBegin(tag, chunkSize))
    {
        // The reader call stands left of && so that it still runs after an earlier failure; the
        // other way round, one bad chunk would keep all later ones from being read. A chunk with
        // another tag is passed over and does not count as a failure.
        if (tag == kTagComponent)
            complete = readComponent(reader) && complete;
        else if (tag == kTagNodes)
            complete = readNodes(reader) && complete;
        reader.chunkEnd();
    }
    // Asked after the walk, when damage met in any chunk is known. An earlier, more specific
    // reason still wins, because fail keeps the first.
    if (reader.isDamaged())
        return fail("cut short or damaged: a chunk or value runs past the end of its data");
    return complete;
}

bool cLevel::readComponent(Tesk::cConfigChunkReader& reader)
{
    const char* className = reader.readString("");
    const Tesk::sClassInfo* classInfo = Tesk::findClass(className);
    if (classInfo == nullptr)
    {
        Tesk::logMessage(Tesk::kLogError, "invalid component class name:%s", className);
        return fail(std::string("unknown component class \"") + className + "\"");
    }
    // Held here: a component the level refuses still reads its chunks and is then freed.
    Tesk::cSmartPtr<Tesk::cObject> object(classInfo->createInstance());
    auto* component = dynamic_cast<cLevelComponent*>(object.get());
    if (component == nullptr)
    {
        Tesk::logMessage(Tesk::kLogError, "object %s is not a subclass of cLevelComponent", className);
        return fail(std::string("\"") + className + "\" is no level component");
    }
    // Added before loading, so an accepted component can already reach its level through getLevel
    // while it reads. One whose load then fails stays in the level, though the level's load
    // reports false.
    const bool added = addComponent(component);
    const bool loaded = component->load(reader);
    if (!added)
        return fail(std::string("a second ") + className);
    if (!loaded)
        return fail(std::string("the ") + className + " data is damaged");
    return true;
}

bool cLevel::readNodes(Tesk::cConfigChunkReader& reader)
{
    bool complete = true;
    // Each group is a count, a template name and that many records; a count below 1 ends the list.
    for (int32_t count = reader.readInt(0); count >= 1; count = reader.readInt(0))
    {
        const char* name = reader.readString("");
        const cNodeTemplate* nodeTemplate = getNodeTemplate(name);
        if (nodeTemplate == nullptr)
        {
            Tesk::logMessage(Tesk::kLogError, "invalid node template name:%s", name);
            complete = fail(std::string("unknown node template \"") + name + "\"");
        }
        // A count beyond the bytes left is cut there: the records that are missing are not made
        // up from zeros, and a huge count cannot keep the loop busy.
        const int32_t available = reader.getRemaining() / kNodeRecordSize;
        if (count > available)
        {
            Tesk::logMessage(Tesk::kLogError, "node group %s: %d records, room for %d", name, count, available);
            count = available;
            complete = fail(std::string("the nodes of \"") + name + "\" are cut short");
        }
        for (int32_t i = 0; i < count; ++i)
        {
            float v[7];
            // The values are read even for an unknown template, so the reader stands at the next
            // group's count afterwards.
            for (float& f : v)
                f = reader.readFloat(0.0f);
            if (nodeTemplate == nullptr)
                continue;
            cNode* node = addNode(uint32_t(nodeTemplate->getId()), Tesk::float3{v[0], v[1], v[2]});
            // The template is known here, so null means a kind that addNode makes no node for; the
            // record is skipped without failing the load.
            if (node == nullptr)
                continue;
            node->setRotation(rebuildNodeRotation(v[3], v[4], v[5]));
            // Replaces the template's scale that addNode gave the node.
            node->setScale(v[6]);
        }
    }
    return complete;
}

void cLevel::unload(bool dropAll)
{
    // What was built and created is released first, while components and nodes are all still in
    // place. With dropAll false they remain in the lists, ready to be built and created again.
    for (const auto& component : mComponents)
        component->unload(dropAll);
    for (const auto& node : mNodes)
        node->destroyInstance();
    mSunLight.reset();
    mSkydome.reset();
    if (dropAll)
    {
        while (!mNodes.empty())
            mNodes.pop_back();
        // Clears the back pointer first, so a component that someone else still holds does not
        // keep pointing at this level.
        for (const auto& component : mComponents)
            component->setLevel(nullptr);
        mComponents.clear();
    }
    // Comes last, when the level has let go of its own users of render resources.
    if (Tesk::cRenderRoot* root = Tesk::cRenderRoot::mSingleton)
        root->releaseUnusedResources();
}

cNode* cLevel::addNode(uint32_t templateId, const Tesk::float3& position)
{
    const cNodeTemplate* nodeTemplate = getNodeTemplate(templateId);
    if (nodeTemplate == nullptr)
    {
        Tesk::logMessage(Tesk::kLogWarning, "addNode invalid templateID");
        return nullptr;
    }
    cNode* node = nullptr;
    if (nodeTemplate->getType() == cNodeTemplate::kTypeMesh)
        node = new cNode_Mesh(this, templateId, position, nodeTemplate->getScale());
    else if (nodeTemplate->getType() == cNodeTemplate::kTypeActor)
        node = new cNode_Actor(this, templateId, position, nodeTemplate->getScale());
    else
        return nullptr;
    // The list takes ownership; the returned pointer is for the caller's use and not to be
    // deleted.
    mNodes.emplace_back(node);
    return node;
}

bool cLevel::addComponent(cLevelComponent* component)
{
    if (component == nullptr)
        return false;
    // Compares the exact class, so a component and one of a derived class with its own class info
    // can stand side by side.
    if (component->isSingleton())
        for (const auto& existing : mComponents)
            if (existing->getClass() == component->getClass())
            {
                const Tesk::sClassInfo* classInfo = component->getClass();
                Tesk::logMessage(Tesk::kLogError, "%s is singleton component and the level already has one",
                                 classInfo != nullptr ? classInfo->name.c_str() : "?");
                return false;
            }
    component->setLevel(this);
    mComponents.emplace_back(component);
    return true;
}

cLevelComponent* cLevel::findComponent(const Tesk::sClassInfo* classInfo) const
{
    for (const auto& component : mComponents)
        if (component->getClass() == classInfo)
            return component.get();
    return nullptr;
}

void cLevel::applyEnvironment()
{
    // Dropped before the lookup, so an unknown environment leaves the level with neither light nor
    // skydome rather than with the old ones.
    mSunLight.reset();
    mSkydome.reset();
    cLevelLibrary* library = cLevelLibrary::mSingleton;
    const sEnvironment* environment = library != nullptr ? library->getEnvironment(mEnvironmentName.c_str()) : nullptr;
    if (environment == nullptr || mWorld == nullptr)
        return;
    mSunLight.reset(environment->apply(mWorld->getRenderWorld()));
    if (environment->skydomeMesh.empty())
        return;
    Tesk::cRenderResourceModel skydome(environment->skydomeMesh.c_str(), 0);
    // Loaded on the spot because the result is tested on the next line; if the model did not load,
    // the level keeps its sun light and goes without a skydome.
    skydome.loadNow();
    if (skydome.isLoaded())
        mSkydome = std::make_unique<Tesk::cRenderNodeModel>(mWorld->getRenderWorld(), skydome);
}

void cLevel::destroySunLight()
{
    // The skydome stays, unlike in unload.
    mSunLight.reset();
}
