/*
 * Drives buttons and checkboxes with simulated touches, keys, controller buttons and frames, then
 * checks the events they fire, the sizes they report and the quads they hand to a recording
 * renderer. A typical test creates a GuiDriver, registers an image under a path, adds a widget
 * built from that path to the driver's root, and reads back either a ButtonLog string or the
 * renderer's draw list. Table-driven tests build a new driver for each case, so no pressed touch
 * or widget carries over. Two pieces of state are class-wide rather than per driver: the click
 * listeners of cButton and the default font of cWidget.
 */
#include "engine/core/cObject.h"
#include "engine/gui/cButton.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cWidget.h"
#include "engine/gui/tests/FontFixtures.h"
#include "testing/GuiDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tesk;
using font_fixtures::GridFont;
using testing_support::GuiDriver;
using testing_support::GuiRecordingRenderer;

namespace
{

// Writes what a button fires into a string: "P" press, "L" class-wide click listener, "C" click,
// "R" release.
struct ButtonLog : cWeakPtrBase
{
    // The letters are appended in firing order, so one string comparison checks both which events
    // came and their sequence. A lower-case letter means the event passed a widget other than the
    // watched button, which makes the comparison fail as well.
    std::string events;
    cButton* button = nullptr;

    // Attach the log after any setup whose events should not be recorded, because it collects from
    // the moment of construction.
    explicit ButtonLog(cButton* b) : button(b)
    {
        b->getPressEvent().addListener(fastdelegate::MakeDelegate(this, &ButtonLog::press), this);
        b->getClickEvent().addListener(fastdelegate::MakeDelegate(this, &ButtonLog::click), this);
        b->getReleaseEvent().addListener(fastdelegate::MakeDelegate(this, &ButtonLog::release), this);
        // This list belongs to the class, not to the button, so clicks of other buttons would
        // arrive here too; the comparison with button in anyClick tells them apart.
        cButton::clickListeners.addListener(fastdelegate::MakeDelegate(this, &ButtonLog::anyClick), this);
    }
    void press(cWidget* w) { events += w == button ? "P" : "p"; }
    void click(cWidget* w) { events += w == button ? "C" : "c"; }
    void release(cWidget* w) { events += w == button ? "R" : "r"; }
    void anyClick(cWidget* w) { events += w == button ? "L" : "l"; }
};

// A 100 x 40 button centred on (200, 100): it spans (150, 80) to (250, 120).
cButton* addButton(GuiDriver& driver)
{
    // The image is registered before the constructor names it, so the button has its 100 x 40 size
    // from the start. Position is the centre: 200 - 50 = 150 and 100 - 20 = 80 give the lower
    // corner used throughout the tests.
    driver.makeImage("images/button.png", 100, 40);
    auto* button = new cButton("images/button.png");
    button->setPosition(200.0f, 100.0f);
    // The tests do not delete the returned button; once added, it is left to the widget tree.
    driver.root()->addChild(button, 0);
    return button;
}

} // namespace

TEST(ButtonTest, OnlyATouchThatBeganOnTheButtonAndWasLiftedOnItClicks)
{
    // The table fixes several rules. Moving off and back neither repeats the press nor loses the
    // click. Lifting outside or cancelling still fires the release, but no click. A touch that
    // began elsewhere fires nothing, even if it ends on the button. The corners (150, 80) and
    // (250, 120) count as inside, so the hit area includes its borders.
    struct Case
    {
        const char* what;
        std::vector<std::pair<char, sGuiVec2>> touches; // b began, m moved, e ended, c cancelled
        const char* events;
    } cases[] = {
        {"tap", {{'b', {200, 100}}, {'e', {200, 100}}}, "PLCR"},
        {"off and ended outside", {{'b', {200, 100}}, {'m', {300, 100}}, {'e', {300, 100}}}, "PR"},
        {"off and back", {{'b', {200, 100}}, {'m', {300, 100}}, {'m', {240, 110}}, {'e', {240, 110}}}, "PLCR"},
        {"cancelled over the button", {{'b', {200, 100}}, {'c', {200, 100}}}, "PR"},
        {"began outside, ended on it", {{'b', {300, 100}}, {'m', {200, 100}}, {'e', {200, 100}}}, ""},
        {"edge of the content", {{'b', {150, 80}}, {'e', {250, 120}}}, "PLCR"},
    };
    for (const Case& c : cases)
    {
        GuiDriver driver;
        cButton* button = addButton(driver);
        ButtonLog log(button);
        for (const auto& [kind, point] : c.touches)
        {
            if (kind == 'b')
                driver.touchBegin(point);
            else if (kind == 'm')
                driver.touchMove(point);
            else if (kind == 'e')
                driver.touchEnd(point);
            else
                driver.touchCancel(point);
        }
        EXPECT_EQ(log.events, c.events) << c.what;
        // -1 means that no touch holds the button. It is checked for every way a touch can finish,
        // since a leftover id would leave the button pressed.
        EXPECT_EQ(button->getPressedTouch(), -1) << c.what;
    }
}

TEST(ButtonTest, ASecondTouchTakesTheButtonOverAndTheFirstOnesEndIsIgnored)
{
    GuiDriver driver;
    cButton* button = addButton(driver);
    ButtonLog log(button);
    // The last argument is the touch id. Touch 1 presses while touch 0 is still down, so a second
    // "P" is logged and the button now follows id 1.
    driver.touchBegin({190, 100}, 0);
    driver.touchBegin({210, 100}, 1);
    EXPECT_EQ(button->getPressedTouch(), 1);
    // This point lies on the button, so position alone would allow a click; it is the id, 0
    // instead of 1, that makes the button ignore it.
    driver.touchEnd({190, 100}, 0);
    EXPECT_EQ(log.events, "PP");
    driver.touchEnd({210, 100}, 1);
    EXPECT_EQ(log.events, "PPLCR");

    // Clearing Active returns a pressed button to idle: its touch no longer clicks.
    driver.touchBegin({200, 100}, 2);
    // Active is switched back on before the touch ends. The missing click therefore comes from the
    // press having been dropped, not from the button being inactive at that moment. The log ends
    // in a lone "P": no release is fired either.
    button->setFlags(eWidgetFlags::Active, false);
    button->setFlags(eWidgetFlags::Active, true);
    driver.touchEnd({200, 100}, 2);
    EXPECT_EQ(log.events, "PPLCRP");
}

TEST(ButtonTest, KeysAndControllerButtonsClickWithoutPressOrRelease)
{
    // The button reacts to its own key or controller button without focus, while the general
    // activate key and A work only when it is focused. Expected strings hold "LC" and no "P" or
    // "R", because these inputs click at once without a pressed phase.
    struct Case
    {
        const char* what;
        bool focused;
        bool key; // else a controller button
        int code;
        const char* events;
    } cases[] = {
        {"its key", false, true, 321, "LC"},
        {"activate key unfocused", false, true, 278, ""},
        {"activate key focused", true, true, 278, "LC"},
        {"another key", true, true, 279, ""},
        {"its button", false, false, 0, "LC"},
        {"A unfocused", false, false, 1, ""},
        {"A focused", true, false, 1, "LC"},
        {"B focused", true, false, 2, ""},
    };
    for (const Case& c : cases)
    {
        GuiDriver driver;
        cButton* button = addButton(driver);
        // Set before the log is attached and before any input, so the flag is the sole difference
        // between the focused and unfocused rows.
        button->setFlags(eWidgetFlags::Focused, c.focused);
        ButtonLog log(button);
        if (c.key)
            driver.pressKey(c.code);
        else
        {
            driver.connectController(0);
            driver.pressButton(0, c.code);
        }
        EXPECT_EQ(log.events, c.events) << c.what;
    }

    GuiDriver driver;
    cButton* button = addButton(driver);
    // The button stays unfocused here, so both clicks must come through the newly assigned key and
    // controller button.
    button->setKeyCode(32);
    button->setControllerButton(eGuiControllerButton::X);
    ButtonLog log(button);
    driver.pressKey(32);
    driver.connectController(0);
    driver.pressButton(0, eGuiControllerButton::X);
    EXPECT_EQ(log.events, "LCLC");
}

TEST(ButtonTest, AListenerMayRemoveTheButtonsWindowWhichGoesAtTheNextUpdate)
{
    GuiDriver driver;
    auto* window = new cWidget();
    driver.root()->addChild(window, 0);
    driver.makeImage("images/button.png", 100, 40);
    auto* button = new cButton("images/button.png");
    button->setPosition(200.0f, 100.0f);
    window->addChild(button, 0);
    // Removes the parent of the button from inside the button's own click event, the moment when
    // deleting at once would destroy the object that is still firing.
    struct Closer : cWeakPtrBase
    {
        cWidget* window = nullptr;
        int clicks = 0;
        void onClick(cWidget*)
        {
            ++clicks;
            window->removeFromParent();
        }
    } closer;
    closer.window = window;
    button->getClickEvent().addListener(fastdelegate::MakeDelegate(&closer, &Closer::onClick), &closer);
    // Registered after closer, so "C" is logged when the window has already been detached, and "R"
    // still has to follow.
    ButtonLog log(button);
    // Watches the button's lifetime without keeping it alive. After the frames below, the raw
    // pointers button and window must not be used any more; only this pointer may be asked.
    cWeakPtr<cWidget> alive(button);

    driver.tap({200, 100});
    EXPECT_EQ(closer.clicks, 1);
    EXPECT_EQ(log.events, "PLCR") << "the release still fires after the window was removed";
    // Detaching is immediate, while deletion waits for the frames that follow.
    EXPECT_EQ(driver.root()->getChildCount(), 0u);
    driver.frame(0.016f);
    driver.frame(0.016f);
    EXPECT_FALSE(alive.get()) << "deleted at a GUI update";
}

TEST(ButtonTest, ContentSizeIsEvenAndTouchMarginsWidenTheHitArea)
{
    GuiDriver driver;
    driver.makeImage("images/odd.png", 121, 41);
    cButton odd("images/odd.png");
    // Odd sizes drop to the next lower even number, 121 x 41 to 120 x 40, so that half the size is
    // a whole number when the widget is centred. The same applies to an image rectangle: 33 x 17
    // gives 32 x 16.
    EXPECT_EQ(odd.getContentSize(), sGuiVec2(120.0f, 40.0f));
    odd.setImageRect({10, 4, 33, 17});
    EXPECT_EQ(odd.getContentSize(), sGuiVec2(32.0f, 16.0f));
    cButton none;
    EXPECT_EQ(none.getContentSize(), sGuiVec2());

    cButton* button = addButton(driver);
    // The arguments widen left, right, the high-y side and the low-y side. In the button's local
    // units the hit area then runs from -342 to 100 + 342 = 442 in x and from -7 to 40 + 5 = 45 in
    // y, borders included. The cases test each limit and half a unit beyond it.
    button->setTouchMargins(342.0f, 342.0f, 5.0f, 7.0f);
    struct Case
    {
        sGuiVec2 local;
        bool hit;
    } cases[] = {{{-342, 20}, true}, {{-342.5f, 20}, false}, {{442, 20}, true}, {{442.5f, 20}, false},
                 {{50, 45}, true},   {{50, 45.5f}, false},   {{50, -7}, true},  {{50, -7.5f}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(button->hitTest(c.local), c.hit) << c.local.x << ", " << c.local.y;
    ButtonLog log(button);
    // Local x is -300, inside the left margin of 342, so the widened area also counts for real
    // touches and not just for a direct hitTest.
    driver.tap({150.0f - 300.0f, 100.0f});
    EXPECT_EQ(log.events, "PLCR") << "a tap 300 units left of the left edge";
}

TEST(ButtonTest, DrawsTheImageOrItsRectangleAtTheButtonsPlace)
{
    GuiDriver driver;
    cButton* button = addButton(driver); // 100 x 40 from (150, 80)
    button->setColor({1.0f, 0.5f, 0.25f});
    button->setOpacity(0.75f);
    driver.render();
    ASSERT_EQ(driver.renderer()->draws().size(), 1u);
    const GuiRecordingRenderer::DrawCall& whole = driver.renderer()->draws()[0];
    EXPECT_EQ(whole.positions, (std::vector<sGuiVec2>{{150, 80}, {250, 80}, {150, 120}, {250, 120}}));
    // Corners come in the order low-y left, low-y right, high-y left, high-y right. Texture v runs
    // against y: the low-y edge has v = 1 and the high-y edge v = 0.
    EXPECT_EQ(whole.texCoords, (std::vector<sGuiVec2>{{0, 1}, {1, 1}, {0, 0}, {1, 0}}));
    EXPECT_EQ(std::vector<float>(whole.color, whole.color + 4), (std::vector<float>{1.0f, 0.5f, 0.25f, 0.75f}));
    EXPECT_EQ(whole.texture, button->getImage());

    // A 50 x 20 part from (25, 10) of the 100 x 40 image, now centred on (200, 100).
    button->setImageRect({25, 10, 50, 20});
    driver.render();
    ASSERT_EQ(driver.renderer()->draws().size(), 1u);
    // Taken anew because render() refills the draw list, as the size of 1 after the second call
    // shows; whole must not be read from here on.
    const GuiRecordingRenderer::DrawCall& part = driver.renderer()->draws()[0];
    EXPECT_EQ(part.positions, (std::vector<sGuiVec2>{{175, 90}, {225, 90}, {175, 110}, {225, 110}}));
    // u runs from 25 / 100 = 0.25 to 75 / 100 = 0.75, and v covers 10 / 40 = 0.25 to 30 / 40 =
    // 0.75. Drawn size follows the rectangle, so x starts at 200 - 25 = 175.
    EXPECT_EQ(part.texCoords, (std::vector<sGuiVec2>{{0.25f, 0.75f}, {0.75f, 0.75f}, {0.25f, 0.25f}, {0.75f, 0.25f}}));
}

// The content box is the larger of image and caption in each axis, rounded down to even units.
TEST(ButtonTest, TheCaptionWidensTheContentSize)
{
    // Each axis is chosen on its own: a 151 x 31 caption on a 120 x 40 image takes its width from
    // the caption, 151 cut to 150, and its height from the image. An empty text adds nothing,
    // whatever the font's line height.
    struct Case
    {
        const char* what;
        int imageWidth, imageHeight; // 0: no image
        int advance, lineHeight;     // of each caption byte
        const char* text;
        sGuiVec2 size;
    } cases[] = {
        {"caption 151 x 31 on 120 x 40", 120, 40, 151, 31, "A", {150, 40}},
        {"caption taller than the image", 120, 40, 25, 45, "A", {120, 44}},
        {"caption without image", 0, 0, 15, 21, "AB", {30, 20}},
        {"no caption", 120, 40, 15, 21, "", {120, 40}},
    };
    for (const Case& c : cases)
    {
        GuiDriver driver;
        cImage* page = driver.makeImage("fonts/page.png", 4, 4);
        cSmartPtr<GridFont> font = new GridFont(page, c.advance, c.lineHeight);
        if (c.imageWidth > 0)
            driver.makeImage("images/b.png", c.imageWidth, c.imageHeight);
        cButton button(c.imageWidth > 0 ? "images/b.png" : nullptr);
        button.setFont(font.get());
        button.setLocalizedText(c.text);
        EXPECT_EQ(button.getContentSize(), c.size) << c.what;
    }
}

// The caption's quads are moved by (text offset + (content - text size) / 2), each part truncated
// toward zero, and drawn after the image in the text colour with the button's opacity.
TEST(ButtonTest, TheCaptionIsDrawnCentredOnWholeUnits)
{
    // "ABCDE" at 5 units is 25 x 21, leaving halves of 37.5 and 9.5. With offset (-40, -12) both
    // sums are -2.5 and become -2; rounding down, or cutting the half before adding, would give
    // -3. A 151 wide caption in a 150 wide button gives -0.5, which becomes 0.
    struct Case
    {
        const char* what;
        int advance, lineHeight;
        const char* text;
        sGuiVec2 offset;
        sGuiVec2 origin; // of the first quad, GUI units; the button spans (150, 80) to (250, 120)
    } cases[] = {
        {"even", 10, 20, "ABC", {0, 0}, {150 + 35, 80 + 10}},
        {"odd halves cut", 5, 21, "ABCDE", {0, 0}, {150 + 37, 80 + 9}},
        {"with offset", 5, 21, "ABCDE", {3, -4}, {150 + 40, 80 + 5}},
        {"negative half cut toward zero", 5, 21, "ABCDE", {-40, -12}, {150 - 2, 80 - 2}},
        {"wider than the image", 151, 31, "A", {0, 0}, {125 + 0, 80 + 4}}, // 150 x 40 from (125, 80)
    };
    for (const Case& c : cases)
    {
        GuiDriver driver;
        cImage* page = driver.makeImage("fonts/page.png", 4, 4);
        cSmartPtr<GridFont> font = new GridFont(page, c.advance, c.lineHeight);
        cButton* button = addButton(driver);
        button->setFont(font.get());
        button->setLocalizedText(c.text);
        button->setTextOffset(c.offset);
        button->setTextColor({1.0f, 0.25f, 0.0f});
        button->setOpacity(0.5f);
        driver.render();
        const auto& draws = driver.renderer()->draws();
        // One draw for the image and one for the whole caption, which works because the glyphs
        // share a single page texture.
        ASSERT_EQ(draws.size(), 2u) << c.what;
        EXPECT_EQ(draws[0].texture, button->getImage()) << c.what;
        const GuiRecordingRenderer::DrawCall& caption = draws[1];
        EXPECT_EQ(caption.texture, page) << c.what;
        // Four vertices per character, with all quads of the caption in the same call.
        EXPECT_EQ(caption.vertexCount, 4 * int(std::string(c.text).size())) << c.what;
        EXPECT_EQ(std::vector<float>(caption.color, caption.color + 4), (std::vector<float>{1.0f, 0.25f, 0.0f, 0.5f}))
            << c.what;
        EXPECT_EQ(caption.positions[0], c.origin) << c.what;
    }
}

// The quads are built once per caption and font: a new text or a new default font rebuilds them,
// a frame without changes does not.
TEST(ButtonTest, TheCaptionFollowsItsTextAndTheDefaultFont)
{
    GuiDriver driver;
    cImage* page = driver.makeImage("fonts/page.png", 4, 4);
    cSmartPtr<GridFont> small = new GridFont(page, 10, 20);
    cSmartPtr<GridFont> large = new GridFont(page, 20, 30);
    cWidget::setDefaultFont(small.get());
    cButton* button = addButton(driver);
    button->setLocalizedText("OK");
    driver.render();
    driver.render();
    // Still 1 after two frames, so the second frame reused the quads. "OK" is 20 wide, hence x =
    // 150 + (100 - 20) / 2 = 190.
    EXPECT_EQ(small->builds, 1);
    EXPECT_EQ(driver.renderer()->draws()[1].positions[0], sGuiVec2(190, 90));

    button->setText(sGuiText("CANCEL"));
    // The new size is available before the next frame is drawn, and asking for it must not cost an
    // extra build: the count after the render is 2.
    EXPECT_EQ(button->getTextSize(), sGuiVec2(60, 20));
    driver.render();
    EXPECT_EQ(small->builds, 2);
    EXPECT_EQ(driver.renderer()->draws()[1].positions[0], sGuiVec2(170, 90));

    cWidget::setDefaultFont(large.get());
    driver.render(); // measures again while drawing; placed by the new size from the next frame
    driver.render();
    EXPECT_EQ(large->builds, 1);
    EXPECT_EQ(button->getContentSize(), sGuiVec2(120, 40)) << "measured again in the new font";
    // "CANCEL" is now 120 x 30, wider than the image, so the button grows to 120 x 40 and starts
    // at 200 - 60 = 140. The caption fills the width and sits (40 - 30) / 2 = 5 above y = 80.
    EXPECT_EQ(driver.renderer()->draws()[1].positions[0], sGuiVec2(140, 85));

    button->setLocalizedText("");
    EXPECT_EQ(button->getTextSize(), sGuiVec2());
    driver.render();
    EXPECT_EQ(driver.renderer()->draws().size(), 1u) << "no caption, only the image";
    // The default font is shared by all widgets, so it is reset before small and large go out of
    // scope and later tests start without it.
    cWidget::setDefaultFont(nullptr);
}

TEST(ButtonTest, ButtonClassesAreRegisteredWithTheirOwnPropertiesAfterTheWidgets)
{
    GuiDriver driver;
    // Inherited properties come first in a class's list, so this count is the index at which a
    // derived class's own entries begin.
    const size_t inherited = cWidget::getWidgetClass()->properties.size();
    std::vector<std::string> names;
    const std::vector<cProperty*>& properties = cButton().getClass()->properties;
    for (size_t i = inherited; i < properties.size(); ++i)
        names.push_back(properties[i]->getName());
    EXPECT_EQ(names, (std::vector<std::string>{"LocalizedText", "ImageFilename", "TextOffset"}));
    cCheckbox box;
    EXPECT_EQ(box.getClass()->name, "cCheckbox");
    // The same length as the widget's list means that the checkbox registers no properties of its
    // own.
    EXPECT_EQ(box.getClass()->properties.size(), inherited);
}

TEST(CheckboxTest, RadioBoxesOfAGroupCheckOneAndStayCheckedWhenTappedAgain)
{
    GuiDriver driver;
    driver.makeImage("images/check.png", 64, 32);
    cCheckbox* boxes[3];
    int changes[3] = {0, 0, 0};
    // Counts per box, identified by pointer, so an event reported for the wrong box would show up
    // in the wrong slot.
    struct Counter : cWeakPtrBase
    {
        cCheckbox** boxes;
        int* changes;
        void onChanged(cCheckbox* box)
        {
            for (int i = 0; i < 3; ++i)
                changes[i] += boxes[i] == box;
        }
    } counter;
    counter.boxes = boxes;
    counter.changes = changes;
    for (int i = 0; i < 3; ++i)
    {
        boxes[i] = new cCheckbox("images/check.png", {0, 0, 32, 32}, {32, 0, 32, 32});
        boxes[i]->setRadioGroup(1);
        // Centres are 50 apart and the boxes 32 wide, so they do not overlap and each tap reaches
        // one box.
        boxes[i]->setPosition(100.0f + 50.0f * float(i), 100.0f);
        boxes[i]->getChangedEvent().addListener(fastdelegate::MakeDelegate(&counter, &Counter::onChanged), &counter);
        driver.root()->addChild(boxes[i], 0);
    }
    auto* loner = new cCheckbox("images/check.png", {0, 0, 32, 32}, {32, 0, 32, 32});
    loner->setPosition(300.0f, 100.0f);
    driver.root()->addChild(loner, 0);
    // Checking from code fires no changed event: changes[0] is still expected to be 0 at the end,
    // although this box is checked here and unchecked by the tap on its neighbour.
    boxes[0]->setChecked(true);

    driver.tapWidget(boxes[1]);
    EXPECT_FALSE(boxes[0]->isChecked());
    EXPECT_TRUE(boxes[1]->isChecked());
    EXPECT_FALSE(boxes[2]->isChecked());
    driver.tapWidget(boxes[1]);
    EXPECT_TRUE(boxes[1]->isChecked());
    EXPECT_EQ(changes[1], 2) << "the changed event fires again";
    EXPECT_EQ(changes[0] + changes[2], 0) << "unchecked siblings fire nothing";

    driver.tapWidget(loner);
    EXPECT_TRUE(loner->isChecked());
    EXPECT_TRUE(boxes[1]->isChecked()) << "a box without a group leaves the group alone";
    // Without a group a second tap unchecks, whereas a radio box stays checked.
    driver.tapWidget(loner);
    EXPECT_FALSE(loner->isChecked());
}

TEST(CheckboxTest, OnlyATouchThatBeganInsideToggles)
{
    GuiDriver driver;
    // With no image the box still takes its 40 x 40 size from the rectangle, so it can be tapped.
    auto* box = new cCheckbox(nullptr, {0, 0, 40, 40}, {0, 0, 40, 40});
    box->setPosition(100.0f, 100.0f); // 80..120
    driver.root()->addChild(box, 0);
    driver.tap({100, 100});
    EXPECT_TRUE(box->isChecked());
    driver.touchBegin({300, 300});
    driver.touchEnd({100, 100});
    EXPECT_TRUE(box->isChecked()) << "a touch begun elsewhere does not toggle";
    driver.touchBegin({100, 100});
    driver.touchEnd({200, 100});
    EXPECT_FALSE(box->isArmed()) << "ending outside disarms";
    // Ends on the box without a new beginning. Had the box stayed armed, this would have unchecked
    // it.
    driver.touchEnd({100, 100});
    EXPECT_TRUE(box->isChecked());

    driver.pressKey(278);
    EXPECT_TRUE(box->isChecked()) << "the activate key needs the focus";
    box->setFlags(eWidgetFlags::Focused, true);
    driver.pressKey(278);
    EXPECT_FALSE(box->isChecked());
}

TEST(CheckboxTest, DrawsTheRectangleOfItsStateScaledByTheImage)
{
    GuiDriver driver;
    // Rectangles are given in logical units, so the 32 wide half of the 64 wide logical image ends
    // at u = 0.5; measured against the 128 pixels it would be 0.25. The first rectangle is the
    // unchecked state, the second the checked one.
    driver.makeImage("images/check_2x.png", 128, 64, 2); // logical 64 x 32
    auto* box = new cCheckbox("images/check_2x.png", {0, 0, 32, 32}, {32, 0, 32, 32});
    box->setPosition(100.0f, 100.0f);
    driver.root()->addChild(box, 0);
    driver.render();
    ASSERT_EQ(driver.renderer()->draws().size(), 1u);
    EXPECT_EQ(driver.renderer()->draws()[0].positions,
              (std::vector<sGuiVec2>{{84, 84}, {116, 84}, {84, 116}, {116, 116}}));
    EXPECT_EQ(driver.renderer()->draws()[0].texCoords, (std::vector<sGuiVec2>{{0, 1}, {0.5f, 1}, {0, 0}, {0.5f, 0}}));
    box->setChecked(true);
    driver.render();
    ASSERT_EQ(driver.renderer()->draws().size(), 1u);
    EXPECT_EQ(driver.renderer()->draws()[0].texCoords, (std::vector<sGuiVec2>{{0.5f, 1}, {1, 1}, {0.5f, 0}, {1, 0}}));
    cCheckbox empty;
    // Drawn directly into the same recorder without a new render(), so the list still holds the
    // one draw of the last frame and any output from the empty box would raise it to 2.
    empty.draw(driver.renderer());
    EXPECT_EQ(driver.renderer()->draws().size(), 1u) << "nothing without an image";
}
