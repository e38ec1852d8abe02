#pragma once

#include "engine/core/FastDelegate.h"
#include "engine/gui/cGuiAction.h"
#include "engine/gui/cWidget.h"

#include <cstdint>
#include <string>

// Small pieces every menu window shares: fading a window's whole widget tree, the text forms of
// race times and dates, the pulsing ripple of the farm's guide popups and typed child look-ups.
// Main thread only, like the GUI.

// Fades the widget and every descendant from opacity 0 back to its present opacity, after `delay`
// seconds, linearly over `duration`. Widgets at opacity 0 stay at 0: parts a window keeps hidden are
// not brought back. Windows show with (window, 0, 0.3).
void fadeInWidgetTree(Tesk::cWidget* widget, float delay, float duration);
// Fades the widget and every descendant to opacity 0 after `delay` seconds, linearly over
// `duration`; with `remove` each of them then leaves its parent (the GUI deletes what nobody else
// holds). Windows hide with (window, remove, 0, 0.3).
void fadeOutWidgetTree(Tesk::cWidget* widget, bool remove, float delay, float duration);

// "MM:SS.mmm" of milliseconds (integer division): 83456 gives "01:23.456". A negative time reads as
// 0; minutes are not cut at 99.
std::string formatTimeMs(int32_t milliseconds);
// formatTimeMs of the seconds rounded to the nearest millisecond: 59.9996 gives "01:00.000".
// Times beyond the int range stop at its end; NaN reads as 0.
std::string formatRaceTime(float seconds);
// The local calendar date as "DD.MM.YY" with the year less 2000 padded to two characters by a
// blank: 5 March 2009 gives "05.03. 9", 21 November 2019 "21.11.19". A time the C library cannot
// convert gives "".
std::string formatDate(int64_t secondsSinceEpoch);

// The ripple behind a guide button: over its duration the target grows from scale 0.8 to 1.5 and,
// over the last 40 %, fades from 1 to 0. Run repeated forever. Keeps its target weakly (as every
// action does) and does nothing once it is gone.
class cActionCircle : public Tesk::cGuiFiniteTimeAction
{
public:
    explicit cActionCircle(float duration) : cGuiFiniteTimeAction(duration) {}
    void update(float t) override;
};

// A shake of a position: each update puts the property at the start value plus a random offset
// within a radius that shrinks from the amplitude to 0, so it ends exactly where it began. The
// offsets come from the C library generator (two draws per update), like every other random
// choice of the game.
class cGuiRandomBy : public Tesk::cGuiPropertyAction<Tesk::cProperty_sGuiVec2>
{
public:
    static cGuiRandomBy* create(Tesk::cProperty_sGuiVec2* property, float duration, float amplitude)
    {
        return new cGuiRandomBy(property, duration, amplitude);
    }
    void start() override;
    void update(float t) override;

private:
    cGuiRandomBy(Tesk::cProperty_sGuiVec2* property, float duration, float amplitude)
        : cGuiPropertyAction(property, duration, Tesk::eGuiEase::Linear, 1.0f), mAmplitude(amplitude)
    {}

    float mAmplitude;
    Tesk::sGuiVec2 mStart;
};

// Calls `call` once, `seconds` from now, from the GUI's event queue; bound to `owner`, so nothing is
// called once it is gone. False without a GUI manager.
bool callOnceAfter(Tesk::cWeakPtrBase* owner, fastdelegate::FastDelegate1<float> call, float seconds);

// Plays a menu sound once at the volume (0..1); nothing without the audio engine.
void playMenuSound(const char* name, float volume);

// The pop of a HUD badge: opacity 0, its Rotation from -2.618 (-5 pi / 6) to 0 over 0.25 s, its
// opacity up to 1 over 0.325 s, and after 0.25 s a shake of its Position (0.5 s, amplitude 8).
void popInWidget(Tesk::cWidget* widget);

// The widget with the tag anywhere below `parent` (direct children first, then each subtree), when
// it is a T; null when absent, of another class or when parent is null.
template <class T> T* getChildAs(Tesk::cWidget* parent, int32_t tag)
{
    return parent ? dynamic_cast<T*>(parent->findChildByTag(tag)) : nullptr;
}
// The same among the direct children only.
template <class T> T* getDirectChildAs(Tesk::cWidget* parent, int32_t tag)
{
    return parent ? dynamic_cast<T*>(parent->getChildByTag(tag)) : nullptr;
}
