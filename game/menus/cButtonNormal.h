#pragma once

#include "engine/gui/cButton.h"
#include "engine/gui/sGuiTypes.h"

// The game's standard button: "images/button.png" unless another picture is given, the caption in
// the given font or the default one, and a ripple ("images/pointer.png") that fades out from the
// button's centre over 0.3 s whenever a touch lands on it. It reports the "cButton" class.
class cButtonNormal : public Tesk::cButton
{
public:
    explicit cButtonNormal(const Tesk::sGuiText& text);
    cButtonNormal(const char* imageFile, const Tesk::sGuiText& text);
    cButtonNormal(const char* imageFile, const Tesk::sGuiText& text, const char* fontFile);
    ~cButtonNormal() override;

    bool onEvent(Tesk::sGuiEvent& event) override;

    static constexpr float kRippleSeconds = 0.3f;
};
