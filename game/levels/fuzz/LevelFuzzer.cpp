// Level files from untrusted bytes: the header, 'COMP' chunks made by class name (the heightmap
// component reads its 'THME', 'HMAP' and 'GDID' chunks) and 'NODE' groups resolved against a small
// template library. What loads is saved by the component and read back, and its heights sampled.
#include "engine/core/cConfigChunkWriter.h"
#include "engine/core/cFileManager.h"
#include "engine/core/fuzz/FuzzSupport.h"
#include "engine/root/cGameWorld.h"
#include "game/levels/cLevel.h"
#include "game/levels/cLevelComponent_Heightmap.h"
#include "game/levels/cLevelLibrary.h"
#include "game/levels/cNode.h"
#include "game/levels/cThemeTable.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{

void writeFile(const std::filesystem::path& path, const char* text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// A data folder with two template packages and two themes, read once per run.
void setUp()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    char folder[] = "/tmp/level_fuzz_XXXXXX";
    if (mkdtemp(folder) == nullptr)
        std::abort();
    const std::filesystem::path data(folder);
    writeFile(data / "levels/project.json", R"({"packages": {"main": "packages/main.json",
        "green": "packages/green.json"}, "environments_path": "environments"})");
    writeFile(data / "levels/packages/main.json", R"({"node_templates": {"g": {
        "sign": {"type": "mesh", "RenderModelFilename": "models/sign.h3d"},
        "gate": {"type": "actor", "class": "cActor", "Scale": "2"}}}})");
    writeFile(data / "levels/packages/green.json",
              R"({"node_templates": {"g": {"tree": {"type": "mesh", "RenderModelFilename": "t.h3d"}}}})");
    writeFile(data / "levels/themes.json", R"({
        "Theme": {"name": "green", "path": "themes/green/", "Environment": {"name": "green"}},
        "Theme": {"name": "winter", "path": "themes/winter/", "Environment": {"name": "winter"}}})");
    static Tesk::cFileManager files(folder, 0u, data / "user");
    static cLevelLibrary library("levels/project.json");
    cThemeTable::get().load();
    Tesk::cGameWorld::registerEngineClasses();
    cLevelComponent::registerClass();
    cLevelComponent_Heightmap::registerClass();
}

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUp();
    // An exact-size copy, so reading past the end is caught.
    std::vector<uint8_t> bytes(data, data + size);
    cLevel level(nullptr);
    level.loadFromMemory(bytes.data(), uint32_t(bytes.size()));
    for (const auto& node : level.getNodes())
    {
        const Tesk::float4& q = node->getRotation();
        check(std::fabs(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w - 1.0f) < 1e-3f);
        check(node->getTemplate() != nullptr);
    }
    auto* ground = static_cast<cLevelComponent_Heightmap*>(level.findComponent(cLevelComponent_Heightmap::sClass));
    if (ground == nullptr)
        return 0;
    if (const cHeightfield* field = ground->getHeightfield())
    {
        check(field->getCount() > 0 && field->getSpacing() > 0.0f);
        for (float d : {-1.0f, 0.0f, 0.5f, field->getLength(), 1e30f})
            check(std::isfinite(field->getHeight(d)));
        check(std::isfinite(ground->getSmoothedHeight(field->getLength() * 0.5f)));
    }
    // What was read saves and reads back as the same profile and ground ids.
    Tesk::cConfigChunkWriter writer;
    writer.chunkBegin(cLevel::kHeaderTag);
    writer.writeU32(cLevel::kFormatVersion);
    writer.chunkEnd();
    writer.chunkBegin(Tesk::makeChunkTag("COMP"));
    writer.writeString("cLevelComponent_Heightmap");
    ground->save(writer);
    writer.chunkEnd();
    cLevel again(nullptr);
    check(again.loadFromMemory(writer.getData(), uint32_t(writer.getSize())));
    auto* reread = static_cast<cLevelComponent_Heightmap*>(again.findComponent(cLevelComponent_Heightmap::sClass));
    check(reread != nullptr);
    check(reread->getGroundIds().size() == ground->getGroundIds().size());
    check((reread->getHeightfield() != nullptr) == (ground->getHeightfield() != nullptr));
    if (ground->getHeightfield() != nullptr)
        check(reread->getHeightfield()->getCount() == ground->getHeightfield()->getCount());
    return 0;
}
