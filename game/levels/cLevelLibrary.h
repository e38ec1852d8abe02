#pragma once

#include "engine/core/cSingleton.h"
#include "game/levels/sEnvironment.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// What a level places, described once: a mesh (a static render model) or an actor (a class name
// and property values as text). Ids carry the package's id in their top byte and the entry's
// running number in the package below; they exist only at run time, level files name templates.
class cNodeTemplate
{
public:
    enum : int32_t
    {
        kTypeMesh = 0,
        kTypeActor = 1,
    };

    virtual ~cNodeTemplate() = default;
    virtual int32_t getType() const = 0;
    // The scale a new node of this template gets.
    virtual float getScale() const { return 1.0f; }

    const std::string& getName() const { return mName; }
    int32_t getId() const { return mId; }
    int32_t getGroupIndex() const { return mGroupIndex; }
    void setName(const std::string& name) { mName = name; }
    void setId(int32_t id) { mId = id; }
    void setGroupIndex(int32_t index) { mGroupIndex = index; }

private:
    std::string mName;
    int32_t mId = 0;
    int32_t mGroupIndex = 0;
};

class cNodeTemplate_Mesh : public cNodeTemplate
{
public:
    int32_t getType() const override { return kTypeMesh; }
    const std::string& getModelFilename() const { return mModelFilename; }
    void setModelFilename(const std::string& name) { mModelFilename = name; }

private:
    std::string mModelFilename;
};

class cNodeTemplate_Actor : public cNodeTemplate
{
public:
    using tProperties = std::vector<std::pair<std::string, std::string>>;

    int32_t getType() const override { return kTypeActor; }
    // The "Scale" property's value (atof), else 1.
    float getScale() const override;

    const std::string& getClassName() const { return mClassName; }
    void setClassName(const std::string& name) { mClassName = name; }
    // Every member of the entry but "type" and "class", in file order, values as text.
    const tProperties& getProperties() const { return mProperties; }
    void addProperty(const std::string& key, const std::string& value) { mProperties.emplace_back(key, value); }
    // The value of the first pair with exactly that key, "" when absent.
    std::string getProperty(const char* key) const;

private:
    std::string mClassName;
    tProperties mProperties;
};

// One template package: a JSON file of named groups of named template entries.
class cNodeTemplatePackage
{
public:
    // Loads the file at once.
    cNodeTemplatePackage(const std::string& name, const std::string& filePath, int32_t id);
    cNodeTemplatePackage(const cNodeTemplatePackage&) = delete;
    cNodeTemplatePackage& operator=(const cNodeTemplatePackage&) = delete;

    // Replaces the templates with those of the file; a missing or broken file, or one without
    // templates, keeps them: false, with what is wrong logged (naming the file) and in getProblem.
    // Ids go on from where the last load stopped.
    bool load(const std::string& filePath);
    // The same from file text (the file's bytes).
    bool loadFromText(std::vector<char> text, const std::string& filePath);
    // What was wrong with the last load, "" when it was whole.
    const std::string& getProblem() const { return mProblem; }
    // The index of the group, added when new.
    int32_t addGroup(const std::string& name);
    cNodeTemplate* findTemplate(const char* name) const;
    cNodeTemplate* findTemplate(int32_t id) const;

    const std::string& getName() const { return mName; }
    const std::string& getFilePath() const { return mFilePath; }
    int32_t getId() const { return mId; }
    const std::vector<std::string>& getGroupNames() const { return mGroupNames; }
    const std::vector<std::unique_ptr<cNodeTemplate>>& getTemplates() const { return mTemplates; }

private:
    std::string mName;
    std::string mFilePath;
    int32_t mId;
    int32_t mNextTemplateId;
    std::vector<std::string> mGroupNames;
    std::vector<std::unique_ptr<cNodeTemplate>> mTemplates;
    std::string mProblem;
};

// The level library: the template packages of "levels/project.json" and the environments read so
// far. One instance, made by the splash state before any level loads, published as the singleton
// that getNodeTemplate and findNodeTemplatePackage use; it keeps every package and environment
// until it is deleted at shutdown. Main thread only.
class cLevelLibrary : public cSingleton<cLevelLibrary>
{
public:
    explicit cLevelLibrary(const char* projectPath);
    ~cLevelLibrary();
    cLevelLibrary(const cLevelLibrary&) = delete;
    cLevelLibrary& operator=(const cLevelLibrary&) = delete;

    // "package:template", split at the first colon; null without a colon or a match.
    cNodeTemplate* findTemplate(const char* qualifiedName) const;
    cNodeTemplate* getTemplate(uint32_t id) const;
    cNodeTemplatePackage* findPackage(const char* name) const;

    // The environment of that name, read from "<base folder><environments path>/<name>.env" on
    // first use and kept; null when the name is not a plain file name (a "/" or ".."), the path
    // would not fit 256 characters, or the file is missing or broken (tried again next time).
    const sEnvironment* getEnvironment(const char* name);

    const std::string& getProjectPath() const { return mProjectPath; }
    const std::string& getBaseFolder() const { return mBaseFolder; }
    const std::string& getEnvironmentsPath() const { return mEnvironmentsPath; }
    const std::vector<std::unique_ptr<cNodeTemplatePackage>>& getPackages() const { return mPackages; }
    // "<file>: <what is wrong>" for the project file and every template package that could not be
    // read: levels that use them cannot be built.
    std::vector<std::string> getProblems() const;

private:
    std::string mProjectProblem;
    std::string mProjectPath;
    std::string mBaseFolder;
    std::vector<std::unique_ptr<cNodeTemplatePackage>> mPackages;
    std::string mEnvironmentsPath;
    std::vector<std::unique_ptr<sEnvironment>> mEnvironments;
    int32_t mPackageCounter = 1;
};

// The template of an id, or of a "package:template" text, through the library; null without one.
cNodeTemplate* getNodeTemplate(uint32_t id);
cNodeTemplate* getNodeTemplate(const char* qualifiedName);
cNodeTemplatePackage* findNodeTemplatePackage(const char* name);
