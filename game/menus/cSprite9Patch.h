#pragma once

#include "engine/core/cSmartPtr.h"
#include "engine/gui/cGuiResource.h"
#include "engine/gui/cWidget.h"

// A panel or bar of any size cut from one image: the image's four quarters are the corners, at their
// own size (smaller when the panel is smaller than the image), and the image's middle row and
// column stretch along the edges and over the centre. Passive: not Active, anchor (0.5, 0.5). Not
// registered: it reports the class of cWidget. Main thread only.
class cSprite9Patch : public Tesk::cWidget
{
public:
    // The image through the GUI manager; the content size is `size`.
    cSprite9Patch(const char* imageFile, const Tesk::sGuiVec2& size);

    // Nine cells of two triangles each, 54 vertices in one call. A padded texture (its
    // texture-coordinate maximum not exactly 1 x 1) logs "unsupported image uv info" and draws anyway.
    void draw(Tesk::cGuiRenderer* renderer) override;

    Tesk::cImage* getImage() const { return mImage.get(); }

private:
    Tesk::cSmartPtr<Tesk::cImage> mImage;
};
