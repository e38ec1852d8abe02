/*
 * Gives the engine root tests a ready engine and a way to compare the order in which it creates
 * and deletes its services: serviceLog extracts that order from a captured log, expectedServiceLog
 * holds what it should equal.
 */
#pragma once

#include "engine/root/cGameEngine.h"
#include "testing/LogCapture.h"
#include "testing/TempDir.h"

#include <memory>
#include <string>
#include <vector>

namespace root_test
{

// An engine over empty temporary data and user folders.
struct EngineFixture
{
    explicit EngineFixture(bool parallelTasks = true)
    {
        Tesk::sEngineSetup setup;
        setup.dataFolder = data.path();
        setup.userFolder = user.path();
        engine = std::make_unique<Tesk::cGameEngine>(parallelTasks, setup);
    }

    // Declared before the engine, so the folders exist while its setup is filled and go only after
    // it is destroyed.
    testing_support::TempDir data;
    testing_support::TempDir user;
    std::unique_ptr<Tesk::cGameEngine> engine;
};

// The engine root's service lines of a log ("created cTimer", ...), in order.
inline std::vector<std::string> serviceLog(const testing_support::LogCapture& log)
{
    std::vector<std::string> order;
    for (const std::string& line : log.texts())
        if (line.rfind("Engine: ", 0) == 0)
            order.push_back(line.substr(8, line.find(' ', 16) - 8));
    return order;
}

// Creation in the engine's order, destruction in reverse.
inline std::vector<std::string> expectedServiceLog()
{
    // Two departures from a strict reversal: cMemory has no deleted line, and cRenderRoot goes
    // before cPhysicsMeshManager.
    return {"created cTaskManager",
            "created cMemory",
            "created cLogger",
            "created cTimer",
            "created cFileManager",
            "created cRenderRoot",
            "created cPhysicsMeshManager",
            "created cGuiManager",
            "created cAudioEngine",
            "deleted cAudioEngine",
            "deleted cGuiManager",
            "deleted cRenderRoot",
            "deleted cPhysicsMeshManager",
            "deleted cFileManager",
            "deleted cTimer",
            "deleted cLogger",
            "deleted cTaskManager"};
}

} // namespace root_test
