// The level library's JSON files from untrusted text, one reader a target (READER: 0 the project
// file with the packages it names, 1 a node-template package, 2 the theme table, 3 an environment).
// A file is read or refused with a reason; what is read holds together: every template found again
// by its name and id within its package's ids, every theme by its name, an environment's fog
// density finite.
#include "engine/core/cFileManager.h"
#include "engine/core/cJson.h"
#include "engine/core/fuzz/FuzzSupport.h"
#include "game/levels/LevelData.h"
#include "game/levels/cLevelLibrary.h"
#include "game/levels/cThemeTable.h"
#include "game/levels/sEnvironment.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using fuzz_support::check;

namespace
{

// A data folder with two template packages the project text may name, made once per run.
const std::filesystem::path& dataFolder()
{
    static std::filesystem::path data;
    if (!data.empty())
        return data;
    char folder[] = "/tmp/level_data_fuzz_XXXXXX";
    if (mkdtemp(folder) == nullptr)
        std::abort();
    data = folder;
    std::filesystem::create_directories(data / "levels/packages");
    std::ofstream(data / "levels/packages/main.json") << R"({"node_templates": {"g": {
        "sign": {"type": "mesh", "RenderModelFilename": "models/sign.h3d"},
        "gate": {"type": "actor", "class": "cActor", "Scale": "2"}}}})";
    std::ofstream(data / "levels/packages/green.json")
        << R"({"node_templates": {"g": {"tree": {"type": "mesh", "RenderModelFilename": "t.h3d"}}}})";
    static Tesk::cFileManager files(folder, 0u, (data / "user").string());
    return data;
}

void checkPackage(const cNodeTemplatePackage& package)
{
    for (const auto& entry : package.getTemplates())
    {
        check(package.findTemplate(entry->getName().c_str()) != nullptr);
        check(package.findTemplate(entry->getId()) != nullptr);
        check((uint32_t(entry->getId()) & 0xFF000000u) == uint32_t(package.getId()));
        check(entry->getGroupIndex() >= 0 && size_t(entry->getGroupIndex()) < package.getGroupNames().size());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > fuzz_support::kMaxInput)
        return 0;
    const std::filesystem::path& folder = dataFolder();
    const std::vector<char> text(data, data + size); // exact size, so overreads are caught
    if (READER == 0)
    {
        std::ofstream(folder / "levels/project.json", std::ios::binary).write(text.data(), std::streamsize(size));
        cLevelLibrary library("levels/project.json");
        for (const auto& package : library.getPackages())
            checkPackage(*package);
        return 0;
    }
    std::vector<char> parsed;
    Tesk::cJsonAllocator allocator;
    std::string problem;
    if (READER == 1)
    {
        cNodeTemplatePackage package("p", "levels/packages/none.json", 5 << 24);
        const bool read = package.loadFromText(text, "fuzz.json");
        check(read == package.getProblem().empty());
        checkPackage(package);
        return 0;
    }
    const Tesk::sJsonNode* root = parseJsonText(text.data(), text.size(), parsed, allocator, problem);
    check((root == nullptr) == !problem.empty());
    if (READER == 2)
    {
        static cThemeTable themes;
        themes.read(root);
        for (const sTheme& theme : themes.getThemes())
            check(themes.findTheme(theme.name.c_str()) != nullptr);
        return 0;
    }
    sEnvironment environment;
    environment.read(root);
    check(std::isfinite(environment.fogDensity()) && environment.fogDensity() >= 0.0f);
    return 0;
}
