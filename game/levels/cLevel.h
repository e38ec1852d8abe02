#pragma once

#include "engine/core/VectorMath.h"
#include "engine/core/cObject.h"
#include "engine/core/cSmartPtr.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tesk
{
class cConfigChunkReader;
class cConfigChunkWriter;
class cGameWorld;
class cRenderNodeLight;
class cRenderNodeModel;
} // namespace Tesk

class cLevel;
class cNode;

// Content of a level made by class name from its level file: the track's heightmap ground is one.
// Reflective ("cLevelComponent", no properties); registerClass runs before any level loads and
// before derived classes register. Owned by its level. Main thread only.
class cLevelComponent : public Tesk::cObject
{
public:
    static Tesk::sClassInfo* sClass;
    Tesk::sClassInfo* getClass() const override { return sClass; }
    static Tesk::cObject* newInstance() { return new cLevelComponent(); }
    static void registerClass();

    // Reads the component's nested chunks from the open 'COMP' chunk; false when its data was
    // refused (the level then reports a failed load).
    virtual bool load(Tesk::cConfigChunkReader& reader) { return true; }
    // Writes the component's nested chunks (the level tool's side).
    virtual void save(Tesk::cConfigChunkWriter& writer) {}
    // Makes render and physics content from the loaded data.
    virtual void build() {}
    // Releases what build made; with dropData also the loaded data.
    virtual void unload(bool dropData) {}
    // At most one instance of the class per level.
    virtual bool isSingleton() const { return true; }

    cLevel* getLevel() const { return mLevel; }
    void setLevel(cLevel* level) { mLevel = level; }

private:
    cLevel* mLevel = nullptr;
};

// A track: the components and placed nodes of a level file, and the sun light and skydome of its
// environment. A game world creates one, loads it, applies the environment, builds the components
// and creates nodes as the car comes near; it deletes the level before itself. Main thread only.
class cLevel
{
public:
    // The header chunk the level tool writes, first in every level file (its word is ignored).
    static const uint32_t kHeaderTag;
    static const uint32_t kFormatVersion = 1;

    explicit cLevel(Tesk::cGameWorld* world);
    ~cLevel();
    cLevel(const cLevel&) = delete;
    cLevel& operator=(const cLevel&) = delete;

    // Reads a level file through the file manager. A missing or empty file, or one that does not
    // start with the header chunk, returns false and leaves the level as it was. Otherwise the
    // level is replaced by the file's content; false again when any entry of it failed (an unknown
    // class or template, data a component refused, nodes cut off) or the file is cut short or
    // damaged, with every failure logged and the entries that did load kept. getLoadError then
    // says what was wrong first ("missing", "cut short or damaged: ...").
    bool load(const char* path);
    bool loadFromMemory(const uint8_t* data, uint32_t size);
    const std::string& getLoadError() const { return mLoadError; }
    // Tears down what was built and created; with dropAll also the components and nodes.
    void unload(bool dropAll);

    // A node of the template at the position (identity rotation, the template's scale), not
    // created yet; null for an unknown id (logged) or a template of another kind.
    cNode* addNode(uint32_t templateId, const Tesk::float3& position);
    // Takes the component unless it is a singleton whose class the level already has (logged);
    // false then, and the caller still owns it.
    bool addComponent(cLevelComponent* component);
    // The first component of exactly that class.
    cLevelComponent* findComponent(const Tesk::sClassInfo* classInfo) const;

    // Replaces the sun light and skydome by those of the environment the name names.
    void applyEnvironment();
    void destroySunLight();

    // The level file a race loads for a track: "play_from_editor.lvl" when the configuration flag
    // "PlayFromEditor" is set, else the track's own file.
    static const char* chooseLevelFile(const char* trackFile);

    Tesk::cGameWorld* getWorld() const { return mWorld; }
    const std::vector<Tesk::cSmartPtr<cNode>>& getNodes() const { return mNodes; }
    const std::vector<Tesk::cSmartPtr<cLevelComponent>>& getComponents() const { return mComponents; }
    const std::string& getEnvironmentName() const { return mEnvironmentName; }
    void setEnvironmentName(const char* name) { mEnvironmentName = name != nullptr ? name : ""; }
    Tesk::cRenderNodeLight* getSunLight() const { return mSunLight.get(); }
    Tesk::cRenderNodeModel* getSkydome() const { return mSkydome.get(); }

private:
    bool readComponent(Tesk::cConfigChunkReader& reader);
    bool readNodes(Tesk::cConfigChunkReader& reader);
    // Keeps the first of the load's failures; false.
    bool fail(const std::string& what);

    Tesk::cGameWorld* mWorld;
    std::vector<Tesk::cSmartPtr<cNode>> mNodes;
    std::vector<Tesk::cSmartPtr<cLevelComponent>> mComponents;
    std::string mEnvironmentName = "default";
    std::string mLoadError;
    std::unique_ptr<Tesk::cRenderNodeLight> mSunLight;
    std::unique_ptr<Tesk::cRenderNodeModel> mSkydome;
};
