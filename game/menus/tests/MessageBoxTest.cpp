#include "engine/gui/cButton.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cMultiLabel.h"
#include "engine/gui/cSprite.h"
#include "game/menus/cMessageBox.h"
#include "game/menus/tests/ArtImages.h"
#include "testing/GuiCanvas.h"
#include "testing/GuiDriver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using Tesk::sGuiVec2;
using testing_support::GuiCanvas;
using testing_support::GuiDriver;
using testing_support::Rgba;

namespace
{

constexpr float kPopupWidth = 800.0f;
constexpr float kPopupHeight = 320.0f;

// A headless GUI with the popup's pictures at their painted sizes.
struct BoxFixture : Tesk::cWeakPtrBase
{
    GuiDriver driver;
    std::vector<int32_t> pressed; // the tags the button event reported, in order
    std::vector<cMessageBox*> boxes;

    BoxFixture()
    {
        driver.makeImage("images/popup_small.png", int(kPopupWidth), int(kPopupHeight));
        menus_test::makeArtImages(driver, {"images/button.png", "images/pointer.png", "images/share/button_x.png"});
    }

    cMessageBox* make(int32_t kind = 0, bool close = false, float offset = 0.0f)
    {
        auto* box = new cMessageBox("TITLE", "SOME TEXT", kind, close, offset);
        box->getButtonEvent().addListener(fastdelegate::MakeDelegate(this, &BoxFixture::onButton), this);
        return box;
    }
    void onButton(cMessageBox* box)
    {
        pressed.push_back(box->getPressedTag());
        boxes.push_back(box);
    }
    // Where a popup child sits on the screen.
    sGuiVec2 centreOf(Tesk::cWidget* widget) const { return driver.screenRect(widget).center(); }
};

} // namespace

// A notice without answers gets one "OK" (tag 0) that the back key presses; the box fires its event
// once with itself, leaves the screen and is deleted at the next GUI update.
TEST(MessageBoxTest, APlainNoticeGetsOneOkThatTheBackKeyPresses)
{
    BoxFixture f;
    cMessageBox* box = f.make();
    Tesk::cWeakPtr<cMessageBox> alive(box);
    box->show();
    ASSERT_EQ(box->getParent(), f.driver.gui().getRootWidget());
    EXPECT_EQ(box->getPressedTag(), -1);
    ASSERT_EQ(box->getButtons().size(), 1u);
    Tesk::cButton* ok = box->getButtons()[0];
    EXPECT_EQ(ok->getLocalizedText(), "OK");
    EXPECT_EQ(ok->getTag(), 0);
    EXPECT_EQ(ok->getParent(), box->getPopup());

    f.driver.back();
    EXPECT_EQ(f.pressed, std::vector<int32_t>{0});
    EXPECT_EQ(f.boxes, std::vector<cMessageBox*>{box});
    EXPECT_EQ(box->getParent(), nullptr);
    f.driver.back();
    EXPECT_EQ(f.pressed.size(), 1u) << "gone from the screen";
    f.driver.frame(0.016f);
    f.driver.frame(0.016f);
    EXPECT_FALSE(alive.get());

    // With answers of its own, no "OK" is added.
    cMessageBox* question = f.make();
    question->addButton(7, "YES", 321, Tesk::sGuiColor3f(0.2f, 1.0f, 0.2f));
    question->addButton(8, "NO");
    question->show();
    ASSERT_EQ(question->getButtons().size(), 2u);
    EXPECT_EQ(question->getButtons()[0]->getKeyCode(), 321);
    EXPECT_EQ(question->getButtons()[0]->getTextColor(), Tesk::sGuiColor3f(0.2f, 1.0f, 0.2f));
    f.driver.back();
    EXPECT_EQ(f.pressed.size(), 1u) << "no answer has the back key";
    f.driver.tapWidget(question->getButtons()[1]);
    EXPECT_EQ(f.pressed, (std::vector<int32_t>{0, 8}));
}

// n buttons sit at (i + 0.5) x 0.9 W / n + 0.05 W across the popup, 55 above its bottom, in the
// order they were added.
TEST(MessageBoxTest, ButtonsAreSpreadEvenlyAcrossThePopup)
{
    const std::vector<std::vector<float>> rows = {{0.5f}, {0.275f, 0.725f}, {0.2f, 0.5f, 0.8f}};
    for (const std::vector<float>& fractions : rows)
    {
        BoxFixture f;
        cMessageBox* box = f.make(0, false, 50.0f);
        for (size_t i = 0; i < fractions.size(); ++i)
            box->addButton(int32_t(i) + 1, "B");
        box->show();
        // The popup is centred on (480, 370) of the 960 x 640 design, which the screen is.
        for (size_t i = 0; i < fractions.size(); ++i)
        {
            const sGuiVec2 at = f.centreOf(box->getButtons()[i]);
            EXPECT_NEAR(at.x, 480.0f - kPopupWidth / 2 + fractions[i] * kPopupWidth, 1.0f) << fractions.size();
            EXPECT_NEAR(at.y, 370.0f - kPopupHeight / 2 + 55.0f, 1.0f) << fractions.size();
        }
    }
}

// The close button in the popup's top-right corner answers the back key with tag 555; an image
// given for an answer replaces its picture and leaves its caption white.
TEST(MessageBoxTest, TheCloseButtonReportsTag555)
{
    BoxFixture f;
    f.driver.makeImage("images/button_green.png", 200, 60);
    cMessageBox* box = f.make(0, true);
    Tesk::cButton* buy = box->addButton(3, "BUY", 321, "images/button_green.png");
    EXPECT_EQ(buy->getImageFilename(), "images/button_green.png");
    EXPECT_EQ(buy->getContentSize(), sGuiVec2(200.0f, 60.0f));
    EXPECT_EQ(buy->getTextColor(), Tesk::sGuiColor3f(1.0f, 1.0f, 1.0f));
    box->show();
    auto* close = dynamic_cast<Tesk::cButton*>(box->getPopup()->getChildByTag(cMessageBox::kCloseTag));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(box->getButtons().size(), 1u) << "the close button is not one of the answers";
    // Its top-right corner 8 left of the popup's right edge and 304 above its bottom.
    const testing_support::GuiRect at = f.driver.screenRect(close);
    EXPECT_EQ(at.x + at.width, 480.0f + kPopupWidth / 2 - 8.0f);
    EXPECT_EQ(at.y + at.height, 320.0f - kPopupHeight / 2 + 304.0f);
    f.driver.back();
    EXPECT_EQ(f.pressed, std::vector<int32_t>{cMessageBox::kCloseTag});

    cMessageBox* again = f.make(0, true);
    again->show();
    f.driver.tapWidget(again->getPopup()->getChildByTag(cMessageBox::kCloseTag));
    EXPECT_EQ(f.pressed, (std::vector<int32_t>{555, 555}));
    EXPECT_EQ(again->getButtons().size(), 1u) << "show still adds the OK";
}

// While the box is up, touches and keys outside its buttons reach nothing behind it.
TEST(MessageBoxTest, NothingBehindTheBoxGetsInput)
{
    BoxFixture f;
    auto* behind = new Tesk::cButton("images/button.png");
    behind->setPosition(100.0f, 600.0f); // outside the popup
    f.driver.root()->addChild(behind, 0);
    int clicks = 0;
    struct Counter : Tesk::cWeakPtrBase
    {
        int* clicks;
        void onClick(Tesk::cWidget*) { ++*clicks; }
    } counter;
    counter.clicks = &clicks;
    behind->getClickEvent().addListener(fastdelegate::MakeDelegate(&counter, &Counter::onClick), &counter);
    behind->setKeyCode(32);
    cMessageBox* box = f.make();
    box->show();
    f.driver.recordUnconsumed();
    f.driver.tap({100.0f, 600.0f});
    f.driver.tap({480.0f, 320.0f}); // on the popup, off its buttons
    f.driver.pressKey(32);
    f.driver.connectController(0);
    f.driver.pressButton(0, 2);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(f.driver.unconsumed().empty());
    EXPECT_TRUE(f.pressed.empty());
    EXPECT_EQ(box->getParent(), f.driver.gui().getRootWidget());
}

// A listener may open the next box from within the event: it goes on top, the first one goes.
TEST(MessageBoxTest, AListenerMayOpenTheNextBox)
{
    BoxFixture f;
    struct Chain : Tesk::cWeakPtrBase
    {
        BoxFixture* f;
        cMessageBox* next = nullptr;
        void onButton(cMessageBox*)
        {
            next = f->make();
            next->show();
        }
    } chain;
    chain.f = &f;
    cMessageBox* first = f.make();
    first->getButtonEvent().addListener(fastdelegate::MakeDelegate(&chain, &Chain::onButton), &chain);
    first->show();
    f.driver.back();
    ASSERT_NE(chain.next, nullptr);
    Tesk::cWidget* root = f.driver.gui().getRootWidget();
    EXPECT_EQ(root->getChild(root->getChildCount() - 1), chain.next);
    EXPECT_EQ(first->getParent(), nullptr);
    f.driver.frame(0.016f);
    f.driver.back();
    EXPECT_EQ(f.pressed, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(f.boxes, (std::vector<cMessageBox*>{first, chain.next}));
}

// Kind 2 reveals its text at 20 characters a second; kind 1 centres it, kind 0 keeps it left.
TEST(MessageBoxTest, TheTextIsTypedOutOrCentredByKind)
{
    BoxFixture f;
    cMessageBox* typed = f.make(2);
    Tesk::cMultiLabel* text = typed->getTextLabel();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getVisibleCharLimit(), 0u);
    typed->show();
    f.driver.advance(1.0f, 0.1f);
    EXPECT_NEAR(double(text->getVisibleCharLimit()), 20.0, 1.0);
    f.driver.advance(0.5f, 0.1f);
    EXPECT_NEAR(double(text->getVisibleCharLimit()), 30.0, 1.0);

    // Boxes never shown go with their last reference.
    const Tesk::cSmartPtr<cMessageBox> centred = f.make(1);
    const Tesk::cSmartPtr<cMessageBox> plain = f.make(0);
    EXPECT_EQ(centred->getTextLabel()->getAlignment(), Tesk::cMultiLabel::kAlignCenter);
    EXPECT_EQ(plain->getTextLabel()->getAlignment(), Tesk::cMultiLabel::kAlignLeft);
    EXPECT_EQ(plain->getTextLabel()->getVisibleCharLimit(), 0xffffffffu) << "shown at once";
}

// Drawn with the game's pictures and fonts at the design size: the screen behind is dimmed to half,
// the popup is centred with its title, text and three answers on it.
TEST(MessageBoxTest, TheBoxDrawsOverADimmedScreen)
{
    GuiCanvas canvas(960, 640, PEXARO_DATA_DIR);
    ASSERT_TRUE(canvas.ok()) << canvas.error();
    Tesk::cWidget::setDefaultFontFilename("fonts/font_small.fnt");
    auto* box = new cMessageBox("NOT ENOUGH COINS",
                                "YOU NEED \x01 1200 MORE TO BUY THIS CAR. #FFD040WATCH A RACE#BASE OR COME BACK LATER.",
                                1, true, 0.0f);
    box->addButton(1, "CANCEL", 279, Tesk::sGuiColor3f());
    box->addButton(2, "SHOP", 321, Tesk::sGuiColor3f(1.0f, 0.85f, 0.2f));
    box->addButton(3, "RACE");
    box->show();
    const Rgba background{200, 120, 40, 255};
    canvas.render(background);
    canvas.screenshot();

    const Tesk::sGuiVec2 size = box->getPopup()->getContentSize();
    ASSERT_GT(size.x, 600.0f) << "images/popup_small.png is painted by the build";
    // Outside the popup: the background at half brightness.
    auto dimmed = [&](int x, int y) {
        const Rgba p = canvas.pixel(x, y);
        return std::abs(p.r - 100) <= 2 && std::abs(p.g - 60) <= 2 && std::abs(p.b - 20) <= 2;
    };
    for (const auto& p : {std::pair{20, 20}, std::pair{940, 620}, std::pair{480, 620}})
        EXPECT_TRUE(dimmed(p.first, p.second)) << p.first << ", " << p.second;
    // Inside: the popup's picture, undimmed by the dimmer behind it.
    const int left = 480 - int(size.x) / 2;
    const int bottom = 320 - int(size.y) / 2;
    EXPECT_FALSE(dimmed(left + 30, bottom + 150));
    // The answers at 0.2, 0.5 and 0.8 of the popup's width: their pictures differ from the popup's
    // bare middle at the same height.
    const Rgba bare = canvas.pixel(left + int(size.x) / 2, bottom + 150);
    for (float fraction : {0.2f, 0.5f, 0.8f})
        EXPECT_FALSE(canvas.pixelIs(left + int(fraction * size.x), bottom + 40, bare, 12)) << fraction;
    Tesk::cWidget::setDefaultFont(nullptr);
}
