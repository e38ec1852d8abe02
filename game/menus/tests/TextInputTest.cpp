#include "engine/gui/cButton.h"
#include "engine/gui/cSprite.h"
#include "engine/gui/cSysLabel.h"
#include "game/menus/cTextInput.h"
#include "game/menus/tests/MenuFakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// A text input on the GUI root as a window opens it, with the texts its finished event reported.
struct TextInputFixture
{
    testing_support::GuiDriver driver;
    Tesk::cWeakPtr<cTextInput> input;
    std::vector<std::string> finished;
    Tesk::cWeakPtrBase owner;

    void open(const std::string& initial, int maxLength)
    {
        auto* popup = new cTextInput(initial, maxLength);
        popup->getFinishedEvent().addListener(fastdelegate::MakeDelegate(this, &TextInputFixture::onFinished), &owner);
        popup->show();
        input = popup;
        driver.advance(0.05f);
    }
    void onFinished(cTextInput* popup) { finished.push_back(popup->getText()); }
    std::string text() const { return input->getText(); }
};

const std::string kTwoByte = "\xC3\x84";       // U+00C4, two bytes
const std::string kThreeByte = "\xE2\x82\xAC"; // U+20AC, three bytes

} // namespace

// Each row: initial text, maximum, what is typed (text records, or "<" for delete backward), the text
// left. Records are cut at 8 bytes as the shell cuts them.
TEST(TextInputTest, TypingKeepsWholeCharactersWithinTheLimit)
{
    struct Case
    {
        const char* name;
        std::string initial;
        int max;
        std::vector<std::string> typed;
        std::string expected;
    };
    const Case cases[] = {
        {"a fifth character is refused", "ABCD", 4, {"E"}, "ABCD"},
        {"a two-byte fifth character is refused", "ABCD", 4, {kTwoByte}, "ABCD"},
        {"a two-byte fourth character fits", "ABC", 4, {kTwoByte}, "ABC" + kTwoByte},
        {"a record that would overrun is refused whole", "AB", 4, {"CDE"}, "AB"},
        {"delete removes both bytes of the last character", "A" + kTwoByte, 4, {"<"}, "A"},
        {"delete removes all three bytes", kThreeByte + kThreeByte, 4, {"<"}, kThreeByte},
        {"delete on an empty text does nothing", "", 4, {"<", "X"}, "X"},
        {"a stray continuation byte is refused", "AB", 8, {"C\x80"}, "AB"},
        {"a byte that starts no character is refused", "AB", 8, {"\xFF"}, "AB"},
        {"an encoded surrogate is refused", "AB", 8, {"\xED\xA0\x80"}, "AB"},
        {"an overlong encoding is refused", "AB", 8, {"\xC0\xAF"}, "AB"},
        // Five two-byte characters are ten bytes: two records, the fifth character cut between them.
        {"a character cut between records arrives whole",
         "",
         5,
         {kTwoByte + kTwoByte + kTwoByte + kTwoByte + kTwoByte},
         kTwoByte + kTwoByte + kTwoByte + kTwoByte + kTwoByte},
        {"the initial text is cut to the limit", "ABCDEF", 4, {}, "ABCD"},
        {"the initial text ends at its first invalid byte",
         "AB\xFF"
         "CD",
         8,
         {},
         "AB"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TextInputFixture f;
        f.open(c.initial, c.max);
        for (const std::string& typed : c.typed)
        {
            if (typed == "<")
                f.driver.deleteBackward();
            else
                f.driver.typeText(typed);
        }
        f.driver.advance(0.05f);
        ASSERT_TRUE(f.input.isValid());
        EXPECT_EQ(f.text(), c.expected);
        EXPECT_EQ(f.input->getLabel()->getText(), c.expected);
        EXPECT_TRUE(f.finished.empty());
    }
}

// Return (a line break as text), key 256, the back key and the keyboard going away each finish the
// popup: the event fires once with the text, the keyboard is given back and the popup leaves.
TEST(TextInputTest, ReturnTheDoneKeyBackOrAHiddenKeyboardFinishOnce)
{
    struct Case
    {
        const char* name;
        void (*finish)(testing_support::GuiDriver&);
    };
    const Case cases[] = {
        {"return", [](testing_support::GuiDriver& d) { d.typeText("\n"); }},
        {"carriage return", [](testing_support::GuiDriver& d) { d.typeText("\r"); }},
        {"done key", [](testing_support::GuiDriver& d) { d.pressKey(cTextInput::kDoneKey); }},
        {"back key", [](testing_support::GuiDriver& d) { d.back(); }},
        {"keyboard hidden", [](testing_support::GuiDriver& d) { d.keyboardHidden(); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TextInputFixture f;
        f.open("", 12);
        EXPECT_TRUE(f.input->holdsKeyboard());
        f.driver.typeText("TRUCK");
        c.finish(f.driver);
        // Hiding the keyboard after return is announced again; it must not finish a second time.
        f.driver.keyboardHidden();
        f.driver.typeText("X");
        ASSERT_EQ(f.finished.size(), 1u);
        EXPECT_EQ(f.finished[0], "TRUCK");
        ASSERT_TRUE(f.input.isValid()); // deleted at the next GUI update
        EXPECT_FALSE(f.input->holdsKeyboard());
        EXPECT_EQ(f.input->getParent(), nullptr);
        f.driver.advance(0.05f);
        EXPECT_FALSE(f.input.isValid());
    }
}

// While the popup is up, taps, keys and controller buttons reach nothing behind it.
TEST(TextInputTest, NothingBehindThePopupReacts)
{
    TextInputFixture f;
    auto* behind = new Tesk::cButton(nullptr);
    behind->setContentSize({960.0f, 640.0f});
    behind->setPosition(480.0f, 320.0f);
    behind->setKeyCode(Tesk::eGuiKey::Gas);
    struct Counter : Tesk::cWeakPtrBase
    {
        int clicks = 0;
        void onClick(Tesk::cWidget*) { ++clicks; }
    } counter;
    behind->getClickEvent().addListener(fastdelegate::MakeDelegate(&counter, &Counter::onClick), &counter);
    f.driver.root()->addChild(behind, 1);
    f.open("", 8);
    f.driver.recordUnconsumed();
    f.driver.tap({480.0f, 320.0f});
    f.driver.tap({20.0f, 20.0f});
    f.driver.pressKey(Tesk::eGuiKey::Gas);
    f.driver.connectController(0);
    f.driver.pressButton(0, Tesk::eGuiControllerButton::A);
    f.driver.advance(0.05f);
    EXPECT_EQ(counter.clicks, 0);
    EXPECT_TRUE(f.driver.unconsumed().empty());
    EXPECT_TRUE(f.finished.empty());
}

// The caret sits 4 units right of the text's end on the text's line, and in the middle (480 + 4)
// when the text is empty, also after the last character was deleted.
TEST(TextInputTest, TheCaretFollowsTheEndOfTheText)
{
    TextInputFixture f;
    f.open("", 8);
    const auto caretX = [&f] { return f.input->getCaret()->getPosition().x; };
    EXPECT_FLOAT_EQ(caretX(), 484.0f);
    EXPECT_FLOAT_EQ(f.input->getCaret()->getPosition().y, cTextInput::kLineY);
    f.driver.typeText("W");
    const float oneWide = f.input->getLabel()->getContentSize().x;
    EXPECT_GT(oneWide, 10.0f);
    EXPECT_FLOAT_EQ(caretX(), 480.0f + oneWide / 2.0f + 4.0f);
    f.driver.typeText("WW");
    const float threeWide = f.input->getLabel()->getContentSize().x;
    EXPECT_GT(threeWide, 2.0f * oneWide);
    EXPECT_FLOAT_EQ(caretX(), 480.0f + threeWide / 2.0f + 4.0f);
    for (int i = 0; i < 3; ++i)
        f.driver.deleteBackward();
    EXPECT_EQ(f.text(), "");
    EXPECT_FLOAT_EQ(caretX(), 484.0f);
    // It blinks: gone within 0.1 s, back by 0.4 s, every 0.7 s.
    f.driver.advance(0.1f);
    EXPECT_LT(f.input->getCaret()->getOpacity(), 0.1f);
    f.driver.advance(0.35f);
    EXPECT_GT(f.input->getCaret()->getOpacity(), 0.9f);
}
