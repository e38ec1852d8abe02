#pragma once

#include "engine/core/FastDelegate.h"
#include "engine/core/cEvent.h"
#include "engine/core/cSmartPtr.h"
#include "engine/gui/cGuiResource.h"
#include "engine/gui/cWidget.h"

#include <cstddef>
#include <memory>
#include <string>

namespace PyroParticles
{
class IPyroFile;
class IPyroParticleEmitter;
} // namespace PyroParticles

namespace Tesk
{

// One loaded ".pyro" effect file as a GUI resource (type 5), read through the GUI manager's
// particle library. The bytes reach the library through a read-only stream bounded to them.
// Emitters made from the file live in its memory: whoever holds one listens to the file's change
// event, so a reload (the file monitor) never leaves them pointing into a freed file.
class cParticle2DFile : public cGuiResource
{
public:
    // false: the library file is about to be freed, drop its emitters now; true: a new one loaded.
    using tChanged = fastdelegate::FastDelegate1<bool>;

    explicit cParticle2DFile(const char* name) : cGuiResource(name, eGuiResourceType::Particle) {}
    ~cParticle2DFile() override;

    // Without a library the resource counts as loaded and holds no file; a file the library
    // refuses is reported ("cParticle2DFile(<name>): <message>") and leaves the resource unloaded.
    bool load(const void* data, size_t size) override;
    // Fails for a resource that is not loaded.
    bool unload() override;
    // The textures again, after the graphics context was lost.
    bool restore() override;

    // Null until loaded (and without a library).
    PyroParticles::IPyroFile* getFile() const { return mFile; }
    cEvent<tChanged>& getChanged() { return mChanged; }

private:
    PyroParticles::IPyroFile* mFile = nullptr;
    cEvent<tChanged> mChanged;
};

// A widget that plays one emitter of a 2D effect at its place in the tree: it advances the emitter
// every GUI update and draws it through the GUI manager's particle device with "particle.gmt".
// The effect's y-down units are flipped onto the GUI's y-up axis. With RemoveOnFinish it leaves its
// parent once its emitter has had particles and has none left while it emits no more (the widget's
// emitting flag is off, or every layer is a burst that has fired). Not Active.
// Registered as "cParticle2D" with the properties RemoveOnFinish and Paused. Main thread only.
class cParticle2D : public cWidget
{
public:
    cParticle2D();
    ~cParticle2D() override;

    sClassInfo* getClass() const override { return sClass; }
    static cObject* newInstance() { return new cParticle2D(); }
    static void registerClass();

    void draw(cGuiRenderer* renderer) override;
    void tick(float dt);

    // Plays the file's first emitter (or the named one) from the start; a null or unloaded file, or
    // a name the file lacks (reported), leaves the widget without an emitter. When the file is
    // reloaded the widget drops its emitter and plays the same one of the new file from the start.
    bool setEffect(cParticle2DFile* effect, const char* emitterName = nullptr);
    cParticle2DFile* getEffect() const { return mEffect.get(); }
    PyroParticles::IPyroParticleEmitter* getEmitter() const { return mEmitter.get(); }

    // Where the emitter sits, in the effect's units from the widget's origin (y down).
    void setEmitterPosition(float x, float y);
    bool getRemoveOnFinish() const { return mRemoveOnFinish; }
    void setRemoveOnFinish(bool remove) { mRemoveOnFinish = remove; }
    bool getPaused() const { return mPaused; }
    void setPaused(bool paused) { mPaused = paused; }
    // New particles are spawned while set.
    bool getEmitting() const { return mEmitting; }
    void setEmitting(bool emitting) { mEmitting = emitting; }
    float getTime() const { return mTime; }
    bool getHadParticles() const { return mHadParticles; }

private:
    static sClassInfo* sClass;

    void onEffectChanged(bool loaded);
    // Creates the named emitter of the effect's current file, or the first one for an empty name.
    bool createEmitter();

    cSmartPtr<cParticle2DFile> mEffect;
    std::string mEmitterName;
    std::unique_ptr<PyroParticles::IPyroParticleEmitter> mEmitter;
    float mEmitterX = 0.0f;
    float mEmitterY = 0.0f;
    bool mRemoveOnFinish = false;
    bool mHadParticles = false;
    float mTime = 0.0f;
    bool mPaused = false;
    bool mEmitting = true;
};

} // namespace Tesk
