/*
 * Fades widget trees, formats times and dates, and provides the small animations, delayed calls
 * and sounds that menu windows use. The fades walk the tree recursively and give each widget its
 * own action, so parent and children run side by side with the same delay and duration.
 * popInWidget combines ready-made property actions with cGuiRandomBy, the shake defined here.
 * Apart from the text functions, the work is only started here and goes on in the GUI or the audio
 * engine after the call returns.
 */
#include "game/menus/WindowUtils.h"

#include "engine/core/cSingleton.h"
#include "engine/gui/cGuiManager.h"
#include "engine/platform/audio/cAudioEngine.h"

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <limits>

using Tesk::cSmartPtr;
using Tesk::cWidget;

namespace
{

Tesk::cGuiFiniteTimeAction* fadeTo(float opacity, float duration)
{
    return Tesk::cGuiLinearTo::create(cWidget::getPropertyOpacity(), opacity, Tesk::eGuiEase::Linear, duration, 1.0f);
}

} // namespace

void fadeInWidgetTree(cWidget* widget, float delay, float duration)
{
    if (!widget)
        return;
    // Read before it is zeroed, as it is the value to return to. A call during a running fade
    // would take the half-way opacity as the final one.
    const float opacity = widget->getOpacity();
    if (opacity > 0.0f)
    {
        widget->setOpacity(0.0f);
        widget->runAction(new Tesk::cGuiSequence(new Tesk::cGuiDelay(delay), fadeTo(opacity, duration)));
    }
    for (size_t i = 0; i < widget->getChildCount(); ++i)
    {
        // Held while visited: nothing here removes children, but the tree is not ours.
        cSmartPtr<cWidget> child(widget->getChild(i));
        fadeInWidgetTree(child.get(), delay, duration);
    }
}

void fadeOutWidgetTree(cWidget* widget, bool remove, float delay, float duration)
{
    if (!widget)
        return;
    auto* sequence = new Tesk::cGuiSequence(new Tesk::cGuiDelay(delay), fadeTo(0.0f, duration));
    // Has to come last in the sequence, or the widget would leave its parent before it has faded.
    if (remove)
        sequence->addAction(new Tesk::cGuiRemove());
    widget->runAction(sequence);
    for (size_t i = 0; i < widget->getChildCount(); ++i)
    {
        cSmartPtr<cWidget> child(widget->getChild(i));
        fadeOutWidgetTree(child.get(), remove, delay, duration);
    }
}

std::string formatTimeMs(int32_t milliseconds)
{
    if (milliseconds < 0)
        milliseconds = 0;
    // Room enough for the longest result: 2147483647 ms gives "35791:23.647".
    char text[32];
    std::snprintf(text, sizeof(text), "%02d:%02d.%03d", int(milliseconds / 60000), int(milliseconds % 60000 / 1000),
                  int(milliseconds % 1000));
    return text;
}

std::string formatRaceTime(float seconds)
{
    // In double: a float of seconds times 1000 loses the half millisecond the rounding needs.
    const double ms = std::floor(double(seconds) * 1000.0 + 0.5);
    // Written as a negation so that NaN, which fails every comparison, lands here along with zero
    // and negative times.
    if (!(ms > 0.0))
        return formatTimeMs(0);
    // Tested before the cast, because converting a double outside the int32_t range is undefined.
    if (ms >= double(std::numeric_limits<int32_t>::max()))
        return formatTimeMs(std::numeric_limits<int32_t>::max());
    return formatTimeMs(int32_t(ms));
}

std::string formatDate(int64_t secondsSinceEpoch)
{
    const std::time_t t = std::time_t(secondsSinceEpoch);
    std::tm local{};
    if (!localtime_r(&t, &local))
        return std::string();
    char text[48];
    // tm_mon counts from 0 and tm_year from 1900: for 2019 tm_year is 119, and 119 + 1900 - 2000
    // gives 19.
    std::snprintf(text, sizeof(text), "%02d.%02d.%2d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900 - 2000);
    return text;
}

void cActionCircle::update(float t)
{
    cWidget* target = getTarget();
    if (!target)
        return;
    target->setScale(0.7f * t + 0.8f);
    // The factor 2.5 makes the two parts meet: at 0.6 it gives 0.4 * 2.5 = 1, at 0.8 it gives 0.5
    // and at 1 it gives 0.
    float opacity = t < 0.6f ? 1.0f : (1.0f - t) * 2.5f;
    target->setOpacity(opacity < 0.0f ? 0.0f : opacity > 1.0f ? 1.0f : opacity);
}

void popInWidget(cWidget* widget)
{
    if (!widget)
        return;
    widget->setOpacity(0.0f);
    // The actions run at the same time but on different properties, so none overwrites another.
    // The shake waits until the rotation is done and overlaps the last 0.075 s of the fade.
    widget->runAction(Tesk::cGuiLinearFromTo::create(cWidget::getPropertyRotation(), -2.618f, 0.0f,
                                                     Tesk::eGuiEase::Linear, 0.25f, 1.0f));
    widget->runAction(Tesk::cGuiLinearFromTo::create(cWidget::getPropertyOpacity(), 0.0f, 1.0f, Tesk::eGuiEase::Linear,
                                                     0.325f, 1.0f));
    widget->runAction(new Tesk::cGuiSequence(new Tesk::cGuiDelay(0.25f),
                                             cGuiRandomBy::create(cWidget::getPropertyPosition(), 0.5f, 8.0f)));
}

void cGuiRandomBy::start()
{
    // The centre of the shake is the position at the start of the action, not at its creation.
    cGuiFiniteTimeAction::start();
    if (Tesk::cObject* o = object())
        mStart = mProperty->get(o);
}

void cGuiRandomBy::update(float t)
{
    Tesk::cObject* o = object();
    if (!o)
        return;
    // With amplitude 8 the radius is 4 at half time and 0 at the end, which puts the start value
    // back.
    const float r = (1.0f - t) * mAmplitude;
    const float u1 = float(double(std::rand()) / 2147483648.0);
    const float u2 = float(double(std::rand()) / 2147483648.0);
    Tesk::sGuiVec2 offset(2.0f * r * u1 - r, 2.0f * r * u2 - r);
    // A square of draws clipped to the circle: corners would shake further than the amplitude.
    const float length = std::sqrt(offset.x * offset.x + offset.y * offset.y);
    // Keeps the direction and shortens the length: with r = 4, (3, 4) has length 5 and becomes
    // (2.4, 3.2).
    if (length > r && length > 0.0f)
        offset = Tesk::sGuiVec2(offset.x * r / length, offset.y * r / length);
    mProperty->set(o, Tesk::sGuiVec2(mStart.x + offset.x, mStart.y + offset.y));
}

bool callOnceAfter(Tesk::cWeakPtrBase* owner, fastdelegate::FastDelegate1<float> call, float seconds)
{
    Tesk::cGuiManager* gui = cSingleton<Tesk::cGuiManager>::mSingleton;
    // Nothing is queued in this case, so a caller that waits for the call must go on by itself.
    if (!gui)
        return false;
    gui->getEventQueue().addEvent(call, owner, Tesk::eEventFlags::OneShot, seconds);
    return true;
}

void playMenuSound(const char* name, float volume)
{
    // The sound may be null and is then skipped; the pointer is held here only while the volume is
    // set.
    if (Tesk::cAudioEngine* audio = cSingleton<Tesk::cAudioEngine>::mSingleton)
        if (Tesk::cSmartPtr<Tesk::cSoundSource> sound = audio->createSound(name, 0))
            sound->setVolume(volume);
}
