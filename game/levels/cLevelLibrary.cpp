/*
 * Reads the level data project file and the template packages it lists, then answers lookups for
 * node templates and environments. The library constructor walks the project's package list and
 * builds one package per entry; each package parses its own file into groups and templates as it
 * is constructed. Ids tie the two levels together: the library picks a package by the top byte,
 * and the package finds the entry by the whole id. Environments are instead read when first asked
 * for. The free functions at the end go through the singleton and give null while no library
 * exists.
 */
#include "game/levels/cLevelLibrary.h"

#include "engine/core/cFileManager.h"
#include "engine/core/cJson.h"
#include "engine/core/cLogger.h"
#include "engine/core/cPath.h"
#include "game/levels/LevelData.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

// Package ids take the top byte of a template id; the counter starts at 1 and goes up before use.
const int32_t kMaxPackageCounter = 127;

} // namespace

// The first "Scale" pair decides. atof reads a leading number, so "1.5" gives 1.5 and text that
// starts with no number gives 0, not the default of 1.
float cNodeTemplate_Actor::getScale() const
{
    for (const auto& [key, value] : mProperties)
        if (key == "Scale")
            return float(std::atof(value.c_str()));
    return 1.0f;
}

std::string cNodeTemplate_Actor::getProperty(const char* key) const
{
    for (const auto& [name, value] : mProperties)
        if (name == key)
            return value;
    return std::string();
}

// The id is the package's top byte with the lower bits zero, and it is also the first template id
// handed out. A failed load does not stop construction: the package stays, empty, with the reason
// in mProblem for getProblems() to report.
cNodeTemplatePackage::cNodeTemplatePackage(const std::string& name, const std::string& filePath, int32_t id)
    : mName(name), mFilePath(filePath), mId(id), mNextTemplateId(id)
{
    load(filePath);
}

bool cNodeTemplatePackage::load(const std::string& filePath)
{
    Tesk::cFileManager* files = Tesk::cFileManager::mSingleton;
    if (files == nullptr)
        return false;
    Tesk::cSmartPtr<Tesk::cFile> file = files->openFile(filePath);
    if (!file->isLoaded())
    {
        mProblem = "missing";
        Tesk::logMessage(Tesk::kLogWarning, "Level data %s: %s", filePath.c_str(), mProblem.c_str());
        return false;
    }
    // Null data or a negative size becomes an empty text, so the vector is never built from an
    // invalid range and the parser reports what is wrong.
    const uint8_t* bytes = file->getData();
    return loadFromText(bytes != nullptr ? std::vector<char>(bytes, bytes + std::max(file->getSize(), 0))
                                         : std::vector<char>(),
                        filePath);
}

// Works in two stages: parse and check first, then replace. Names and values are copied into
// std::string members, so no template points into the parse buffers, which end with this call.
bool cNodeTemplatePackage::loadFromText(std::vector<char> text, const std::string& filePath)
{
    std::vector<char> parsed;
    Tesk::cJsonAllocator allocator;
    mProblem.clear();
    const Tesk::sJsonNode* root = parseJsonText(text.data(), text.size(), parsed, allocator, mProblem);
    const Tesk::sJsonNode* groups = root != nullptr ? root->findChild("node_templates") : nullptr;
    // A parse failure has its reason from the parser; this adds one for a document that parses but
    // has no groups.
    if (root != nullptr && (groups == nullptr || groups->firstChild == nullptr))
        mProblem = "no node_templates";
    if (!mProblem.empty())
    {
        Tesk::logMessage(Tesk::kLogWarning, "Level data %s: %s", filePath.c_str(), mProblem.c_str());
        return false;
    }
    // Nothing is cleared until the checks above have passed, which is how a failed load keeps the
    // old templates. From here on, template pointers handed out earlier are invalid. Nodes hold
    // ids instead, and since numbering goes on, an old id finds nothing rather than a different
    // template.
    mTemplates.clear();
    mGroupNames.clear();
    for (const Tesk::sJsonNode* group = groups ? groups->firstChild : nullptr; group != nullptr; group = group->next)
    {
        if (group->name == nullptr)
            continue;
        const int32_t groupIndex = addGroup(group->name);
        for (const Tesk::sJsonNode* entry = group->firstChild; entry != nullptr; entry = entry->next)
        {
            if (entry->name == nullptr)
                continue;
            // The type decides whether an id is used: an entry of any other type is skipped before
            // the counter moves.
            const std::string type = jsonText(entry->findChild("type"));
            std::unique_ptr<cNodeTemplate> made;
            if (type == "actor")
            {
                auto actor = std::make_unique<cNodeTemplate_Actor>();
                actor->setId(mNextTemplateId++);
                actor->setClassName(jsonText(entry->findChild("class")));
                for (const Tesk::sJsonNode* member = entry->firstChild; member != nullptr; member = member->next)
                    if (member->name != nullptr && std::strcmp(member->name, "type") != 0 &&
                        std::strcmp(member->name, "class") != 0)
                        actor->addProperty(member->name, jsonText(member));
                if (actor->getClassName().empty())
                    continue; // its id stays used
                made = std::move(actor);
            }
            else if (type == "mesh")
            {
                auto mesh = std::make_unique<cNodeTemplate_Mesh>();
                mesh->setId(mNextTemplateId++);
                mesh->setModelFilename(jsonText(entry->findChild("RenderModelFilename")));
                made = std::move(mesh);
            }
            else
                continue;
            // A repeated name is only warned about and both templates are kept. The lookup by name
            // returns the earlier one; the later one can still be reached by its id.
            if (findTemplate(entry->name) != nullptr)
                Tesk::logMessage(Tesk::kLogWarning, "template name redefinition: '%s' in %s", entry->name,
                                 filePath.c_str());
            made->setName(entry->name);
            made->setGroupIndex(groupIndex);
            mTemplates.push_back(std::move(made));
        }
    }
    return true;
}

// Groups of the same name share one index: "props", "rocks", "props" give 0, 1, 0. The linear
// search keeps the indices in file order.
int32_t cNodeTemplatePackage::addGroup(const std::string& name)
{
    for (size_t i = 0; i < mGroupNames.size(); ++i)
        if (mGroupNames[i] == name)
            return int32_t(i);
    mGroupNames.push_back(name);
    return int32_t(mGroupNames.size() - 1);
}

cNodeTemplate* cNodeTemplatePackage::findTemplate(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (const auto& t : mTemplates)
        if (t->getName() == name)
            return t.get();
    return nullptr;
}

cNodeTemplate* cNodeTemplatePackage::findTemplate(int32_t id) const
{
    for (const auto& t : mTemplates)
        if (t->getId() == id)
            return t.get();
    return nullptr;
}

cLevelLibrary::cLevelLibrary(const char* projectPath) : mProjectPath(projectPath != nullptr ? projectPath : "")
{
    // Published before the packages load and even if the project file turns out broken, so lookups
    // then find an empty library instead of none.
    mSingleton = this;
    Tesk::splitPath(mProjectPath, &mBaseFolder, nullptr, nullptr);
    // A project file without a folder has its packages beside it, not at the root ("/").
    if (!mBaseFolder.empty())
        mBaseFolder += "/";

    std::vector<char> text;
    Tesk::cJsonAllocator allocator;
    const Tesk::sJsonNode* root = loadJsonFile(mProjectPath, text, allocator, &mProjectProblem);
    if (root == nullptr)
        return;
    const Tesk::sJsonNode* packages = root->findChild("packages");
    if (packages == nullptr || packages->firstChild == nullptr)
    {
        // Not fatal: the loop below has nothing to visit, and the environments path is still read.
        mProjectProblem = "no packages";
        Tesk::logMessage(Tesk::kLogWarning, "Level data %s: %s", mProjectPath.c_str(), mProjectProblem.c_str());
    }
    for (const Tesk::sJsonNode* p = packages ? packages->firstChild : nullptr; p != nullptr; p = p->next)
    {
        // The counter starts at 1 and is raised before use, so packages get 2 to 127, which makes
        // 126 at most. Stopping at 127 keeps the shifted id positive in an int32_t.
        if (mPackageCounter >= kMaxPackageCounter)
        {
            Tesk::logMessage(Tesk::kLogError, "%s: more than %d template packages", mProjectPath.c_str(),
                             kMaxPackageCounter - 1);
            break;
        }
        ++mPackageCounter;
        const std::string file = jsonText(p);
        // A path that fails the check is replaced by the bare base folder, so its text is not used
        // to open a file. The package is still made and takes its number.
        const std::string path =
            file.empty() || isDataRelativePath(file, "Template package") ? mBaseFolder + file : mBaseFolder;
        // The first package gets 2 << 24, that is 0x02000000, and its templates count up from
        // there.
        mPackages.push_back(
            std::make_unique<cNodeTemplatePackage>(p->name ? p->name : "", path, mPackageCounter << 24));
    }
    const Tesk::sJsonNode* environments = root->findChild("environments_path");
    if (environments != nullptr && environments->type == Tesk::sJsonNode::kString)
        mEnvironmentsPath = jsonText(environments);
}

std::vector<std::string> cLevelLibrary::getProblems() const
{
    std::vector<std::string> problems;
    if (!mProjectProblem.empty())
        problems.push_back(mProjectPath + ": " + mProjectProblem);
    for (const auto& package : mPackages)
        if (!package->getProblem().empty())
            problems.push_back(package->getFilePath() + ": " + package->getProblem());
    return problems;
}

cLevelLibrary::~cLevelLibrary()
{
    // Clears the pointer only if it still refers to this instance, so deleting an older library
    // leaves a newer one published.
    if (mSingleton == this)
        mSingleton = nullptr;
}

// "props:crate" looks for "crate" in package "props". With "a:b:c" the package is "a" and the
// template "b:c", so a template name may contain a colon but a package name may not.
cNodeTemplate* cLevelLibrary::findTemplate(const char* qualifiedName) const
{
    const char* colon = qualifiedName != nullptr ? std::strchr(qualifiedName, ':') : nullptr;
    if (colon == nullptr)
        return nullptr;
    const std::string packageName(qualifiedName, size_t(colon - qualifiedName));
    cNodeTemplatePackage* package = findPackage(packageName.c_str());
    return package != nullptr ? package->findTemplate(colon + 1) : nullptr;
}

// For 0x02000005 the mask leaves 0x02000000, which picks the package; the package then compares
// the whole id. The search ends at that package, since no two share a top byte.
cNodeTemplate* cLevelLibrary::getTemplate(uint32_t id) const
{
    for (const auto& package : mPackages)
        if (uint32_t(package->getId()) == (id & 0xFF000000u))
            return package->findTemplate(int32_t(id));
    return nullptr;
}

cNodeTemplatePackage* cLevelLibrary::findPackage(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (const auto& package : mPackages)
        if (package->getName() == name)
            return package.get();
    return nullptr;
}

// Only successful reads are cached. The vector holds owning pointers, so a returned environment
// stays where it is when later ones are added.
const sEnvironment* cLevelLibrary::getEnvironment(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (const auto& environment : mEnvironments)
        if (environment->name == name)
            return environment.get();
    // Environment names come from data: they name a file of the environments folder, no other.
    if (name[0] == '\0' || std::strchr(name, '/') != nullptr || std::strstr(name, "..") != nullptr)
    {
        Tesk::logMessage(Tesk::kLogWarning, "Invalid environment name: '%s'", name);
        return nullptr;
    }
    char path[256];
    const int length =
        std::snprintf(path, sizeof(path), "%s%s/%s.env", mBaseFolder.c_str(), mEnvironmentsPath.c_str(), name);
    // snprintf returns the length the whole path needs, without the terminator, so a result of 256
    // or more means it was cut. The longest path accepted has 255 characters.
    if (length < 0 || size_t(length) >= sizeof(path))
    {
        Tesk::logMessage(Tesk::kLogWarning, "Environment path too long: %s", name);
        return nullptr;
    }
    std::vector<char> text;
    Tesk::cJsonAllocator allocator;
    const Tesk::sJsonNode* root = loadJsonFile(path, text, allocator);
    if (root == nullptr)
        return nullptr;
    auto environment = std::make_unique<sEnvironment>();
    environment->name = name;
    environment->read(root);
    mEnvironments.push_back(std::move(environment));
    return mEnvironments.back().get();
}

cNodeTemplate* getNodeTemplate(uint32_t id)
{
    cLevelLibrary* library = cLevelLibrary::mSingleton;
    return library != nullptr ? library->getTemplate(id) : nullptr;
}

cNodeTemplate* getNodeTemplate(const char* qualifiedName)
{
    cLevelLibrary* library = cLevelLibrary::mSingleton;
    return library != nullptr ? library->findTemplate(qualifiedName) : nullptr;
}

cNodeTemplatePackage* findNodeTemplatePackage(const char* name)
{
    cLevelLibrary* library = cLevelLibrary::mSingleton;
    return library != nullptr ? library->findPackage(name) : nullptr;
}
