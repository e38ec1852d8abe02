#pragma once

#include "engine/render/GraphicsLevels.h"
#include "game/menus/IMenuApplication.h"

#include <string>

// The graphics level as the application hands it to the worlds: its detail and pipeline, and no
// saves.
struct cBenchApp : IMenuApplication
{
    explicit cBenchApp(int level) : mLevel(level), mPipeline(Tesk::kGraphicsLevels[level].pipelineName) {}
    void saveAll() override {}
    int getUnseenNewsCount() const override { return 0; }
    void openNewsPage() override {}
    void requestQuit() override {}
    int32_t getDetailLevel() const override { return mLevel; }
    const std::string& getPipelineName() const override { return mPipeline; }

    int mLevel;
    std::string mPipeline;
};
