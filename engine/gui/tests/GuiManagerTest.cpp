#include "engine/gui/cGuiAction.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cSprite.h"
#include "engine/gui/cWidget.h"
#include "engine/platform/shell/sInputEvent.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <numbers>

using namespace Tesk;
using cocos2d::sInputEvent;

namespace
{

TEST(GuiManagerTest, PlatformRecordsBecomeGuiEventsByTheConversionTable)
{
    cGuiManager gui;
    const float insets[4] = {};
    gui.setScreenSize(960.0f, 640.0f, insets, 160);
    const struct
    {
        int in;
        int out;
        int words;
    } cases[] = {{13, 9, 2},  {14, 10, 2}, {16, 12, 2}, {17, 13, 2}, {18, 14, 3}, {19, 15, 3}, {20, 16, 3},
                 {21, 17, 3}, {22, 18, 3}, {23, 20, 0}, {24, 21, 0}, {25, 22, 3}, {26, 23, 0}};
    for (const auto& c : cases)
    {
        sInputEvent record = sInputEvent::ints(c.in, 7, 8, 9);
        if (c.in >= 19 && c.in <= 22)
            record = sInputEvent::touch(c.in, 2, 100.0f, 40.0f);
        dispatchPlatformEvent(record);
        ASSERT_FALSE(gui.getReceivedEvents().empty());
        const sGuiEvent& e = gui.getReceivedEvents().back();
        EXPECT_EQ(e.type, c.out) << c.in;
        if (c.in >= 19 && c.in <= 22)
        {
            EXPECT_EQ(e.payload[0], 2u);
            EXPECT_FLOAT_EQ(std::bit_cast<float>(e.payload[1]), 100.0f);
            EXPECT_FLOAT_EQ(std::bit_cast<float>(e.payload[2]), 600.0f) << "y counts from the bottom";
            continue;
        }
        const uint32_t expected[3] = {7, 8, 9};
        for (int w = 0; w < 3; ++w)
            EXPECT_EQ(e.payload[w], w < c.words ? expected[w] : 0u) << c.in << " word " << w;
    }
    EXPECT_EQ(gui.getReceivedCount(), 13u);
    for (int dropped : {0, 12, 15, 27, -1})
        dispatchPlatformEvent(sInputEvent::ints(dropped, 1, 2, 3));
    EXPECT_EQ(gui.getReceivedCount(), 13u);
}

TEST(GuiManagerTest, TextBytesAndCountPassThrough)
{
    cGuiManager gui;
    sInputEvent record = sInputEvent::ints(cocos2d::eInputEvent::Text, 0, 0, 5);
    std::memcpy(record.payload, "h\xC3\xA9ll", 5);
    dispatchPlatformEvent(record);
    const sGuiEvent& e = gui.getReceivedEvents().back();
    EXPECT_EQ(e.payload[2], 5u);
    EXPECT_EQ(std::memcmp(e.payload, "h\xC3\xA9ll", 5), 0);
}

TEST(GuiManagerTest, OnlyTheMostRecentEventsAreKept)
{
    cGuiManager gui;
    for (int i = 0; i < int(cGuiManager::kMaxKeptEvents) + 10; ++i)
        dispatchPlatformEvent(sInputEvent::ints(cocos2d::eInputEvent::ControllerButtonPressed, i, 1));
    EXPECT_EQ(gui.getReceivedEvents().size(), cGuiManager::kMaxKeptEvents);
    EXPECT_EQ(gui.getReceivedEvents().front().payload[0], 10u);
    EXPECT_EQ(gui.getReceivedCount(), cGuiManager::kMaxKeptEvents + 10);
}

TEST(GuiManagerTest, WidgetsKeepZOrderAndTagsAndDieAtTheNextUpdate)
{
    cGuiManager gui;
    EXPECT_EQ(gui.getWidth(), 1024.0f);
    EXPECT_EQ(gui.getHeight(), 768.0f);
    cDockLayout* root = new cDockLayout();
    EXPECT_EQ(root->getBaseWidth(), 1024.0f);
    gui.setRootWidget(root);

    cWeakPtr<cWidget> a = new cWidget();
    cWeakPtr<cWidget> b = new cWidget();
    cWeakPtr<cWidget> c = new cWidget();
    root->addChildWithTag(a.get(), 5, 1);
    root->addChildWithTag(b.get(), cWidget::kTopZ, 2);
    root->addChildWithTag(c.get(), 0, 2);
    ASSERT_EQ(root->getChildCount(), 3u);
    EXPECT_EQ(root->getChild(0), c.get());
    EXPECT_EQ(root->getChild(1), a.get());
    EXPECT_EQ(root->getChild(2), b.get());

    root->removeChildByTag(2); // the first in order: c
    root->removeChildByTag(42);
    EXPECT_EQ(root->getChildCount(), 2u);
    EXPECT_TRUE(c.isValid()) << "deleted at the next update, not inside the handler";
    gui.update(0.016f);
    EXPECT_FALSE(c.isValid());
    EXPECT_TRUE(b.isValid());
}

TEST(GuiManagerTest, ScreenSizeFiresTheListenersAndFormattingFillsText)
{
    cGuiManager gui;
    struct Listener : cWeakPtrBase
    {
        int calls = 0;
        void onChanged() { ++calls; }
    } listener;
    gui.getScreenChangedEvent().addListener(fastdelegate::MakeDelegate(&listener, &Listener::onChanged), &listener);
    const float insets[4] = {1, 2, 3, 4};
    gui.setScreenSize(960.0f, 640.0f, insets, 160);
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(gui.getInsets()[3], 4.0f);
    EXPECT_EQ(formatGuiText("YOU RECEIVED %c%d.", 2, 5).text, "YOU RECEIVED \x02"
                                                              "5.");
}

TEST(GuiManagerTest, TheRendererComesWithTheBuiltInWhiteImage)
{
    cGuiManager gui;
    EXPECT_EQ(gui.getWhiteImage(), nullptr);
    gui.setRenderer(new cGuiRendererGLES20());
    cGuiImage* white = gui.getWhiteImage();
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(white->getName(), "__white4x4__");
    EXPECT_EQ(white->getWidth(), 4);
    EXPECT_EQ(white->getHeight(), 4);
    EXPECT_EQ(white->getPixels(), std::vector<uint8_t>(64, 0xff)) << "opaque white";
    cSmartPtr<cSprite> sprite = new cSprite(white);
    EXPECT_EQ(sprite->getImage(), white);
    EXPECT_EQ(sprite->getImageFile(), "__white4x4__");
}

TEST(GuiManagerTest, RotationIsAReflectedPropertyOfEveryWidget)
{
    cGuiManager gui;
    cProperty_float* rotation = cWidget::getPropertyRotation();
    ASSERT_NE(rotation, nullptr);
    EXPECT_EQ(rotation, cWidget::getPropertyRotation()) << "looked up once and kept";
    cSmartPtr<cSprite> sprite = new cSprite("images/progress_indicator.png");
    EXPECT_EQ(sprite->findProperty("Rotation"), rotation);
    rotation->set(sprite.get(), 1.25f);
    EXPECT_FLOAT_EQ(sprite->getRotation(), 1.25f);
}

TEST(GuiManagerTest, EaseCurves)
{
    const struct
    {
        int kind;
        float t;
        float rate;
        float expected;
    } cases[] = {{0, 0.3f, 2.0f, 0.3f},
                 {1, 0.5f, 2.0f, 0.25f},
                 {2, 0.25f, 2.0f, 0.5f},
                 {3, 0.25f, 2.0f, 0.125f},
                 {3, 0.75f, 2.0f, 0.875f}};
    for (const auto& c : cases)
        EXPECT_NEAR(applyGuiEase(c.kind, c.t, c.rate), c.expected, 1e-6f) << c.kind << " " << c.t;
    testing_support::LogCapture log;
    EXPECT_FLOAT_EQ(applyGuiEase(9, 0.4f, 2.0f), 0.4f);
    EXPECT_EQ(log.count("unsupported ease function"), 1u);
}

TEST(GuiManagerTest, ActionsAdvanceWithTheGuiUpdateUntilTheyFinish)
{
    cGuiManager gui;
    cSmartPtr<cWidget> widget = new cWidget();
    cProperty_float* rotation = cWidget::getPropertyRotation();

    // A finite linear-by adds its delta over its duration; a change made meanwhile survives.
    widget->runAction(cGuiLinearBy::create(rotation, 10.0f, 0, 1.0f, 1.0f));
    gui.update(0.5f);
    EXPECT_FLOAT_EQ(widget->getRotation(), 5.0f);
    widget->setRotation(widget->getRotation() + 5.0f);
    gui.update(0.75f);
    EXPECT_FLOAT_EQ(widget->getRotation(), 15.0f) << "the action's 10 and the other 5";
    EXPECT_EQ(widget->getActionCount(), 0u) << "released once finished";
    gui.update(0.5f);
    EXPECT_FLOAT_EQ(widget->getRotation(), 15.0f);

    // Turning half a circle every 0.3 s, forever: the inner action restarts when it finishes.
    widget->setRotation(0.0f);
    const float pi = std::numbers::pi_v<float>;
    widget->runAction(new cGuiRepeatForever(cGuiLinearBy::create(rotation, pi, 0, 0.3f, 1.0f)));
    gui.update(0.15f);
    EXPECT_NEAR(widget->getRotation(), pi / 2, 1e-5f);
    gui.update(0.15f);
    EXPECT_NEAR(widget->getRotation(), pi, 1e-5f);
    gui.update(0.15f);
    EXPECT_NEAR(widget->getRotation(), 1.5f * pi, 1e-5f);
    EXPECT_EQ(widget->getActionCount(), 1u);
    widget->stopAllActions();
    gui.update(0.15f);
    EXPECT_NEAR(widget->getRotation(), 1.5f * pi, 1e-5f);

    testing_support::LogCapture log;
    widget->runAction(nullptr);
    EXPECT_EQ(log.count("Argument must be non-nil"), 1u);
}

TEST(GuiManagerTest, TouchHandlerAnswersOnlyWhileItsTargetLives)
{
    struct Handler : cWeakPtrBase
    {
        int calls = 0;
        bool consume(cWidget*, sGuiEvent&)
        {
            ++calls;
            return true;
        }
    };
    cSmartPtr<cWidget> widget = new cWidget();
    sGuiEvent event;
    EXPECT_FALSE(widget->callTouchHandler(event)) << "no handler";
    auto* handler = new Handler();
    widget->setTouchHandler(fastdelegate::MakeDelegate(handler, &Handler::consume), handler);
    EXPECT_TRUE(widget->callTouchHandler(event));
    EXPECT_EQ(handler->calls, 1);
    delete handler;
    EXPECT_FALSE(widget->callTouchHandler(event));
}

} // namespace
