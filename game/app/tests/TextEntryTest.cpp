#include "engine/core/cEvent.h"
#include "engine/platform/shell/cSdlView.h"
#include "game/app/tests/AppTestSupport.h"
#include "game/menus/cTextInput.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using app_test::AppFixture;

namespace
{

void pushText(const char* utf8)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, utf8, sizeof(e.text.text) - 1);
    SDL_PushEvent(&e);
}

void pushKey(SDL_Scancode scancode)
{
    for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)})
    {
        SDL_Event e;
        SDL_zero(e);
        e.type = type;
        e.key.keysym.scancode = scancode;
        SDL_PushEvent(&e);
    }
}

struct Finished : Tesk::cWeakPtrBase
{
    std::vector<std::string> texts;
    void onFinished(cTextInput* input) { texts.push_back(input->getText()); }
};

} // namespace

// The text input takes SDL's text input while it is up: typed UTF-8 (a character cut between two
// records as the shell cuts long texts), Backspace, then Return finishes it and stops text input,
// after which touches reach the game again.
TEST(TextEntryTest, TheTextInputHoldsSdlTextInputWhileItIsUp)
{
    AppFixture f;
    f.launch();
    f.boot();
    cocos2d::cSdlView* view = cocos2d::cSdlView::sharedView();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(SDL_IsTextInputActive());

    Finished finished;
    auto* input = new cTextInput("OLD", 12);
    input->getFinishedEvent().addListener(fastdelegate::MakeDelegate(&finished, &Finished::onFinished), &finished);
    input->show();
    EXPECT_TRUE(SDL_IsTextInputActive());
    EXPECT_TRUE(view->isKeyboardShown());

    pushKey(SDL_SCANCODE_BACKSPACE);
    pushKey(SDL_SCANCODE_BACKSPACE);
    pushKey(SDL_SCANCODE_BACKSPACE);
    pushText("R"); // R restarts a race when nobody types
    pushText("\xC3\xBC"
             "BERFX\xC3\xA4"
             "HRE"); // 12 bytes: the shell cuts "ä" between two records
    f.frame(2);
    ASSERT_TRUE(finished.texts.empty());
    EXPECT_EQ(input->getText(), "R\xC3\xBC"
                                "BERFX\xC3\xA4"
                                "HRE");
    pushKey(SDL_SCANCODE_BACKSPACE);
    pushKey(SDL_SCANCODE_RETURN);
    f.frame(2);
    ASSERT_EQ(finished.texts.size(), 1u);
    EXPECT_EQ(finished.texts[0], "R\xC3\xBC"
                                 "BERFX\xC3\xA4"
                                 "HR");
    EXPECT_FALSE(SDL_IsTextInputActive());
    EXPECT_FALSE(view->isKeyboardShown());
}

// A text input removed by its owner before it finished does not leave SDL taking text.
TEST(TextEntryTest, ATextInputRemovedUnfinishedStopsSdlTextInput)
{
    AppFixture f;
    f.launch();
    f.boot();
    auto* input = new cTextInput("", 8);
    input->show();
    EXPECT_TRUE(SDL_IsTextInputActive());
    input->removeFromParent();
    f.frame(2);
    EXPECT_FALSE(SDL_IsTextInputActive());
    EXPECT_FALSE(cocos2d::cSdlView::sharedView()->isKeyboardShown());
}
