#pragma once

#include "engine/core/cFileManager.h"
#include "engine/core/cPackageWriter.h"
#include "game/data/cGameData.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace race_test
{

// Damaged game files for a race over the build's data folder: files put in front of the folder's
// (a package of them, mounted like the game's own, which wins over loose files), the bytes of a
// built file, and catalogs whose records point at such files.
class cRaceDataFiles
{
public:
    explicit cRaceDataFiles(const testing_support::TempDir& folder) : mFolder(folder) {}

    // Mounts a package holding the files; a name already answered by an earlier one keeps that.
    void overlay(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files)
    {
        Tesk::cPackageWriter writer(0, 1);
        for (const auto& [name, bytes] : files)
            ASSERT_TRUE(writer.addFile(name, bytes.data(), bytes.size(), Tesk::eCompression::Never)) << name;
        std::vector<uint8_t> package;
        ASSERT_TRUE(writer.build(package));
        const std::string name = "overlay" + std::to_string(++mOverlays) + ".tpk";
        mFolder.write(name, package);
        cSingleton<Tesk::cFileManager>::mSingleton->mountPackage(mFolder / name, Tesk::ePackageMode::HeaderInMemory);
    }

    // A file of the build's data folder.
    static std::vector<uint8_t> built(const std::string& name)
    {
        std::ifstream in(std::string(PEXARO_DATA_DIR) + "/" + name, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static std::string builtText(const std::string& name)
    {
        const std::vector<uint8_t> bytes = built(name);
        return std::string(bytes.begin(), bytes.end());
    }

    // Bytes that are no file of any kind, the same on every run.
    static std::vector<uint8_t> junk(size_t size)
    {
        std::vector<uint8_t> bytes(size);
        uint32_t x = 2463534242u;
        for (uint8_t& b : bytes)
        {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = uint8_t(x);
        }
        return bytes;
    }

    // The build's catalogs, with every `from` in the text of the vehicle or story-track catalog
    // replaced by `to` (a catalog left empty is not loaded at all).
    static std::unique_ptr<cGameData> catalogs(const std::string& vehiclesFrom = "", const std::string& vehiclesTo = "",
                                               const std::string& tracksFrom = "", const std::string& tracksTo = "")
    {
        auto data = std::make_unique<cGameData>();
        auto load = [&](const char* file, const std::string& from, const std::string& to,
                        bool (cGameData::*parse)(const char*, size_t, const char*)) {
            std::string text = builtText(file);
            for (size_t at = from.empty() ? std::string::npos : text.find(from); at != std::string::npos;
                 at = text.find(from, at + to.size()))
                text.replace(at, from.size(), to);
            EXPECT_TRUE((data.get()->*parse)(text.data(), text.size(), file)) << file;
        };
        load("vehicles/vehicles.xml", vehiclesFrom, vehiclesTo, &cGameData::parseVehicles);
        load("levels/tracks.json", tracksFrom, tracksTo, &cGameData::parseTracks);
        load("levels/pro_tracks.json", "", "", &cGameData::parseProTracks);
        load("levels/garage.json", "", "", &cGameData::parseRewards);
        return data;
    }

private:
    const testing_support::TempDir& mFolder;
    int mOverlays = 0;
};

} // namespace race_test
