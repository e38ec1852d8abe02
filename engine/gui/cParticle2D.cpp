/*
 * Loads particle effect files and plays their emitters as widgets. The file resource owns the
 * library's file object and announces each load and unload through its change event; the widget
 * listens to that event and owns one emitter created from the file. The GUI event queue drives
 * tick, which advances the emitter, and draw renders it. An emitter has to be released before its
 * file is freed, and the order of steps in unload, setEffect and the widget's destructor serves
 * that rule.
 */
#include "engine/gui/cParticle2D.h"

#include "engine/core/cLogger.h"
#include "engine/core/cSingleton.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cGuiRenderer.h"
#include "engine/horde3d/extensions/Pyro.h"
#include "engine/pyro/Exceptions.h"
#include "engine/pyro/Pyro.h"

#include <climits>
#include <string>

namespace Tesk
{

sClassInfo* cParticle2D::sClass = nullptr;

namespace
{

cGuiManager* guiManager()
{
    return cSingleton<cGuiManager>::mSingleton;
}

} // namespace

cParticle2DFile::~cParticle2DFile()
{
    unload();
}

bool cParticle2DFile::load(const void* data, size_t size)
{
    // For a loaded resource this makes listeners drop their emitters and leaves mFile null before
    // the new file is read.
    unload();
    cGuiManager* gui = guiManager();
    PyroParticles::IPyroParticleLibrary* library = gui ? gui->getParticleLibrary() : nullptr;
    if (library)
    {
        // The stream takes its length as an int32_t, so a larger size could not be passed on.
        if (!data || size > size_t(INT_MAX))
        {
            logMessage(kLogError, "cParticle2DFile(%s): no effect data", getName().c_str());
            return false;
        }
        // The stream reads the loader's bytes and never writes them.
        Horde3DPyro::cParticleFileIO stream(static_cast<const char*>(data), int32_t(size));
        std::string error;
        const bool ok = PyroParticles::CatchPyroErrors(error, [&] {
            mFile = library->LoadPyroFile(&stream);
            mFile->CreateDeviceObjects();
        });
        if (!ok)
        {
            // Not null when the file itself was read but creating its device objects failed.
            delete mFile;
            mFile = nullptr;
            logMessage(kLogError, "cParticle2DFile(%s): %s", getName().c_str(), error.c_str());
            return false;
        }
    }
    setLoaded(true);
    // Fired only now that getFile() returns the new file, because listeners create their emitters
    // from it during this call.
    mChanged.fire(true);
    return true;
}

bool cParticle2DFile::unload()
{
    if (!isLoaded())
        return false;
    if (mFile)
    {
        // Has to come before the file is freed: the emitters live in its memory, and listeners
        // release them during this call.
        mChanged.fire(false);
        std::string error;
        if (!PyroParticles::CatchPyroErrors(error, [this] { mFile->DestroyDeviceObjects(); }))
            logMessage(kLogError, "cParticle2DFile(%s): %s", getName().c_str(), error.c_str());
        delete mFile;
        mFile = nullptr;
    }
    setLoaded(false);
    return true;
}

bool cParticle2DFile::restore()
{
    if (!mFile)
        return true;
    std::string error;
    // The file object itself stays, so existing emitters are kept and no change event is fired.
    if (!PyroParticles::CatchPyroErrors(error, [this] {
            mFile->InvalidateDeviceObjects();
            mFile->DestroyDeviceObjects();
            mFile->CreateDeviceObjects();
        }))
        logMessage(kLogError, "cParticle2DFile(%s): %s", getName().c_str(), error.c_str());
    return true;
}

cParticle2D::cParticle2D()
{
    setActive(false);
    if (cGuiManager* gui = guiManager())
    {
        setMaterial(gui->loadMaterial("particle.gmt"));
        gui->getEventQueue().addEvent(fastdelegate::MakeDelegate(this, &cParticle2D::tick), this, 0, 0.0f);
    }
}

// The emitter goes before the effect file it came from, and the file must not call back into a
// widget whose members are being destroyed.
cParticle2D::~cParticle2D()
{
    mEmitter.reset();
    if (mEffect)
        mEffect->getChanged().removeListener(fastdelegate::MakeDelegate(this, &cParticle2D::onEffectChanged));
}

void cParticle2D::registerClass()
{
    if (sClass)
        return;
    sClass = Tesk::registerClass("cParticle2D", "cWidget", &cParticle2D::newInstance);
    std::vector<cProperty*>& p = sClass->properties;
    p.push_back(new cProperty_bool("RemoveOnFinish", 0, "Group:Update;Desc:Particle will be removed on finish",
                                   &cParticle2D::getRemoveOnFinish, &cParticle2D::setRemoveOnFinish));
    p.push_back(new cProperty_bool("Paused", 0, "Group:Update;Desc:Particle system is updating",
                                   &cParticle2D::getPaused, &cParticle2D::setPaused));
}

bool cParticle2D::setEffect(cParticle2DFile* effect, const char* emitterName)
{
    // Released while mEffect still holds the old file, since the assignment below may give up the
    // last reference to it.
    mEmitter.reset();
    // Setting the same effect again keeps the one listener already added and only restarts the
    // emitter.
    if (effect != mEffect.get())
    {
        const cParticle2DFile::tChanged listener = fastdelegate::MakeDelegate(this, &cParticle2D::onEffectChanged);
        if (mEffect)
            mEffect->getChanged().removeListener(listener);
        if (effect)
            effect->getChanged().addListener(listener, this);
        mEffect = effect;
    }
    mEmitterName = emitterName ? emitterName : "";
    return createEmitter();
}

bool cParticle2D::createEmitter()
{
    // Reset even if no emitter can be created, so that a restart does not inherit the time or the
    // mHadParticles of the previous run.
    mTime = 0.0f;
    mHadParticles = false;
    PyroParticles::IPyroFile* file = mEffect ? mEffect->getFile() : nullptr;
    if (!file || file->GetNumEmitters() <= 0)
        return false;
    // mEmitterName stays empty when no name was given, so a reload picks whichever emitter comes
    // first in the new file.
    const std::string name = mEmitterName.empty() ? std::string(file->GetEmitter(0)->GetName()) : mEmitterName;
    std::string error;
    PyroParticles::IPyroParticleEmitter* emitter = nullptr;
    if (!PyroParticles::CatchPyroErrors(error, [&] { emitter = file->CreateEmitter(name.c_str()); }))
    {
        logMessage(kLogError, "cParticle2D(%s): %s", mEffect->getName().c_str(), error.c_str());
        return false;
    }
    mEmitter.reset(emitter);
    return mEmitter != nullptr;
}

void cParticle2D::onEffectChanged(bool loaded)
{
    // On false the old file is still alive at this point, so the emitter can be destroyed
    // properly. On true a new one is made from the remembered name.
    mEmitter.reset();
    if (loaded)
        createEmitter();
}

void cParticle2D::setEmitterPosition(float x, float y)
{
    mEmitterX = x;
    mEmitterY = y;
}

void cParticle2D::tick(float dt)
{
    // mTime stands still too while paused, so playing goes on from where it stopped.
    if (!mEmitter || mPaused)
        return;
    mTime += dt;
    mEmitter->Move(mTime, dt);
    mEmitter->Prepare(mEmitting, mTime, dt, mEmitterX, mEmitterY, 0.0f);
    const sGuiColor3f& color = getColor();
    mEmitter->SetColor(color.r, color.g, color.b, getOpacity());
    const bool hasParticles = mEmitter->HasParticles();
    if (hasParticles)
        mHadParticles = true;
    const bool emitting = mEmitting && mEmitter->IsStillEmitting();
    // Without mHadParticles, a widget whose emitting is switched off before its first particle
    // would be removed at once. Removal stays the last step because the parent may hold the last
    // reference to this widget, and no member may be touched after that.
    if (!hasParticles && !emitting && mRemoveOnFinish && mHadParticles)
        removeFromParent();
}

void cParticle2D::draw(cGuiRenderer* renderer)
{
    if (!mEmitter)
        return;
    renderer->setMaterial(getMaterial(), true);
    renderer->pushMatrix(cGuiMatrixStacks::kModelView);
    // The library's y runs down, the GUI's up.
    renderer->multMatrix(cGuiMatrixStacks::kModelView, sGuiTransform::scaling(1.0f, -1.0f));
    // The library renders through its own device, so the flipped matrix has to reach the GL state
    // before Render.
    renderer->flushUniforms();
    std::string error;
    // Catching errors here lets the material reset and the matrix pop below run after a failed
    // render as well.
    if (!PyroParticles::CatchPyroErrors(error, [this] { mEmitter->Render(); }))
        logMessage(kLogError, "cParticle2D: %s", error.c_str());
    // The device changed the GL state behind the renderer's back.
    renderer->resetMaterial();
    renderer->popMatrix(cGuiMatrixStacks::kModelView);
}

} // namespace Tesk
