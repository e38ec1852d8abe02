#include "engine/gui/cButton.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cMultiLabel.h"
#include "engine/gui/cSprite.h"
#include "game/menus/WindowUtils.h"
#include "game/menus/cMainMenuWindow.h"
#include "game/menus/tests/ArtImages.h"
#include "game/menus/tests/MenuFakes.h"

#include <gtest/gtest.h>

using Tesk::sGuiVec2;
using testing_support::GuiRect;

namespace
{

struct MainMenuFixture : MenuFixture
{
    cMainMenuWindow* window = nullptr;

    MainMenuFixture()
    {
        menus_test::makeArtImages(driver, {"images/title.png", "images/button_play.png", "images/button_news.png",
                                           "images/button_intro.png", "images/button_gc.png",
                                           "images/button_options.png", "images/badge.png"});
    }
    void open()
    {
        window = new cMainMenuWindow(&dock);
        driver.root()->addChild(window, 5);
        window->show();
        driver.advance(0.35f);
    }
};

void expectCentre(const GuiRect& rect, sGuiVec2 centre)
{
    EXPECT_NEAR(rect.center().x, centre.x, 1.0f);
    EXPECT_NEAR(rect.center().y, centre.y, 1.0f);
}

} // namespace

// On a 1024 x 768 screen the 960 x 640 design is scaled by 16/15 and centred vertically (42.7
// pixels below and above); the title hangs from the screen's top edge, the buttons keep their
// design places.
TEST(MainMenuWindowTest, TheTitleHugsTheTopAndTheButtonsSitAtTheirDesignPlaces)
{
    MainMenuFixture f;
    f.driver.resize({1024.0f, 768.0f});
    f.open();
    const float s = 1024.0f / 960.0f, y0 = (768.0f - 640.0f * s) / 2.0f;
    const auto place = [&](float x, float y) { return sGuiVec2(x * s, y0 + y * s); };

    expectCentre(f.driver.screenRect(f.driver.find(cMainMenuWindow::kPlayTag)), place(480, 300));
    const int row[] = {cMainMenuWindow::kNewsTag, cMainMenuWindow::kIntroTag, cMainMenuWindow::kGameCenterTag,
                       cMainMenuWindow::kSettingsTag};
    for (int i = 0; i < 4; ++i)
        expectCentre(f.driver.screenRect(f.driver.find(row[i])), place(180.0f + 200.0f * float(i), 120.0f));

    Tesk::cSprite* title =
        f.driver.find<Tesk::cSprite>([](Tesk::cSprite* s) { return s->getImageFilename() == "images/title.png"; });
    ASSERT_NE(title, nullptr);
    const GuiRect rect = f.driver.screenRect(title);
    EXPECT_NEAR(rect.x, 0.0f, 1.0f);
    EXPECT_NEAR(rect.y + rect.height, 768.0f, 1.0f);
    EXPECT_NEAR(rect.width, 520.0f * s, 1.0f);

    // The dimmer covers the whole screen at half opacity.
    Tesk::cWidget* dimmer = f.driver.find(cMainMenuWindow::kDimmerTag);
    const GuiRect cover = f.driver.screenRect(dimmer);
    EXPECT_TRUE(cover.contains({0, 0}) && cover.contains({1024, 768}));
    EXPECT_FLOAT_EQ(dimmer->getOpacity(), 0.5f);
}

TEST(MainMenuWindowTest, TheNewsBadgeShowsExactlyWhenThereIsUnseenNews)
{
    MainMenuFixture f;
    f.open();
    Tesk::cWidget* news = f.window->getChildByTag(cMainMenuWindow::kNewsTag);
    auto* badge = getDirectChildAs<Tesk::cSprite>(news, cMainMenuWindow::kBadgeTag);
    auto* count = getDirectChildAs<Tesk::cLabel>(news, cMainMenuWindow::kBadgeCountTag);
    ASSERT_NE(badge, nullptr);
    ASSERT_NE(count, nullptr);
    EXPECT_FALSE(badge->getVisible());
    EXPECT_FALSE(count->getVisible());

    f.app.unseenNews = 2;
    f.driver.advance(0.12f); // one refresh period
    EXPECT_TRUE(f.driver.isShown(badge));
    EXPECT_TRUE(f.driver.isShown(count));
    EXPECT_EQ(count->getLocalizedText(), "2");

    f.app.unseenNews = 0;
    f.driver.advance(0.12f);
    EXPECT_FALSE(badge->getVisible());
    EXPECT_FALSE(count->getVisible());
}

// The back key asks once; the back key again answers NO; YES asks the application for its orderly
// quit (which saves everything) instead of ending the process on the spot.
TEST(MainMenuWindowTest, TheBackKeyAsksBeforeQuittingAndYesQuitsThroughTheApplication)
{
    MainMenuFixture f;
    f.open();
    f.driver.back();
    f.driver.advance(0.05f);
    cMessageBox* box = f.messageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getTitleLabel()->getLocalizedText(), "EXIT");
    EXPECT_STREQ(box->getText(), "\nDO YOU REALLY WANT TO QUIT?");
    EXPECT_EQ(box->getKind(), 1);
    ASSERT_EQ(box->getButtons().size(), 2u);
    EXPECT_EQ(box->getButtons()[0]->getLocalizedText(), "NO");
    EXPECT_EQ(box->getButtons()[1]->getLocalizedText(), "YES");
    EXPECT_EQ(box->getPopup()->getPosition().y, 370.0f); // 320 + the offset of 50

    // The box is modal: a second back press answers it rather than opening another.
    f.driver.back();
    f.driver.advance(0.05f);
    EXPECT_EQ(f.messageBox(), nullptr);
    EXPECT_EQ(f.app.quits, 0);

    // Controller button 2 asks too; YES quits once.
    f.driver.connectController(0);
    f.driver.pressButton(0, Tesk::eGuiControllerButton::B);
    f.driver.advance(0.05f);
    ASSERT_NE(f.messageBox(), nullptr);
    f.answer(cMainMenuWindow::kQuitYesTag);
    EXPECT_EQ(f.messageBox(), nullptr);
    EXPECT_EQ(f.app.quits, 1);
    EXPECT_TRUE(f.dock.opened.empty());
}

TEST(MainMenuWindowTest, NothingBehindTheTitleScreenReceivesInput)
{
    MainMenuFixture f;
    f.open();
    f.driver.recordUnconsumed();
    f.driver.tap({40.0f, 300.0f});
    f.driver.pressKey(65);
    f.driver.advance(0.05f);
    EXPECT_TRUE(f.driver.unconsumed().empty());
    EXPECT_EQ(f.messageBox(), nullptr);
}

TEST(MainMenuWindowTest, ButtonsLeadToTheGarageAndTheNews)
{
    MainMenuFixture f;
    f.open();
    f.driver.tapWidget(f.driver.find(cMainMenuWindow::kNewsTag));
    EXPECT_EQ(f.app.newsOpened, 1);
    f.driver.tapWidget(f.driver.find(cMainMenuWindow::kPlayTag));
    EXPECT_EQ(f.dock.opened, std::vector<std::string>{"garage"});
}

// The first showing stores the update marker and saves once; later showings leave it. The window
// fades in over 0.3 s and, hidden with removal, moves above its successor (z 6) and goes.
TEST(MainMenuWindowTest, ShowingSavesTheUpdateMarkerOnceAndFadesTheWindow)
{
    MainMenuFixture f;
    f.window = new cMainMenuWindow(&f.dock);
    f.driver.root()->addChild(f.window, 5);
    f.window->show();
    EXPECT_EQ(f.config.getIntOr("BlockUpdate", 0), 4);
    EXPECT_EQ(f.app.saves, 1);
    EXPECT_EQ(f.window->getOpacity(), 0.0f);
    f.driver.advance(0.15f);
    EXPECT_NEAR(f.window->getOpacity(), 0.5f, 0.01f);
    f.driver.advance(0.2f);
    EXPECT_FLOAT_EQ(f.window->getOpacity(), 1.0f);
    f.window->show();
    EXPECT_EQ(f.app.saves, 1);

    Tesk::cWidget* other = new Tesk::cWidget();
    f.driver.root()->addChild(other, 5);
    Tesk::cWeakPtr<Tesk::cWidget> weak(f.window);
    f.window->hide(true);
    EXPECT_EQ(f.window->getZ(), 6);
    EXPECT_EQ(f.driver.root()->getChild(f.driver.root()->getChildCount() - 1), f.window);
    f.driver.advance(0.35f);
    EXPECT_FALSE(weak.isValid());
}
