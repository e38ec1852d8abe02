/*
 * Stands in for a window and a player: the renderer half notes down draw calls instead of drawing,
 * and the driver half turns actions in GUI units into platform records and reads widget positions
 * back. The input helpers all end in inject, which dispatches each record at once; none of them
 * runs a GUI update, so a test moves time itself with advance or frame. A recorded frame starts in
 * beginFrame, and each draw call then copies the colour, texture, material and transformed
 * positions in force at that moment. The lists last until the next beginFrame, so read them before
 * it.
 */
#include "testing/GuiDriver.h"

#include "engine/core/cSingleton.h"
#include "engine/gui/cDockLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using cocos2d::eInputEvent;
using cocos2d::sInputEvent;
using Tesk::sGuiVec2;

namespace testing_support
{

namespace
{

// A material that takes whatever data it is given; the recording renderer draws with no shaders.
class RecordedMaterial : public Tesk::cGuiMaterial
{
public:
    using cGuiMaterial::cGuiMaterial;
    bool load(const void*, size_t) override
    {
        setLoaded(true);
        return true;
    }
    bool unload() override
    {
        setLoaded(false);
        return true;
    }
};

} // namespace

Tesk::cImage* GuiRecordingRenderer::createImage(const char* name)
{
    return new Tesk::cImage(name);
}

Tesk::cGuiMaterial* GuiRecordingRenderer::createShader(const char* name)
{
    return new RecordedMaterial(name);
}

// Drops the previous frame's records and bindings, so a draw made before any bindTexture or
// setMaterial records null and not last frame's pointer. The colour is not reset and carries over,
// and the frame, clear and restore counts keep running.
void GuiRecordingRenderer::beginFrame(int x, int y, int width, int height, float guiWidth, float guiHeight)
{
    mViewport[0] = x;
    mViewport[1] = y;
    mViewport[2] = width;
    mViewport[3] = height;
    mGuiSize = {guiWidth, guiHeight};
    mStacks.reset();
    mDraws.clear();
    mScissors.clear();
    mOpacities.clear();
    mTexture = nullptr;
    mMaterial = nullptr;
}

void GuiRecordingRenderer::setScissor(const Tesk::sGuiScissor* rectangle)
{
    // Turning the scissor off is an entry too, so the list keeps the order of on and off.
    mScissors.push_back(rectangle ? *rectangle : Tesk::sGuiScissor{0, 0, -1, -1});
}

void GuiRecordingRenderer::bindTexture(int unit, Tesk::cImage* image)
{
    // A DrawCall has room for one texture, so bindings to other units leave no trace.
    if (unit == 0)
        mTexture = image;
}

void GuiRecordingRenderer::setColor(float r, float g, float b, float a)
{
    mColor[0] = r;
    mColor[1] = g;
    mColor[2] = b;
    mColor[3] = a;
}

void GuiRecordingRenderer::popOpacity()
{
    // A pop without a push is ignored, because pop_back on an empty vector is undefined.
    if (!mOpacities.empty())
        mOpacities.pop_back();
}

void GuiRecordingRenderer::draw(int primitive, const void* vertices, int count, int format)
{
    drawIndexed(primitive, vertices, count, format, nullptr, 0);
}

// Records vertices in buffer order and does not follow the indices, so a quad of 4 vertices and 6
// indices gives 4 positions. Without vertices or a position bit in the format the call is still
// recorded, with empty positions.
void GuiRecordingRenderer::drawIndexed(int primitive, const void* vertices, int count, int format,
                                       const uint16_t* indices, int indexCount)
{
    DrawCall call;
    call.primitive = primitive;
    call.format = format;
    call.vertexCount = count;
    call.indexCount = indices ? indexCount : 0;
    std::copy(mColor, mColor + 4, call.color);
    call.texture = mTexture;
    call.material = mMaterial;
    const bool position3D = (format & Tesk::eGuiVertexFormat::Position3D) != 0;
    const bool position2D = (format & Tesk::eGuiVertexFormat::Position2D) != 0;
    // Vertices are packed as position, colour, then texture coordinates. Position2D with Color and
    // TexCoord0 gives a stride of 8 + 4 + 8 = 20 bytes with the coordinates at byte 12. If both
    // position bits are set, the 3D size wins. A change to the layout must be made here and in
    // texCoordOffset.
    size_t stride = position3D ? 12 : position2D ? 8 : 0;
    stride += (format & Tesk::eGuiVertexFormat::Color) ? 4 : 0;
    stride += (format & Tesk::eGuiVertexFormat::TexCoord0) ? 8 : 0;
    stride += (format & Tesk::eGuiVertexFormat::TexCoord1) ? 8 : 0;
    const Tesk::sGuiTransform& modelView = mStacks.top(Tesk::cGuiMatrixStacks::kModelView);
    const size_t texCoordOffset = (position3D   ? 12
                                   : position2D ? 8
                                                : 0) +
                                  ((format & Tesk::eGuiVertexFormat::Color) ? 4 : 0);
    const bool texCoords = (format & Tesk::eGuiVertexFormat::TexCoord0) != 0;
    if (vertices && (position2D || position3D))
    {
        const auto* bytes = static_cast<const uint8_t*>(vertices);
        for (int i = 0; i < count; ++i)
        {
            float xy[2];
            // Copied out with memcpy because the buffer may not be aligned for floats. Only x and
            // y are taken; the z of a 3D position is skipped by the stride.
            std::memcpy(xy, bytes + size_t(i) * stride, sizeof(xy));
            call.positions.push_back(modelView.apply({xy[0], xy[1]}));
            if (texCoords)
            {
                std::memcpy(xy, bytes + size_t(i) * stride + texCoordOffset, sizeof(xy));
                call.texCoords.push_back({xy[0], xy[1]});
            }
        }
    }
    mDraws.push_back(std::move(call));
}

// The methods work through mGui, so an owned manager and a running one take the same paths; mOwned
// only settles lifetime.
GuiDriver::GuiDriver(sGuiVec2 size, const float insets[4], int dpi)
{
    mOwned = std::make_unique<Tesk::cGuiManager>();
    mGui = mOwned.get();
    mRenderer = new GuiRecordingRenderer();
    mGui->setRenderer(mRenderer);
    mGui->setScreenSize(size, insets, dpi);
    mGui->setRootWidget(new Tesk::cDockLayout());
}

GuiDriver::GuiDriver(Tesk::cGuiManager& running) : mGui(&running) {}

GuiDriver::~GuiDriver()
{
    // The root's handler is bound to this driver, so it must be cleared before the driver's
    // members go, or a later event would call into a destroyed object.
    if (mRecordingRoot)
        mRecordingRoot->setEventHandler(Tesk::cWidget::tEventHandler(), nullptr);
}

void GuiDriver::resize(sGuiVec2 size, const float insets[4])
{
    mGui->setScreenSize(size, insets, mGui->getDpi());
}

void GuiDriver::inject(const sInputEvent& record)
{
    Tesk::dispatchPlatformEvent(record);
}

// The size is in pixels and is not multiplied by the scale. Returns null if the manager gives no
// resource or one that is not an image.
Tesk::cImage* GuiDriver::makeImage(const char* name, int width, int height, int scale)
{
    auto* image = dynamic_cast<Tesk::cImage*>(mGui->createResource(Tesk::eGuiResourceType::Image, name));
    if (!image)
        return nullptr;
    image->setScale(scale);
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0xff);
    image->createFromPixels(pixels.data(), pixels.size(), width, height, Tesk::cImage::kFormatRGBA8);
    return image;
}

// On a screen 640 units high, a point at y 100 goes into the record as 540.
void GuiDriver::touch(int code, sGuiVec2 point, int slot)
{
    // Window pixels count down from the top; the GUI flips them back.
    inject(sInputEvent::touch(code, slot, point.x, mGui->getSize().y - point.y));
}

void GuiDriver::touchBegin(sGuiVec2 point, int slot)
{
    touch(eInputEvent::TouchBegan, point, slot);
}

void GuiDriver::touchMove(sGuiVec2 point, int slot)
{
    touch(eInputEvent::TouchMoved, point, slot);
}

void GuiDriver::touchEnd(sGuiVec2 point, int slot)
{
    touch(eInputEvent::TouchEnded, point, slot);
}

void GuiDriver::touchCancel(sGuiVec2 point, int slot)
{
    touch(eInputEvent::TouchCancelled, point, slot);
}

void GuiDriver::tap(sGuiVec2 point, int slot)
{
    touchBegin(point, slot);
    touchEnd(point, slot);
}

// With 4 steps from x 0 to x 100 the moves land on 25, 50, 75 and 100, then the touch ends at 100.
// With 0 steps the loop is skipped, which also avoids the division, and only begin and end are
// sent.
void GuiDriver::drag(sGuiVec2 from, sGuiVec2 to, int steps, int slot)
{
    touchBegin(from, slot);
    for (int i = 1; i <= steps; ++i)
        touchMove(from + (to - from) * (float(i) / float(steps)), slot);
    touchEnd(to, slot);
}

// A null widget sends nothing. Visibility is not checked here; ask isReachable first if it
// matters.
void GuiDriver::tapWidget(Tesk::cWidget* widget, int slot)
{
    if (widget)
        tap(screenRect(widget).center(), slot);
}

void GuiDriver::keyDown(int keyCode)
{
    inject(sInputEvent::ints(eInputEvent::KeyDown, keyCode));
}

void GuiDriver::keyUp(int keyCode)
{
    inject(sInputEvent::ints(eInputEvent::KeyUp, keyCode));
}

void GuiDriver::pressKey(int keyCode)
{
    keyDown(keyCode);
    keyUp(keyCode);
}

void GuiDriver::typeText(const std::string& utf8)
{
    cocos2d::forEachTextRecord(utf8.data(), int(utf8.size()), [this](const sInputEvent& e) { inject(e); });
}

void GuiDriver::deleteBackward()
{
    inject(sInputEvent::ints(eInputEvent::DeleteBackward));
}

void GuiDriver::keyboardShown()
{
    inject(sInputEvent::ints(eInputEvent::KeyboardWillShow));
}

void GuiDriver::keyboardHidden()
{
    inject(sInputEvent::ints(eInputEvent::KeyboardWillHide));
}

void GuiDriver::connectController(int player, int kind)
{
    inject(sInputEvent::ints(eInputEvent::ControllerConnected, player, kind));
}

void GuiDriver::disconnectController(int player, int kind)
{
    inject(sInputEvent::ints(eInputEvent::ControllerDisconnected, player, kind));
}

void GuiDriver::buttonDown(int player, int button)
{
    inject(sInputEvent::ints(eInputEvent::ControllerButtonPressed, player, button));
}

void GuiDriver::buttonUp(int player, int button)
{
    inject(sInputEvent::ints(eInputEvent::ControllerButtonReleased, player, button));
}

void GuiDriver::pressButton(int player, int button)
{
    buttonDown(player, button);
    buttonUp(player, button);
}

void GuiDriver::advance(float seconds, float frameTime)
{
    // Written as a negated comparison so that NaN is replaced as well as zero and negative values.
    if (!(frameTime > 0.0f))
        frameTime = 1.0f / 60.0f;
    // Whole frames; the last one is cut so the total is exact.
    float left = seconds;
    // 0.04 seconds at 1/60 runs two full frames and one of about 0.0067. Zero or negative time
    // still runs one frame, with dt 0. The small threshold keeps a rounding remainder from adding
    // another frame.
    do
    {
        const float dt = std::min(frameTime, std::max(left, 0.0f));
        frame(dt);
        left -= dt;
    } while (left > 1e-6f);
}

void GuiDriver::frame(float dt)
{
    mGui->update(dt);
}

void GuiDriver::render()
{
    mGui->render();
}

// Visits a parent before its children, in child order. The child count is read again on each pass,
// and null widgets are skipped.
void GuiDriver::walk(Tesk::cWidget* widget, const std::function<void(Tesk::cWidget*)>& visit)
{
    if (!widget)
        return;
    visit(widget);
    for (size_t i = 0; i < widget->getChildCount(); ++i)
        walk(widget->getChild(i), visit);
}

Tesk::cWidget* GuiDriver::find(int tag) const
{
    Tesk::cWidget* r = root();
    if (!r)
        return nullptr;
    // The root is tested first, so it wins over a descendant with the same tag.
    return r->getTag() == tag ? r : r->findChildByTag(tag);
}

// The path starts below the root: {3, 7} is the child tagged 7 of the root's child tagged 3. After
// a miss the rest is skipped and the result is null; an empty path gives the root.
Tesk::cWidget* GuiDriver::findPath(std::initializer_list<int> tags) const
{
    Tesk::cWidget* at = root();
    for (int tag : tags)
        if (at)
            at = at->getChildByTag(tag);
    return at;
}

GuiRect GuiDriver::screenRect(Tesk::cWidget* widget) const
{
    if (!widget)
        return {};
    const Tesk::sGuiTransform toWorld = widget->getNodeToWorldTransform();
    const sGuiVec2 size = widget->getContentSize();
    // All four corners are needed because a rotation moves the extremes: 100 by 50 content turned
    // a quarter counter-clockwise about its origin gives x -50, y 0, width 50, height 100.
    const sGuiVec2 corners[4] = {toWorld.apply({0, 0}), toWorld.apply({size.x, 0}), toWorld.apply({0, size.y}),
                                 toWorld.apply(size)};
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const sGuiVec2& c : corners)
    {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

bool GuiDriver::isShown(Tesk::cWidget* widget) const
{
    Tesk::cWidget* w = widget;
    for (; w && w != root(); w = w->getParent())
        if (!w->getVisible())
            return false;
    // The loop stops at the root without testing it, so its visibility is checked here. A widget
    // outside the tree runs out of parents, leaves w null and counts as not shown.
    return w && w == root() && root()->getVisible();
}

bool GuiDriver::isReachable(Tesk::cWidget* widget) const
{
    Tesk::cWidget* w = widget;
    for (; w && w != root(); w = w->getParent())
        if (!w->hasFlags(Tesk::eWidgetFlags::Visible | Tesk::eWidgetFlags::Active))
            return false;
    // Unlike isShown, the root's own flags are not consulted.
    return w && w == root();
}

void GuiDriver::recordUnconsumed()
{
    // Remembers the root of this moment, so the destructor clears the handler on the same widget
    // even if the manager has another root by then.
    mRecordingRoot = root();
    if (mRecordingRoot)
        mRecordingRoot->setEventHandler(fastdelegate::MakeDelegate(this, &GuiDriver::onRootEvent), this);
}

bool GuiDriver::onRootEvent(Tesk::cWidget* widget, Tesk::sGuiEvent& event)
{
    mUnconsumed.push_back(event);
    // Returning false leaves the event unconsumed, so recording does not claim it.
    return false;
}

} // namespace testing_support
