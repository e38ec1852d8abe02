#pragma once

#include "engine/gui/cGuiResource.h"
#include "engine/gui/sGuiTypes.h"

#include <cstdint>
#include <vector>

namespace Tesk
{

// A scissor rectangle in pixels of the drawable, bottom-left origin.
struct sGuiScissor
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Primitive kinds and vertex format bits of the renderer's draw calls. Vertex fields are
// interleaved in the order of the bits: position (2 or 3 floats), colour (4 bytes), texture
// coordinates 0 (2 floats), texture coordinates 1 (2 floats).
struct eGuiPrimitive
{
    enum Enum : int32_t
    {
        Points = 0,
        Lines = 1,
        LineStrip = 2,
        Triangles = 3,
        TriangleStrip = 4,
        Quads = 5, // four vertices each, drawn as two triangles
    };
};
struct eGuiVertexFormat
{
    enum Enum : int32_t
    {
        Position3D = 1,
        Position2D = 2,
        Color = 4,
        TexCoord0 = 8,
        TexCoord1 = 16,
    };
};

// The model-view (0) and projection (1) matrix stacks of a renderer; other stack numbers are
// ignored. Each stack always holds at least its bottom entry.
class cGuiMatrixStacks
{
public:
    static constexpr int kModelView = 0;
    static constexpr int kProjection = 1;

    cGuiMatrixStacks() { reset(); }

    // One identity on each stack.
    void reset();
    void load(int stack, const sGuiTransform& transform);
    // top = top * transform.
    void multiply(int stack, const sGuiTransform& transform);
    void push(int stack);
    // The bottom entry is never popped.
    void pop(int stack);
    // The top of the stack; the identity for an unknown stack.
    const sGuiTransform& top(int stack) const;
    size_t depth(int stack) const;

private:
    std::vector<sGuiTransform>* get(int stack);

    std::vector<sGuiTransform> mStacks[2];
};

// All 2D drawing of the GUI goes through this interface: widgets push and multiply matrices,
// choose a material, bind images, set colours and submit small vertex arrays; the renderer also
// makes the GPU-backed resources (images and materials) for the GUI manager, which owns the
// renderer. The frame is begun and ended by the GUI manager's render. Main thread only.
class cGuiRenderer
{
public:
    virtual ~cGuiRenderer() = default;

    // New, unloaded, reference count 0; null when the renderer cannot make the kind.
    virtual cImage* createImage(const char* name) = 0;
    virtual cGuiMaterial* createShader(const char* name) = 0;

    // viewport: pixels; size: GUI units mapped onto it with the origin at the bottom-left.
    virtual void beginFrame(int x, int y, int width, int height, float guiWidth, float guiHeight) = 0;
    // Sets the frame's state again after foreign code (the 3D renderer) drew into it.
    virtual void restoreState() = 0;
    virtual void endFrame() = 0;
    virtual void clear(float r, float g, float b, float a) = 0;

    virtual void loadMatrix(int stack, const sGuiTransform& transform) = 0;
    virtual void multMatrix(int stack, const sGuiTransform& transform) = 0;
    virtual void pushMatrix(int stack) = 0;
    virtual void popMatrix(int stack) = 0;

    // Null switches scissoring off.
    virtual void setScissor(const sGuiScissor* rectangle) = 0;
    virtual void setMaterial(cGuiMaterial* material, bool force) = 0;
    virtual void resetMaterial() = 0;
    // A null image binds no texture.
    virtual void bindTexture(int unit, cImage* image) = 0;
    virtual void setColor(float r, float g, float b, float a) = 0;
    // The hierarchical opacity of a subtree; the OpenGL ES 2 renderer ignores it (widgets draw with
    // their own opacity only).
    virtual void pushOpacity(float opacity) = 0;
    virtual void popOpacity() = 0;
    virtual void setColor2(float r, float g, float b, float a) = 0;
    virtual void draw(int primitive, const void* vertices, int count, int format) = 0;
    virtual void drawIndexed(int primitive, const void* vertices, int count, int format, const uint16_t* indices,
                             int indexCount) = 0;
    // GL draw calls since the frame began.
    virtual int getDrawCallCount() const = 0;
    // Uploads the transform (projection * model-view) and the colours to the current material's
    // program, for foreign code (the particle device) that draws with it.
    virtual void flushUniforms() = 0;
    // Bit 0 skips every 2D draw call; bit 1 makes 3D viewports clear instead of rendering.
    virtual void setDebugFlags(int flags) = 0;
    virtual int getDebugFlags() const = 0;
};

} // namespace Tesk
