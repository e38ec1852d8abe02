/*
 * Tests the engine's public calls and the modules right behind them: message log, options,
 * statistics, timers, shader prefixes and resource handle checks. These work on state shared by
 * the whole process, so the fixture resets the log limits and empties the message queue around
 * each test, and tests put back the other options and device capabilities they change. Many tests
 * make a call, then pop the messages it left and compare them, which works only if the queue was
 * empty before.
 */
#include "engine/horde3d/base/EngineOptions.h"
#include "engine/horde3d/base/FrameStats.h"
#include "engine/horde3d/device/GpuDevice.h"
#include "engine/horde3d/Horde3D.h"
#include "engine/horde3d/base/MessageLog.h"
#include "engine/horde3d/Modules.h"
#include "engine/horde3d/resources/ShaderPrefixes.h"
#include "engine/horde3d/tests/TestHelpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>

using namespace Horde3D;
using horde3d_test::hasMessage;
using horde3d_test::popMessages;

namespace
{

class CallLayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        h3dSetOption(H3DOptions::MaxLogLevel, 4);
        h3dSetOption(H3DOptions::MaxNumMessages, 512);
        // Messages left over from other tests would otherwise be taken for this test's own.
        popMessages();
    }
    void TearDown() override
    {
        // TearDown also runs after a failed ASSERT has left the test early, so lowered limits do
        // not reach the next test.
        h3dSetOption(H3DOptions::MaxLogLevel, 4);
        h3dSetOption(H3DOptions::MaxNumMessages, 512);
        popMessages();
    }
};

TEST_F(CallLayer, MessagesLeaveInOrderWithLevelAndTime)
{
    MessageLog& log = Modules::messageLog();
    log.writeError("error %d", 1);
    log.writeWarning("warning %s", "two");
    log.writeInfo("info");
    log.writeDebug("debug");

    const char* expected[] = {"error 1", "warning two", "info", "debug"};
    float lastTime = 0.f;
    // The level counter does double duty: errors are 1 and debug is 4, in the order written, so
    // level - 1 is also the index of the expected text.
    for (int level = 1; level <= 4; ++level)
    {
        int gotLevel = 0;
        float time = -1.f;
        EXPECT_STREQ(h3dPopMessage(&gotLevel, &time), expected[level - 1]);
        EXPECT_EQ(gotLevel, level);
        // Equal times are allowed, since two messages can fall on the same clock reading; only
        // going backwards fails.
        EXPECT_GE(time, lastTime);
        lastTime = time;
    }

    // 77 is a marker: popping from an empty queue returns an empty text and must leave both
    // outputs untouched.
    int level = 77;
    float time = 77.f;
    EXPECT_STREQ(h3dPopMessage(&level, &time), "");
    EXPECT_EQ(level, 77);
    EXPECT_EQ(time, 77.f);
    EXPECT_STREQ(h3dPopMessage(nullptr, nullptr), "");
}

TEST_F(CallLayer, LongMessageIsCut)
{
    std::string text(3000, 'x');
    Modules::messageLog().writeInfo("%s", text.c_str());
    // Of the 3000 characters, the first 2047 come out. Comparing whole strings checks the length
    // as well as the content.
    EXPECT_EQ(std::string(h3dPopMessage(nullptr, nullptr)), std::string(2047, 'x'));
}

TEST_F(CallLayer, FullQueueKeepsItsLastPlaceForANotice)
{
    // Capacity 512 (the default): 511 messages, then the notice, then nothing until popped.
    MessageLog log;
    for (int i = 0; i < 600; ++i)
        log.writeInfo("message %d", i);
    ASSERT_EQ(log.getNumMessages(), 512u);
    LogMessage msg;
    // msg is overwritten by each pop, so after 511 of them it holds the last real message, number
    // 510 as counting starts at 0.
    for (int i = 0; i < 511; ++i)
        ASSERT_TRUE(log.popMessage(msg));
    EXPECT_EQ(msg.text, "message 510");
    ASSERT_TRUE(log.popMessage(msg));
    EXPECT_EQ(msg.text, "Message queue is full");
    // The notice is a warning, whatever the level of the messages that filled the queue.
    EXPECT_EQ(msg.level, 2);
    EXPECT_FALSE(log.popMessage(msg));

    // Once emptied, the queue takes messages again.
    log.writeInfo("after pop");
    ASSERT_TRUE(log.popMessage(msg));
    EXPECT_EQ(msg.text, "after pop");
}

TEST_F(CallLayer, OptionsLimitLevelAndCapacity)
{
    // Level 1 lets only errors through; the three messages of levels 2 to 4 must not appear.
    ASSERT_TRUE(h3dSetOption(H3DOptions::MaxLogLevel, 1));
    MessageLog& log = Modules::messageLog();
    log.writeError("kept");
    log.writeWarning("dropped");
    log.writeInfo("dropped");
    log.writeDebug("dropped");
    auto messages = popMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "kept");

    ASSERT_TRUE(h3dSetOption(H3DOptions::MaxLogLevel, 4));
    ASSERT_TRUE(h3dSetOption(H3DOptions::MaxNumMessages, 10));
    for (int i = 0; i < 20; ++i)
        log.writeError("flood %d", i);
    messages = popMessages();
    // With room for 10, messages 0 to 8 fit and the notice takes the tenth place; floods 9 to 19
    // are lost.
    ASSERT_EQ(messages.size(), 10u);
    EXPECT_EQ(messages[8].text, "flood 8");
    EXPECT_EQ(messages[9].text, "Message queue is full");
}

TEST_F(CallLayer, OptionsReadBackAsStored)
{
    // Switches store any non-zero value as 1, so 0.3 and -2 both read 1. Numbers are rounded to
    // whole ones with halves going to the even side: 2.5 gives 2, 3.5 gives 4. NaN becomes 0, and
    // 1e20 is held at INT_MAX, which reads back as the float 2147483648.
    struct Case
    {
        H3DOptions::List option;
        float set;
        float read;
    } cases[] = {
        {H3DOptions::TrilinearFiltering, 0.f, 0.f},
        {H3DOptions::TrilinearFiltering, 0.3f, 1.f},
        {H3DOptions::MaxAnisotropy, 2.5f, 2.f},
        {H3DOptions::MaxAnisotropy, 3.5f, 4.f},
        {H3DOptions::MaxAnisotropy, 7.6f, 8.f},
        {H3DOptions::SRGBLinearization, -2.f, 1.f},
        {H3DOptions::LoadTextures, 0.f, 0.f},
        {H3DOptions::FastAnimation, 0.f, 0.f},
        {H3DOptions::SampleCount, 4.f, 4.f},
        {H3DOptions::WireframeMode, 1.f, 1.f},
        {H3DOptions::DebugViewMode, 1.f, 1.f},
        {H3DOptions::DumpFailedShaders, 1.f, 1.f},
        {H3DOptions::GatherTimeStats, 0.f, 0.f},
        {H3DOptions::SkipTopMipLevels, 1.f, 1.f},
        {H3DOptions::NoDepthCompare, 1.f, 1.f},
        {H3DOptions::MaxAnisotropy, NAN, 0.f},
        {H3DOptions::SampleCount, 1e20f, float(INT_MAX)},
    };
    // A fresh object supplies the defaults. The check against them below relies on other tests
    // having restored what they changed.
    EngineOptions defaults;
    for (const Case& c : cases)
    {
        float old = h3dGetOption(c.option);
        EXPECT_EQ(old, defaults.getOption(c.option));
        EXPECT_TRUE(h3dSetOption(c.option, c.set));
        EXPECT_EQ(h3dGetOption(c.option), c.read) << "option " << c.option << " set to " << c.set;
        h3dSetOption(c.option, old);
    }
    // Values that were rounded or limited are accepted silently.
    EXPECT_TRUE(popMessages().empty());
}

TEST_F(CallLayer, DefaultsMatchTheOptionTable)
{
    EngineOptions options;
    const float expected[] = {4, 512, 1, 1, 0, 1, 1, 1024, 0, 0, 0, 0, 1, 0, 0};
    // Option ids start at 1, hence the id - 1; id 2, for example, expects 512.
    for (int id = 1; id <= 15; ++id)
        EXPECT_EQ(options.getOption(id), expected[id - 1]) << "option " << id;
}

TEST_F(CallLayer, UnknownOptionOrStatisticIsReported)
{
    // 0 and 16 lie just outside the option ids 1 to 15. The statistics refuse the same three
    // numbers.
    for (int id : {0, 16, -1})
    {
        // NaN never equals itself, so the result has to be tested with isnan.
        EXPECT_TRUE(std::isnan(h3dGetOption(id)));
        EXPECT_FALSE(h3dSetOption(id, 1.f));
        EXPECT_TRUE(std::isnan(h3dGetStat(id, false)));
        auto messages = popMessages();
        EXPECT_TRUE(hasMessage(messages, "Invalid param for h3dGetOption", 1));
        EXPECT_TRUE(hasMessage(messages, "Invalid param for h3dSetOption", 1));
        EXPECT_TRUE(hasMessage(messages, "Invalid param for h3dGetStat", 1));
    }
}

TEST_F(CallLayer, ShadowMapSizeTakesOnlyKnownSizes)
{
    // A reference to the live capabilities, so the test can switch depth textures on and off
    // without another device. The old value goes back at the end.
    GpuCaps& caps = Modules::device().getCapsRef();
    bool hadDepth = caps.texDepth;

    caps.texDepth = true;
    EXPECT_FALSE(h3dSetOption(H3DOptions::ShadowMapSize, 1000));
    // A refused size leaves the previous one in place.
    EXPECT_EQ(h3dGetOption(H3DOptions::ShadowMapSize), 1024);
    EXPECT_TRUE(h3dSetOption(H3DOptions::ShadowMapSize, 1024));
    EXPECT_TRUE(h3dSetOption(H3DOptions::ShadowMapSize, 512));
    EXPECT_EQ(h3dGetOption(H3DOptions::ShadowMapSize), 512);
    EXPECT_TRUE(popMessages().empty());

    caps.texDepth = false;
    EXPECT_FALSE(h3dSetOption(H3DOptions::ShadowMapSize, 2048));
    // Without depth textures the call returns false, yet the new size is stored all the same,
    // unlike the refusal of 1000 above.
    EXPECT_EQ(h3dGetOption(H3DOptions::ShadowMapSize), 2048);
    EXPECT_TRUE(hasMessage(popMessages(), "Failed to create shadow map: depth textures not supported", 2));

    caps.texDepth = true;
    // Brings back the default size while depth textures count as available, so the call succeeds
    // before the real capability is restored.
    EXPECT_TRUE(h3dSetOption(H3DOptions::ShadowMapSize, 1024));
    caps.texDepth = hadDepth;
}

TEST_F(CallLayer, CountersResetWhenRead)
{
    FrameStats& stats = Modules::stats();
    // Earlier drawing leaves counts behind; reading with reset starts each from zero.
    for (int id : {H3DStats::TriCount, H3DStats::BatchCount, H3DStats::LightPassCount})
        h3dGetStat(id, true);
    stats.incStat(H3DStats::TriCount, 10.4f);
    stats.incStat(H3DStats::TriCount, 2.6f);
    stats.incStat(H3DStats::BatchCount, 1);
    EXPECT_EQ(h3dGetStat(H3DStats::TriCount, false), 13.f);
    // A read with reset still returns the old total and clears it afterwards, which is why the
    // next read gives 0.
    EXPECT_EQ(h3dGetStat(H3DStats::TriCount, true), 13.f);
    EXPECT_EQ(h3dGetStat(H3DStats::TriCount, false), 0.f);
    // Resetting the triangle count has left the batch count alone.
    EXPECT_EQ(h3dGetStat(H3DStats::BatchCount, true), 1.f);
    EXPECT_EQ(h3dGetStat(H3DStats::LightPassCount, true), 0.f);
}

TEST_F(CallLayer, GpuTimersReadMinusOneWithoutTimerQueries)
{
    for (auto id : {H3DStats::ForwardLightsGPUTime, H3DStats::DeferredLightsGPUTime, H3DStats::ShadowsGPUTime})
    {
        GpuTimer* timer = Modules::stats().getGpuTimer(id);
        ASSERT_NE(timer, nullptr);
        EXPECT_FALSE(timer->beginQuery(1));
        // Ending a query that never began must be harmless, so callers need not remember what
        // beginQuery returned.
        timer->endQuery();
        EXPECT_EQ(h3dGetStat(id, false), -1.f);
        // Reading with reset keeps -1 as well, so "no measurement" is not turned into a time of 0.
        EXPECT_EQ(h3dGetStat(id, true), -1.f);
    }
}

TEST_F(CallLayer, TimersAccumulateOnlyWhileRunning)
{
    StatTimer timer;
    EXPECT_EQ(timer.getElapsedMS(), 0.0);
    timer.start();
    double first = timer.getElapsedMS();
    double second = timer.getElapsedMS();
    // A running timer includes the time up to the moment of reading, so a later read cannot be
    // smaller.
    EXPECT_GE(second, first);
    timer.stop();
    double stopped = timer.getElapsedMS();
    // Once stopped, the timer returns exactly the same value each time, which makes an equality
    // test on doubles valid here.
    EXPECT_EQ(timer.getElapsedMS(), stopped);
    timer.reset();
    EXPECT_EQ(timer.getElapsedMS(), 0.0);

    // The frame time is the frame timer's time since the previous frame end.
    h3dEndFrame();
    float frame = h3dGetStat(H3DStats::FrameTime, false);
    EXPECT_GE(frame, 0.f);
    EXPECT_EQ(h3dGetStat(H3DStats::FrameTime, true), frame);
    EXPECT_EQ(h3dGetStat(H3DStats::FrameTime, false), 0.f);
}

TEST_F(CallLayer, ShaderPrefixesAreStoredAndNullIsEmpty)
{
    h3dSetShaderPrefixes("#define VS\n", nullptr, "// effect\n");
    EXPECT_EQ(ShaderPrefixes::get().vertexShader, "#define VS\n");
    EXPECT_EQ(ShaderPrefixes::get().fragmentShader, "");
    EXPECT_EQ(ShaderPrefixes::get().effect, "// effect\n");
    // The prefixes are process-wide, so they are cleared again before other tests run.
    h3dSetShaderPrefixes(nullptr, nullptr, nullptr);
    EXPECT_EQ(ShaderPrefixes::get().vertexShader, "");
}

TEST_F(CallLayer, ApiErrorsAreErrorsSoTheyReachTheEngineLog)
{
    reportApiError("Invalid pointer in ", "h3dSomething");
    // A null first part is skipped, leaving the second part as the whole message.
    reportApiError(nullptr, "h3dAlone");
    reportApiError("Message alone");
    auto messages = popMessages();
    EXPECT_TRUE(hasMessage(messages, "Invalid pointer in h3dSomething", 1));
    EXPECT_TRUE(hasMessage(messages, "h3dAlone", 1));
    EXPECT_TRUE(hasMessage(messages, "Message alone", 1));
}

TEST_F(CallLayer, BadResourceHandlesAreReportedWithNeutralValues)
{
    ResourceRegistry& registry = Modules::resources();
    horde3d_test::registerTestTypes(registry);
    H3DRes removed = h3dDeclareResource(horde3d_test::ItemsResource::Type, "call-layer-removed", 0);
    ASSERT_NE(removed, 0);
    // The call returns the references still left: 0 here, against -1 for a bad handle. The purge
    // then frees the resource, so its handle names nothing.
    ASSERT_EQ(h3dRemoveResource(removed), 0);
    h3dPurgeUnusedResources(horde3d_test::ItemsResource::Type);
    // Taken after the declaration above, which may have enlarged the table, so that the number
    // still lies past its end.
    H3DRes onePast = H3DRes(registry.getResources().size()) + 1;
    // Drops what the setup may have logged, since the loop below expects exactly one message per
    // call.
    popMessages();

    struct Case
    {
        // The name also serves as the end of the expected error text. Calls without a result to
        // check use the comma operator to yield true, so for them the message is the whole test.
        const char* call;
        std::function<bool(H3DRes)> neutral; // runs the call, true when it gave the neutral value
    } cases[] = {
        {"h3dGetResType", [](H3DRes r) { return h3dGetResType(r) == 0; }},
        {"h3dGetResName", [](H3DRes r) { return std::string(h3dGetResName(r)).empty(); }},
        {"h3dAddResourceRef", [](H3DRes r) { return h3dAddResourceRef(r), true; }},
        {"h3dCloneResource", [](H3DRes r) { return h3dCloneResource(r, "clone") == 0; }},
        {"h3dRemoveResource", [](H3DRes r) { return h3dRemoveResource(r) == -1; }},
        {"h3dIsResLoaded", [](H3DRes r) { return !h3dIsResLoaded(r); }},
        {"h3dLoadResource", [](H3DRes r) { return !h3dLoadResource(r, "a", 1); }},
        {"h3dUnloadResource", [](H3DRes r) { return h3dUnloadResource(r), true; }},
        {"h3dGetResElemCount", [](H3DRes r) { return h3dGetResElemCount(r, 1) == 0; }},
        {"h3dFindResElem", [](H3DRes r) { return h3dFindResElem(r, 1, 2, "a") == -1; }},
        {"h3dGetResParamI", [](H3DRes r) { return h3dGetResParamI(r, 1, 0, 2) == INT_MIN; }},
        {"h3dSetResParamI", [](H3DRes r) { return h3dSetResParamI(r, 1, 0, 2, 5), true; }},
        {"h3dGetResParamF", [](H3DRes r) { return std::isnan(h3dGetResParamF(r, 1, 0, 2, 0)); }},
        {"h3dGetResParamStr", [](H3DRes r) { return std::string(h3dGetResParamStr(r, 1, 0, 2)).empty(); }},
        {"h3dMapResStream", [](H3DRes r) { return h3dMapResStream(r, 1, 0, 2, true, false) == nullptr; }},
        {"h3dUnmapResStream", [](H3DRes r) { return h3dUnmapResStream(r), true; }},
    };
    // Zero, a negative number, a freed handle and one past the end: 16 calls with 4 handles make
    // 64 checks.
    for (H3DRes handle : {0, -3, removed, onePast})
    {
        for (const Case& c : cases)
        {
            EXPECT_TRUE(c.neutral(handle)) << c.call << " with handle " << handle;
            auto messages = popMessages();
            // ASSERT leaves the test here on a wrong count, so messages[0] below is never read
            // from an empty list.
            ASSERT_EQ(messages.size(), 1u) << c.call << " with handle " << handle;
            EXPECT_EQ(messages[0].text, std::string("Invalid resource handle in ") + c.call);
            EXPECT_EQ(messages[0].level, 1);
        }
    }
}

} // namespace
