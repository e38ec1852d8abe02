#pragma once

#include "engine/core/cSmartPtr.h"
#include "engine/gui/cGuiRenderer.h"
#include "engine/gui/cGuiShaderGLES20.h"

#include <cstdint>
#include <vector>

namespace Tesk
{

// The OpenGL ES 2 renderer of the GUI. It draws over whatever the frame holds (the 3D view drew
// first, or draws in between through a 3D viewport widget) and never clears on its own. Vertices
// come from the caller's memory as client-side arrays; quads are drawn through one index buffer
// built here, and vertices without colours read a built-in white array, so text and sprites submit
// nothing but their vertices. Material switches and attribute-array changes are skipped when
// nothing changes.
//
// Attribute slots: aPosition 0, aColor 2, aTexCoord0 3, aTexCoord1 4. Uniforms: uTransform
// (projection * model-view), uColor, uColor2. Main thread only, with the GL context current.
class cGuiRendererGLES20 : public cGuiRenderer
{
public:
    // Quads one call of the quad index buffer covers; longer quad draws are split into runs of it.
    static constexpr int kQuadIndexCapacity = 4096;
    // Size of the white colour array. Draws without colours of this many vertices or more log
    // "Vertex Count is too high for using dummycolors" and read a constant white attribute instead.
    static constexpr int kWhiteVertexCount = 4096;

    cGuiRendererGLES20();

    // A cImageGLES2 and a cGuiShaderGLES20.
    cImage* createImage(const char* name) override;
    cGuiMaterial* createShader(const char* name) override;

    // Viewport, GUI-units projection with the origin at the bottom-left, and the reset GL state:
    // no culling, depth test, scissor or blending; line width 1; blending source alpha, one minus
    // source alpha once a material turns it on; texture unit 0; no attribute arrays; no buffer
    // objects bound (the arrays are client-side); the applied material forgotten.
    void beginFrame(int x, int y, int width, int height, float guiWidth, float guiHeight) override;
    // The same GL state and viewport again; the matrices stay.
    void restoreState() override;
    void endFrame() override {}
    // The colour buffer only.
    void clear(float r, float g, float b, float a) override;

    void loadMatrix(int stack, const sGuiTransform& transform) override { mStacks.load(stack, transform); }
    void multMatrix(int stack, const sGuiTransform& transform) override { mStacks.multiply(stack, transform); }
    void pushMatrix(int stack) override { mStacks.push(stack); }
    void popMatrix(int stack) override { mStacks.pop(stack); }

    void setScissor(const sGuiScissor* rectangle) override;
    // Without force nothing happens while the material is the applied one; otherwise it is applied
    // at once (blend state and program).
    void setMaterial(cGuiMaterial* material, bool force) override;
    // The next draw applies its material again: for foreign code that changed the GL state.
    void resetMaterial() override;
    void bindTexture(int unit, cImage* image) override;
    void setColor(float r, float g, float b, float a) override;
    void pushOpacity(float opacity) override {}
    void popOpacity() override {}
    void setColor2(float r, float g, float b, float a) override;
    // Nothing is drawn without a material whose program exists. Quads drawn with indices log
    // "Quads are for nonindexed rendering only" and draw as indexed triangles; texture coordinates
    // 1 log "Tex1 texcoords not available" and are skipped.
    void draw(int primitive, const void* vertices, int count, int format) override;
    void drawIndexed(int primitive, const void* vertices, int count, int format, const uint16_t* indices,
                     int indexCount) override;
    int getDrawCallCount() const override { return mDrawCalls; }
    void flushUniforms() override;
    void setDebugFlags(int flags) override { mDebugFlags = flags; }
    int getDebugFlags() const override { return mDebugFlags; }

    const cGuiMatrixStacks& getMatrixStacks() const { return mStacks; }
    // The material the next draw uses, and the one whose program and blending GL holds now.
    cGuiMaterial* getRequestedMaterial() const { return mRequested.get(); }
    cGuiMaterial* getAppliedMaterial() const { return mApplied.get(); }

private:
    void resetState();
    // Makes the requested material the applied one: blending and program.
    void applyMaterial();
    // Enables exactly the attribute arrays of the mask, touching only those that change.
    void setAttributeMask(uint32_t mask);

    cSmartPtr<cGuiMaterial> mApplied;
    cSmartPtr<cGuiMaterial> mRequested;
    // The requested material as this renderer's shader (null for a foreign material), and the
    // program GL was given when it was applied: a reloaded material has a new program.
    cGuiShaderGLES20* mRequestedShader = nullptr;
    uint32_t mAppliedProgram = 0;
    std::vector<uint16_t> mQuadIndices;
    std::vector<uint8_t> mWhiteColors;
    int mViewport[4] = {0, 0, 0, 0};
    float mGuiSize[2] = {0.0f, 0.0f};
    cGuiMatrixStacks mStacks;
    float mColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float mColor2[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    uint32_t mAttributeMask = 0;
    bool mAttributesKnown = true;
    int mDebugFlags = 0;
    int mDrawCalls = 0;
};

} // namespace Tesk
