#pragma once

#include "engine/core/FastDelegate.h"
#include "engine/core/cEvent.h"
#include "engine/core/cEventQueue.h"
#include "engine/core/cSmartPtr.h"
#include "engine/gui/cGuiRenderer.h"
#include "engine/gui/cGuiResource.h"
#include "engine/gui/sGuiEvent.h"
#include "engine/gui/sGuiTypes.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace cocos2d
{
struct sInputEvent;
}
namespace PyroParticles
{
class CGraphics_OGL;
class IPyroParticleLibrary;
} // namespace PyroParticles

namespace Tesk
{

class cWidget;

// A connected game controller, in order of connection.
struct sGuiController
{
    int32_t player = 0;
    int32_t kind = 0; // 3 gamepad, 4 extended gamepad
};

// Engine service: the 2D user interface. Owns the root of the widget tree, the renderer, the
// resource loader and every GUI resource by name, the GUI event queue on which widgets and actions
// tick, the GUI size with the safe-area insets, the particle device of 2D particles and the list of
// connected controllers. Created by the
// engine after the render root and destroyed at shutdown; each frame the application hands it the
// input events, then the engine calls update and, later, render.
//
// Lifetime and threads: main thread only (loadResource checks). Resources live in the map until
// released by the two release calls or the destructor; a resource that a widget still holds lives on
// after it leaves the map.
class cGuiManager : public cWeakPtrBase
{
public:
    // Becomes the instance; GUI size 1024 x 768 until set; makes the particle device (1024 quads;
    // it touches no GL until it draws) and the particle library over it; registers the widget
    // classes.
    cGuiManager();
    // Clears the default font and material, drops the root (the whole tree is deleted here), unloads
    // the 2D effects, shuts the particle library down and deletes the particle device (emitters and
    // effect files go before the library they come from), deletes the renderer and the loader, drops
    // every resource and clears the instance.
    ~cGuiManager() override;
    cGuiManager(const cGuiManager&) = delete;
    cGuiManager& operator=(const cGuiManager&) = delete;

    // The new root is retained before the old one is released; null is allowed.
    void setRootWidget(cWidget* root);
    cWidget* getRootWidget() const { return mRoot.get(); }
    // Ownership passes; the previous one is deleted. A renderer comes with the built-in 4 x 4 opaque
    // white image "__white4x4__".
    void setRenderer(cGuiRenderer* renderer);
    cGuiRenderer* getRenderer() const { return mRenderer; }
    void setResourceLoader(cGuiResourceLoader* loader);
    cGuiResourceLoader* getResourceLoader() const { return mLoader; }
    // Null until a renderer is set.
    cImage* getWhiteImage() const { return mWhiteImage.get(); }

    // Size in GUI units (drawable pixels), safe-area insets in the order left, right, top, bottom
    // (null: none), and the screen's DPI; then fires the screen-changed event.
    void setScreenSize(const sGuiVec2& size, const float insets[4], int dpi);
    const sGuiVec2& getSize() const { return mSize; }
    // left, right, top, bottom
    const float* getInsets() const { return mInsets; }
    int getDpi() const { return mDpi; }
    cEvent<fastdelegate::FastDelegate0<void>>& getScreenChangedEvent() { return mScreenChanged; }
    // Widgets and actions tick here, each bound weakly to its widget.
    cEventQueue& getEventQueue() { return mEventQueue; }
    const std::vector<sGuiController>& getControllers() const { return mControllers; }
    // Whether a key (its GUI key code) or a controller button is held: pressed and not yet released,
    // whoever took the press. A race that becomes ready under a held pedal starts with it.
    bool isKeyHeld(int32_t key) const;
    bool isButtonHeld(int32_t button) const;
    // The device 2D particle widgets draw through.
    PyroParticles::CGraphics_OGL* getParticleDevice() const { return mParticleDevice.get(); }
    // The particle library of 2D effects, drawing through that device; null when it could not be
    // made (reported).
    PyroParticles::IPyroParticleLibrary* getParticleLibrary() const { return mParticleLibrary; }

    // One input event: flips positions into the bottom-up axis, keeps the controller list and offers
    // the event to the root (changed in place by the widgets that see it). Ignored without a root.
    void dispatchEvent(sGuiEvent& event);
    // The GUI event queue with dt seconds, then the deletion of released widgets.
    void update(float dt);
    // Begins the renderer's frame, visits the root, ends the frame; nothing without a renderer.
    void render();
    // A widget taken out of the tree: its reference is dropped at the next update.
    void deferRelease(cSmartPtr<cWidget> widget);

    // Folder that the file loader puts in front of the names of a resource type.
    void setResourceFolder(int type, const char* folder);
    const std::string& getResourceFolder(int type) const;

    // The resource of that name, loaded through the loader when it is new; null for a null or empty
    // name, off the main thread, or when the name is registered with another type (an error: the
    // caller would treat it as the wrong class). Font (1) resolves by extension: "fixfnt" in any case
    // gives a fixed font, anything else a bitmap font, and accepts either kind already registered.
    // A resource that stays unloaded is reported ("Resource(%s) cannot be loaded.") when
    // reportFailure is set, once, and returned all the same.
    cGuiResource* loadResource(int type, const char* name, bool reportFailure);
    // The same, as the class of the type, or null.
    cImage* loadImage(const char* name, bool reportFailure = true);
    cFont* loadFont(const char* name, bool reportFailure = true);
    cGuiMaterial* loadMaterial(const char* name, bool reportFailure = true);
    // The registered resource of exactly this name, or null.
    cGuiResource* findResource(const char* name) const;
    // A new unloaded resource of the type, registered under the name unless the name is taken (then
    // "Resource({0}) already exists" is logged and the new one is returned unregistered). Images and
    // materials come from the renderer; null without one or for a type nothing makes.
    cGuiResource* createResource(int type, const char* name);
    // (Re)loads through the loader; the resource's loaded flag, false without resource or loader.
    bool loadResourceData(cGuiResource* resource);
    // Drops every resource only the map holds, materials excepted.
    void releaseUnusedResources();
    // Drops every resource only the map holds whose name begins with the normalised prefix.
    void releaseResourcesByPrefix(const char* prefix);
    // The file monitor's listener: reloads the resource backed by the changed file.
    void onFileChanged(const char* path);
    size_t getResourceCount() const { return mResources.size(); }

    // 0: texture memory of all images in MB; 1: the renderer's draw calls; otherwise 0.
    float getStat(int index) const;

private:
    void registerWidgetClasses();
    void releaseDeferred();
    // Erases the resources only the map holds that the predicate picks.
    template <class Pick> void releaseWhere(Pick pick);

    cSmartPtr<cWidget> mRoot;
    cGuiRenderer* mRenderer = nullptr;
    cGuiResourceLoader* mLoader = nullptr;
    cEventQueue mEventQueue;
    cEvent<fastdelegate::FastDelegate0<void>> mScreenChanged;
    sGuiVec2 mSize{1024.0f, 768.0f};
    float mInsets[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int mDpi = 0;
    std::unordered_map<std::string, cSmartPtr<cGuiResource>> mResources;
    std::string mFolders[eGuiResourceType::Count];
    cSmartPtr<cImage> mWhiteImage;
    std::unique_ptr<PyroParticles::CGraphics_OGL> mParticleDevice;
    PyroParticles::IPyroParticleLibrary* mParticleLibrary = nullptr;
    std::vector<sGuiController> mControllers;
    std::vector<int32_t> mHeldKeys;
    std::vector<int32_t> mHeldButtons;
    std::vector<cSmartPtr<cWidget>> mDeferred;
};

// Converts a platform input record into a GUI event and hands it to the GUI manager's dispatch;
// records of codes the GUI does not take are dropped, and so is everything without a manager.
void dispatchPlatformEvent(const cocos2d::sInputEvent& record);

} // namespace Tesk
