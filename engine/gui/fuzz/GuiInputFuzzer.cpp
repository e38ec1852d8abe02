#include "engine/core/fuzz/FuzzSupport.h"
#include "engine/gui/cDockLayout.h"
#include "engine/gui/cGuiAction.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cGuiTextEntry.h"
#include "engine/gui/cWidget.h"
#include "engine/platform/shell/sInputEvent.h"

#include <utf8.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{

using namespace Tesk;

// Joins the typed text, and on a touch removes itself or a sibling, or brings a new one (by touch id).
struct Field : cWidget
{
    cGuiTextEntry entry{"", 16};
    bool onEvent(sGuiEvent& event) override
    {
        if (event.type == eGuiEventType::TextInput)
            return entry.addTextEvent(event);
        if (event.type == eGuiEventType::DeleteBackward)
            return entry.deleteBackward();
        if (event.type == eGuiEventType::TouchBegan && getParent())
        {
            const uint32_t id = uint32_t(event.getTouchId());
            const uint32_t pick = id % 3;
            if (pick == 0)
                removeFromParent();
            else if (pick == 1 && getParent()->getChildCount() > 0)
                getParent()->removeChild(getParent()->getChild(0));
            else
                getParent()->addChild(new Field(), int32_t(id % 5) - 2);
            return true;
        }
        return false;
    }
};

} // namespace

// Any bytes, read as 16-byte input records: the GUI converts and routes them while the tree changes
// under it and actions run; typed text always stays valid UTF-8 within its length.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cGuiManager gui;
    const float insets[4] = {10, 10, 0, 20};
    gui.setScreenSize({960, 640}, insets, 160);
    gui.setRootWidget(new cDockLayout());
    auto* window = new cDockLayout(eDockMode::FitInsideCentred, {480, 320}, true);
    gui.getRootWidget()->addChild(window, cWidget::kTopZ);
    cSmartPtr<Field> field = new Field();
    window->addChild(field.get(), 0);
    window->addChild(new Field(), -1);
    field->runAction(new cGuiRepeatForever(new cGuiSequence(
        cGuiLinearBy::create(cWidget::getPropertyPosition(), sGuiVec2(5, 5), 3, 0.2f, 2.0f), new cGuiDelay(0.1f))));

    for (size_t at = 0; at + sizeof(cocos2d::sInputEvent) <= size; at += sizeof(cocos2d::sInputEvent))
    {
        cocos2d::sInputEvent record;
        std::memcpy(&record, data + at, sizeof(record));
        dispatchPlatformEvent(record);
        if ((at / sizeof(record)) % 4 == 3)
            gui.update(1.0f / 60.0f);
        const std::string& text = field->entry.getText();
        if (!utf8::is_valid(text.begin(), text.end()) || field->entry.getLength() > 16)
            __builtin_trap();
    }
    gui.update(1.0f / 60.0f);
    return 0;
}
