#pragma once

#include "engine/core/cSingleton.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Tesk
{
struct sJsonNode;
}

// The dressing of a track: environment, background scenery, road texture and the voxel ground
// model of each ground id. File names are relative to `path`, which ends with "/".
struct sTheme
{
    std::string name;
    std::string path;
    std::string environment;
    std::vector<std::string> backgroundPaths;
    float backgroundOffsetZ = 0.0f;
    std::string wallImage;
    float wallOffsetVertical = 0.0f;
    float wallOffsetZ = 0.0f;
    float wallTexDensityU = 0.0f;
    float wallTexDensityV = 0.0f;
    std::string roadImage; // empty: no road and no voxel ground
    std::map<int32_t, std::string> groundModels;
};

// Every theme of "levels/themes.json", in file order. One instance, made by whichever needs it
// first (the heightmap component or the farm world) and kept for the program's life; it publishes
// itself as the singleton. Main thread only.
class cThemeTable : public cSingleton<cThemeTable>
{
public:
    cThemeTable();
    cThemeTable(const cThemeTable&) = delete;
    cThemeTable& operator=(const cThemeTable&) = delete;

    // The table, made and loaded on first use.
    static cThemeTable& get();

    // Reads "levels/themes.json" again, replacing the list; a missing or broken file, or one
    // without themes, empties it, logs what is wrong and keeps it in getProblem.
    void load();
    // "levels/themes.json: <what is wrong>" after a load that found no themes, "" otherwise.
    const std::string& getProblem() const { return mProblem; }
    // Replaces the list with the themes of a parsed themes object (its members named "Theme").
    void read(const Tesk::sJsonNode* root);

    // The first theme of that exact name, or null.
    const sTheme* findTheme(const char* name) const;
    size_t getThemeCount() const { return mThemes.size(); }
    // Null when the table is empty.
    const sTheme* getFirstTheme() const { return mThemes.empty() ? nullptr : &mThemes.front(); }
    const std::vector<sTheme>& getThemes() const { return mThemes; }

private:
    std::vector<sTheme> mThemes;
    std::string mProblem;
};
