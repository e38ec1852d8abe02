#pragma once

#include "engine/core/cSmartPtr.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cGuiRenderer.h"
#include "engine/gui/cWidget.h"
#include "engine/gui/sGuiEvent.h"
#include "engine/gui/sGuiTypes.h"
#include "engine/platform/shell/sInputEvent.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testing_support
{

// A GUI renderer that draws nothing and records what it was asked to draw, for headless tests.
// Images it makes keep their pixels in memory; materials it makes load from any data.
class GuiRecordingRenderer : public Tesk::cGuiRenderer
{
public:
    struct DrawCall
    {
        int primitive = 0;
        int format = 0;
        int vertexCount = 0;
        int indexCount = 0;
        // The vertices' positions through the model-view matrix of the call: GUI units, y up.
        std::vector<Tesk::sGuiVec2> positions;
        // Texture coordinates 0 of the vertices, when the format has them.
        std::vector<Tesk::sGuiVec2> texCoords;
        float color[4] = {1, 1, 1, 1};
        Tesk::cImage* texture = nullptr; // unit 0
        Tesk::cGuiMaterial* material = nullptr;
    };

    Tesk::cImage* createImage(const char* name) override;
    Tesk::cGuiMaterial* createShader(const char* name) override;

    void beginFrame(int x, int y, int width, int height, float guiWidth, float guiHeight) override;
    void restoreState() override { ++mRestores; }
    void endFrame() override { ++mFrames; }
    void clear(float r, float g, float b, float a) override { ++mClears; }

    void loadMatrix(int stack, const Tesk::sGuiTransform& t) override { mStacks.load(stack, t); }
    void multMatrix(int stack, const Tesk::sGuiTransform& t) override { mStacks.multiply(stack, t); }
    void pushMatrix(int stack) override { mStacks.push(stack); }
    void popMatrix(int stack) override { mStacks.pop(stack); }

    void setScissor(const Tesk::sGuiScissor* rectangle) override;
    void setMaterial(Tesk::cGuiMaterial* material, bool force) override { mMaterial = material; }
    void resetMaterial() override {}
    void bindTexture(int unit, Tesk::cImage* image) override;
    void setColor(float r, float g, float b, float a) override;
    void pushOpacity(float opacity) override { mOpacities.push_back(opacity); }
    void popOpacity() override;
    void setColor2(float r, float g, float b, float a) override {}
    void draw(int primitive, const void* vertices, int count, int format) override;
    void drawIndexed(int primitive, const void* vertices, int count, int format, const uint16_t* indices,
                     int indexCount) override;
    int getDrawCallCount() const override { return int(mDraws.size()); }
    void flushUniforms() override {}
    void setDebugFlags(int flags) override { mDebugFlags = flags; }
    int getDebugFlags() const override { return mDebugFlags; }

    // What was recorded since the last beginFrame (draws, scissors) or since construction (counts).
    const std::vector<DrawCall>& draws() const { return mDraws; }
    // Each setScissor of the frame: the rectangle, or width and height -1 for "off".
    const std::vector<Tesk::sGuiScissor>& scissors() const { return mScissors; }
    int frames() const { return mFrames; }
    int clears() const { return mClears; }
    // The frame's viewport and GUI size as begun.
    const int* viewport() const { return mViewport; }
    Tesk::sGuiVec2 guiSize() const { return mGuiSize; }
    const Tesk::cGuiMatrixStacks& stacks() const { return mStacks; }
    // Opacity stack depth now (balanced after every visit).
    size_t opacityDepth() const { return mOpacities.size(); }

private:
    Tesk::cGuiMatrixStacks mStacks;
    std::vector<DrawCall> mDraws;
    std::vector<Tesk::sGuiScissor> mScissors;
    std::vector<float> mOpacities;
    float mColor[4] = {1, 1, 1, 1};
    Tesk::cImage* mTexture = nullptr;
    Tesk::cGuiMaterial* mMaterial = nullptr;
    int mViewport[4] = {0, 0, 0, 0};
    Tesk::sGuiVec2 mGuiSize;
    int mFrames = 0;
    int mRestores = 0;
    int mClears = 0;
    int mDebugFlags = 0;
};

// An axis-aligned rectangle in GUI units (y up).
struct GuiRect
{
    float x = 0, y = 0, width = 0, height = 0;
    Tesk::sGuiVec2 center() const { return {x + width / 2, y + height / 2}; }
    bool contains(const Tesk::sGuiVec2& p) const
    {
        return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height;
    }
};

// Drives the GUI headless: injects input as the platform delivers it (16-byte records through
// Tesk::dispatchPlatformEvent, the path the application step takes), advances time through the GUI
// update, finds widgets by tag or class and reads where they are. Points are given in GUI units
// (y up, as widgets see them) and turned into window pixels (y down) for the records.
//
// Either it makes a GUI of its own (a manager with a recording renderer and, like the application,
// a default dock layout as root) or it drives the manager that already runs (the game's). Main
// thread only; one driver at a time.
class GuiDriver : public Tesk::cWeakPtrBase
{
public:
    // Its own GUI manager: size, safe-area insets (left, right, top, bottom; null for none), DPI.
    explicit GuiDriver(Tesk::sGuiVec2 size = {960.0f, 640.0f}, const float insets[4] = nullptr, int dpi = 160);
    // The running manager, which it does not own.
    explicit GuiDriver(Tesk::cGuiManager& running);
    ~GuiDriver() override;
    GuiDriver(const GuiDriver&) = delete;
    GuiDriver& operator=(const GuiDriver&) = delete;

    Tesk::cGuiManager& gui() const { return *mGui; }
    Tesk::cWidget* root() const { return mGui->getRootWidget(); }
    // The recording renderer of a driver's own GUI; null when driving the running one.
    GuiRecordingRenderer* renderer() const { return mRenderer; }
    // An opaque white image of the given pixel size (and scale) registered under the name, as the
    // loader would leave it.
    Tesk::cImage* makeImage(const char* name, int width, int height, int scale = 1);
    // A new screen size (and insets): the manager tells every dock layout.
    void resize(Tesk::sGuiVec2 size, const float insets[4] = nullptr);

    // Input. Touch slots are 0-4; points in GUI units.
    void inject(const cocos2d::sInputEvent& record);
    void touchBegin(Tesk::sGuiVec2 point, int slot = 0);
    void touchMove(Tesk::sGuiVec2 point, int slot = 0);
    void touchEnd(Tesk::sGuiVec2 point, int slot = 0);
    void touchCancel(Tesk::sGuiVec2 point, int slot = 0);
    void tap(Tesk::sGuiVec2 point, int slot = 0);
    // Begin at `from`, `steps` moves ending at `to`, end there.
    void drag(Tesk::sGuiVec2 from, Tesk::sGuiVec2 to, int steps = 4, int slot = 0);
    // A tap at the centre of the widget's rectangle on screen.
    void tapWidget(Tesk::cWidget* widget, int slot = 0);
    void keyDown(int keyCode);
    void keyUp(int keyCode);
    void pressKey(int keyCode);
    // The back key: Escape's key records.
    void back() { pressKey(Tesk::eGuiKey::Back); }
    // Text as the director queues it: cut into records of at most 8 bytes.
    void typeText(const std::string& utf8);
    void deleteBackward();
    void keyboardShown();
    void keyboardHidden();
    void connectController(int player, int kind = 3);
    void disconnectController(int player, int kind = 3);
    void buttonDown(int player, int button);
    void buttonUp(int player, int button);
    void pressButton(int player, int button);

    // Time: GUI updates of `frameTime` seconds until `seconds` have passed (at least one).
    void advance(float seconds, float frameTime = 1.0f / 60.0f);
    void frame(float dt);
    // One GUI render (records into the recording renderer of an own GUI).
    void render();

    // Finding: depth-first from the root (the root included), by tag, by a path of tags (each a
    // direct child of the previous), or the first widget of a class that the predicate accepts.
    Tesk::cWidget* find(int tag) const;
    Tesk::cWidget* findPath(std::initializer_list<int> tags) const;
    template <class T> T* find(const std::function<bool(T*)>& accept = nullptr) const
    {
        T* found = nullptr;
        walk(root(), [&](Tesk::cWidget* w) {
            auto* t = dynamic_cast<T*>(w);
            if (!found && t && (!accept || accept(t)))
                found = t;
        });
        return found;
    }
    // Reading: the bounding box of the widget's content rectangle on screen (as hit tests see it);
    // whether it is in the tree and drawn (Visible up to the root); whether input can reach it
    // (Visible and Active on it and every ancestor below the root).
    GuiRect screenRect(Tesk::cWidget* widget) const;
    bool isShown(Tesk::cWidget* widget) const;
    bool isReachable(Tesk::cWidget* widget) const;

    // Events that reached the root's own turn: nothing above consumed them. Recording replaces the
    // root's event handler until the driver goes.
    void recordUnconsumed();
    const std::vector<Tesk::sGuiEvent>& unconsumed() const { return mUnconsumed; }
    void clearUnconsumed() { mUnconsumed.clear(); }

private:
    static void walk(Tesk::cWidget* widget, const std::function<void(Tesk::cWidget*)>& visit);
    void touch(int code, Tesk::sGuiVec2 point, int slot);
    bool onRootEvent(Tesk::cWidget* widget, Tesk::sGuiEvent& event);

    std::unique_ptr<Tesk::cGuiManager> mOwned;
    Tesk::cGuiManager* mGui = nullptr;
    GuiRecordingRenderer* mRenderer = nullptr;
    Tesk::cSmartPtr<Tesk::cWidget> mRecordingRoot;
    std::vector<Tesk::sGuiEvent> mUnconsumed;
};

} // namespace testing_support
