/*
 * Turns the "Theme" members of one JSON file into a list of records that callers look up by name.
 * The constructor publishes the object as the singleton and then calls load, which parses the file
 * and passes the tree to read; read can also be called alone with a tree parsed elsewhere. The
 * records own their strings, so the tree can go once read returns, while findTheme hands out
 * pointers into the list that a later load or read makes invalid.
 */
#include "game/levels/cThemeTable.h"

#include "engine/core/cJson.h"
#include "engine/core/cLogger.h"
#include "game/levels/LevelData.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{

// The decimal value of a "Ground" key, 0 when it is not a number (like atoi, without its overflow).
int32_t groundIdOf(const char* key)
{
    // strtol stops at the first character that is no digit, so "12a" gives 12. Where long has 64
    // bits, "3000000000" fits it and is held to 2147483647 before the cast.
    const long value = std::strtol(key, nullptr, 10);
    return int32_t(value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : value);
}

} // namespace

cThemeTable::cThemeTable()
{
    // get discards the result of new, so this assignment is what makes the table reachable.
    mSingleton = this;
    load();
}

cThemeTable& cThemeTable::get()
{
    if (mSingleton == nullptr)
        new cThemeTable(); // kept for the program's life, like the other game singletons
    return *mSingleton;
}

void cThemeTable::load()
{
    const char* const file = "levels/themes.json";
    std::vector<char> text;
    Tesk::cJsonAllocator allocator;
    std::string problem;
    const Tesk::sJsonNode* root = loadJsonFile(file, text, allocator, &problem);
    // Also runs with a null root: findChild then finds nothing and the old list is emptied.
    read(root);
    if (root != nullptr && mThemes.empty())
    {
        problem = "no Theme";
        Tesk::logMessage(Tesk::kLogWarning, "Level data %s: %s", file, problem.c_str());
    }
    mProblem = problem.empty() ? problem : std::string(file) + ": " + problem;
}

void cThemeTable::read(const Tesk::sJsonNode* root)
{
    mThemes.clear();
    for (const Tesk::sJsonNode* node = Tesk::sJsonNode::findChild(root, "Theme"); node != nullptr;
         node = node->findNextSibling("Theme"))
    {
        sTheme theme;
        theme.name = jsonText(node->findChild("name"));
        theme.path = jsonText(node->findChild("path"));
        theme.environment = jsonText(Tesk::sJsonNode::findChild(node->findChild("Environment"), "name"));
        if (const Tesk::sJsonNode* background = node->findChild("BackgroundMesh"))
        {
            // "path" wins when both are present; "paths" is then ignored.
            if (const Tesk::sJsonNode* one = background->findChild("path"))
                theme.backgroundPaths.push_back(jsonText(one));
            else if (const Tesk::sJsonNode* many = background->findChild("paths"))
                for (const Tesk::sJsonNode* p = many->firstChild; p != nullptr; p = p->next)
                    theme.backgroundPaths.push_back(jsonText(p));
            theme.backgroundOffsetZ = jsonNumber(background->findChild("offsetZ"));
        }
        if (const Tesk::sJsonNode* wall = node->findChild("Wall"))
        {
            theme.wallImage = jsonText(wall->findChild("image_path"));
            theme.wallOffsetVertical = jsonNumber(wall->findChild("offsetVertical"));
            theme.wallOffsetZ = jsonNumber(wall->findChild("offsetZ"));
            theme.wallTexDensityU = jsonNumber(wall->findChild("texDensityU"));
            theme.wallTexDensityV = jsonNumber(wall->findChild("texDensityV"));
        }
        theme.roadImage = jsonText(Tesk::sJsonNode::findChild(node->findChild("Road"), "image_path"));
        // Keys that give the same number share a slot and the later one wins: after "7", a key
        // "07" replaces the model under 7, and a key that is no number lands on 0.
        if (const Tesk::sJsonNode* ground = node->findChild("Ground"))
            for (const Tesk::sJsonNode* entry = ground->firstChild; entry != nullptr; entry = entry->next)
                if (entry->name != nullptr)
                    theme.groundModels[groundIdOf(entry->name)] = jsonText(entry);
        mThemes.push_back(std::move(theme));
    }
}

const sTheme* cThemeTable::findTheme(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (const sTheme& theme : mThemes)
        if (theme.name == name)
            return &theme;
    return nullptr;
}
