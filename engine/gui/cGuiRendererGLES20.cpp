/*
 * Turns the GUI's matrices, materials, colours and vertex arrays into OpenGL ES 2 calls.
 * beginFrame sets the projection and a known GL state; matrices and colours are then only stored
 * until drawIndexed, which draw also goes through, brings GL in line: material, uniforms,
 * attribute arrays, then the draw call. The applied material, its program and the attribute mask
 * mirror what GL holds, so that repeated work can be skipped. Foreign code that changes this state
 * has to be followed by restoreState or resetMaterial, or the mirror no longer matches.
 */
#include "engine/gui/cGuiRendererGLES20.h"

#include "engine/core/cLogger.h"
#include "engine/gui/cImageGLES2.h"

#include <GLES2/gl2.h>

#include <algorithm>

namespace Tesk
{

namespace
{

// kAttributeSlots is the number of slots managed, not a slot. Slots 1 and 4 get no data here but
// are still switched off, since other code may have enabled them.
enum : uint32_t
{
    kPositionSlot = 0,
    kColorSlot = 2,
    kTexCoord0Slot = 3,
    kAttributeSlots = 5,
};

void storeColor(float* color, float r, float g, float b, float a)
{
    color[0] = r;
    color[1] = g;
    color[2] = b;
    color[3] = a;
}

GLenum glMode(int primitive)
{
    switch (primitive)
    {
    case eGuiPrimitive::Points:
        return GL_POINTS;
    case eGuiPrimitive::Lines:
        return GL_LINES;
    case eGuiPrimitive::LineStrip:
        return GL_LINE_STRIP;
    case eGuiPrimitive::TriangleStrip:
        return GL_TRIANGLE_STRIP;
    default:
        return GL_TRIANGLES;
    }
}

} // namespace

cGuiRendererGLES20::cGuiRendererGLES20()
    : mQuadIndices(size_t(kQuadIndexCapacity) * 6), mWhiteColors(size_t(kWhiteVertexCount) * 4, 0xff)
{
    for (int k = 0; k < kQuadIndexCapacity; ++k)
    {
        // Four vertices in strip order become the triangles 0 1 2 and 3 2 1, which share the edge
        // 1-2; the next quad gives 4 5 6 and 7 6 5. The last quad, 4095, ends at vertex 16383,
        // which still fits a 16-bit index.
        const auto first = uint16_t(4 * k);
        const uint16_t quad[6] = {first,
                                  uint16_t(first + 1),
                                  uint16_t(first + 2),
                                  uint16_t(first + 3),
                                  uint16_t(first + 2),
                                  uint16_t(first + 1)};
        std::copy(quad, quad + 6, mQuadIndices.begin() + std::ptrdiff_t(k) * 6);
    }
}

cImage* cGuiRendererGLES20::createImage(const char* name)
{
    return new cImageGLES2(name);
}

cGuiMaterial* cGuiRendererGLES20::createShader(const char* name)
{
    return new cGuiShaderGLES20(name);
}

void cGuiRendererGLES20::beginFrame(int x, int y, int width, int height, float guiWidth, float guiHeight)
{
    mViewport[0] = x;
    mViewport[1] = y;
    mViewport[2] = width;
    mViewport[3] = height;
    mGuiSize[0] = guiWidth;
    mGuiSize[1] = guiHeight;
    mStacks.reset();
    // Maps the GUI size to GL's -1..1: with a width of 1024, x = 0 gives -1, 512 gives 0 and 1024
    // gives 1. For an empty size the division is avoided and the projection stays the identity.
    if (guiWidth > 0.0f && guiHeight > 0.0f)
        mStacks.load(cGuiMatrixStacks::kProjection, {2.0f / guiWidth, 0.0f, -1.0f, 0.0f, 2.0f / guiHeight, -1.0f});
    mDrawCalls = 0;
    resetState();
}

void cGuiRendererGLES20::restoreState()
{
    resetState();
}

void cGuiRendererGLES20::resetState()
{
    glViewport(mViewport[0], mViewport[1], mViewport[2], mViewport[3]);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glLineWidth(1.0f);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE0);
    // Client-side arrays read nothing sensible while the 3D renderer's buffers are still bound.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    for (uint32_t slot = 0; slot < kAttributeSlots; ++slot)
        glDisableVertexAttribArray(slot);
    // Every slot was just switched off, so the mask is known again. Forgetting the applied
    // material makes the next draw set blending and program anew, which it must, as blending was
    // disabled above.
    mAttributeMask = 0;
    mAttributesKnown = true;
    mApplied.reset();
    mAppliedProgram = 0;
}

void cGuiRendererGLES20::clear(float r, float g, float b, float a)
{
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
}

void cGuiRendererGLES20::setScissor(const sGuiScissor* rectangle)
{
    if (!rectangle)
    {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    glEnable(GL_SCISSOR_TEST);
    // GL rejects a negative size and would keep the previous rectangle, so an inverted one becomes
    // empty and clips everything.
    glScissor(rectangle->x, rectangle->y, std::max(rectangle->width, 0), std::max(rectangle->height, 0));
}

void cGuiRendererGLES20::setMaterial(cGuiMaterial* material, bool force)
{
    if (material != mRequested.get())
    {
        mRequested = material;
        // Cast once per change of material instead of at every draw; mRequested holds the
        // reference that keeps this plain pointer valid.
        mRequestedShader = dynamic_cast<cGuiShaderGLES20*>(material);
    }
    if (!force && mApplied.get() == material)
        return;
    applyMaterial();
}

void cGuiRendererGLES20::applyMaterial()
{
    const cGuiShaderGLES20* shader = mRequestedShader;
    if (shader && shader->getAlphaBlend())
    {
        glEnable(GL_BLEND);
        glBlendFunc(shader->getSrcBlend(), shader->getDstBlend());
    }
    else
        glDisable(GL_BLEND);
    // Without a shader the program is 0, and drawIndexed stops before it draws. The program is
    // remembered beside the material because a reload changes it while the material object stays
    // the same.
    mAppliedProgram = shader ? shader->getProgram() : 0;
    glUseProgram(mAppliedProgram);
    mApplied = mRequested;
}

void cGuiRendererGLES20::resetMaterial()
{
    mApplied.reset();
    mAppliedProgram = 0;
    // Foreign code may have switched any array, so the next draw sets every slot instead of only
    // the differences.
    mAttributesKnown = false;
}

void cGuiRendererGLES20::bindTexture(int unit, cImage* image)
{
    auto* gles = dynamic_cast<cImageGLES2*>(image);
    const GLuint texture = gles ? gles->getTexture() : 0;
    if (unit == 0)
    {
        glBindTexture(GL_TEXTURE_2D, texture);
        return;
    }
    // Unit 0 stays the active one between calls: the branch above binds without selecting a unit
    // and would otherwise hit the wrong one.
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, texture);
    glActiveTexture(GL_TEXTURE0);
}

void cGuiRendererGLES20::setColor(float r, float g, float b, float a)
{
    storeColor(mColor, r, g, b, a);
}

void cGuiRendererGLES20::setColor2(float r, float g, float b, float a)
{
    storeColor(mColor2, r, g, b, a);
}

void cGuiRendererGLES20::flushUniforms()
{
    const cGuiShaderGLES20* shader = mRequestedShader;
    if (!shader || !shader->getProgram())
        return;
    // The uniforms go to the program GL uses: the requested material's.
    if (mApplied.get() != mRequested.get() || mAppliedProgram != shader->getProgram())
        applyMaterial();
    if (shader->getTransformLocation() >= 0)
    {
        // Projection on the left: a vertex goes through the model-view first, then into clip
        // space.
        sGuiTransform t = mStacks.top(cGuiMatrixStacks::kProjection);
        t.multiply(mStacks.top(cGuiMatrixStacks::kModelView));
        // Column-major; z passes through.
        const GLfloat m[16] = {t.a, t.c, 0, 0, t.b, t.d, 0, 0, 0, 0, 1, 0, t.tx, t.ty, 0, 1};
        glUniformMatrix4fv(shader->getTransformLocation(), 1, GL_FALSE, m);
    }
    if (shader->getColorLocation() >= 0)
        glUniform4fv(shader->getColorLocation(), 1, mColor);
    if (shader->getColor2Location() >= 0)
        glUniform4fv(shader->getColor2Location(), 1, mColor2);
}

void cGuiRendererGLES20::setAttributeMask(uint32_t mask)
{
    // After foreign code every slot is set, whatever it held.
    const uint32_t changed = mAttributesKnown ? mask ^ mAttributeMask : (1u << kAttributeSlots) - 1;
    for (uint32_t slot = 0; slot < kAttributeSlots; ++slot)
    {
        if (!(changed & (1u << slot)))
            continue;
        if (mask & (1u << slot))
            glEnableVertexAttribArray(slot);
        else
            glDisableVertexAttribArray(slot);
    }
    mAttributeMask = mask;
    mAttributesKnown = true;
}

void cGuiRendererGLES20::draw(int primitive, const void* vertices, int count, int format)
{
    drawIndexed(primitive, vertices, count, format, nullptr, 0);
}

void cGuiRendererGLES20::drawIndexed(int primitive, const void* vertices, int count, int format,
                                     const uint16_t* indices, int indexCount)
{
    if (primitive == eGuiPrimitive::Quads && indices)
    {
        logMessage(kLogError, "Quads are for nonindexed rendering only");
        primitive = eGuiPrimitive::Triangles;
    }
    if (format & eGuiVertexFormat::TexCoord1)
        logMessage(kLogError, "Tex1 texcoords not available");
    if (!vertices || count <= 0)
        return;
    if (mApplied.get() != mRequested.get() || (mRequestedShader && mAppliedProgram != mRequestedShader->getProgram()))
        applyMaterial();
    if (!mRequestedShader || !mRequestedShader->getProgram())
        return;
    flushUniforms();

    // Interleaved fields in the order of the format bits; a 3D position wins over a 2D one.
    const bool position3D = (format & eGuiVertexFormat::Position3D) != 0;
    const bool position2D = !position3D && (format & eGuiVertexFormat::Position2D) != 0;
    const bool color = (format & eGuiVertexFormat::Color) != 0;
    const bool texCoord0 = (format & eGuiVertexFormat::TexCoord0) != 0;
    // A 2D position with colour and texture coordinates 0 (2 + 4 + 8 = 14) gives a stride of 8 + 4
    // + 8 = 20, colour at 8 and texture coordinates at 12. Texture coordinates 1 are not used, but
    // their 8 bytes count, or every vertex after the first would be read from the wrong place.
    const GLsizei stride =
        GLsizei((position3D   ? 12
                 : position2D ? 8
                              : 0) +
                (color ? 4 : 0) + (texCoord0 ? 8 : 0) + ((format & eGuiVertexFormat::TexCoord1) ? 8 : 0));
    const size_t colorOffset = position3D ? 12 : position2D ? 8 : 0;
    const size_t texCoordOffset = colorOffset + (color ? 4 : 0);
    const bool whiteColors = !color && count < kWhiteVertexCount;
    if (!color && !whiteColors)
        logMessage(kLogError, "Vertex Count is too high for using dummycolors");
    uint32_t mask = 0;
    mask |= (position2D || position3D) ? 1u << kPositionSlot : 0;
    mask |= (color || whiteColors) ? 1u << kColorSlot : 0;
    mask |= texCoord0 ? 1u << kTexCoord0Slot : 0;
    setAttributeMask(mask);

    // Points the attributes at vertex `first` of the caller's array.
    const auto* bytes = static_cast<const uint8_t*>(vertices);
    // Runs again for each further batch of quads: the index buffer starts at 0 every time, so the
    // pointers have to move for index 0 to mean a later vertex.
    auto pointAttributes = [&](size_t first) {
        const uint8_t* vertex = bytes + first * size_t(stride);
        if (position2D || position3D)
            glVertexAttribPointer(kPositionSlot, position3D ? 3 : 2, GL_FLOAT, GL_FALSE, stride, vertex);
        if (color)
            glVertexAttribPointer(kColorSlot, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, vertex + colorOffset);
        else if (whiteColors) // fewer vertices than the array: never more than one run
            glVertexAttribPointer(kColorSlot, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, mWhiteColors.data());
        if (texCoord0)
            glVertexAttribPointer(kTexCoord0Slot, 2, GL_FLOAT, GL_FALSE, stride, vertex + texCoordOffset);
    };
    pointAttributes(0);
    // Only the draw is left out: material, uniforms and attribute pointers are set as usual.
    if (mDebugFlags & 1)
        return;
    // Vertices without colours beyond the white array read the constant attribute: white for this
    // draw, and afterwards whatever the 3D renderer's programs had there.
    const bool constantWhite = !color && !whiteColors;
    GLfloat previousConstant[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    if (constantWhite)
    {
        glGetVertexAttribfv(kColorSlot, GL_CURRENT_VERTEX_ATTRIB, previousConstant);
        glVertexAttrib4f(kColorSlot, 1.0f, 1.0f, 1.0f, 1.0f);
    }
    if (indices)
    {
        glDrawElements(glMode(primitive), indexCount, GL_UNSIGNED_SHORT, indices);
        ++mDrawCalls;
    }
    else if (primitive != eGuiPrimitive::Quads)
    {
        glDrawArrays(glMode(primitive), 0, count);
        ++mDrawCalls;
    }
    else
    {
        // The index buffer holds kQuadIndexCapacity quads: longer runs restart it further along the
        // vertices instead of reading past its end.
        const int quads = count / 4;
        // 5000 quads take two calls: 4096 from vertex 0, then 904 with the attributes moved to
        // vertex 16384. Left-over vertices that make no full quad are not drawn.
        for (int first = 0; first < quads; first += kQuadIndexCapacity)
        {
            if (first > 0)
                pointAttributes(size_t(first) * 4);
            const int run = std::min(quads - first, kQuadIndexCapacity);
            glDrawElements(GL_TRIANGLES, run * 6, GL_UNSIGNED_SHORT, mQuadIndices.data());
            ++mDrawCalls;
        }
    }
    if (constantWhite)
        glVertexAttrib4fv(kColorSlot, previousConstant);
}

} // namespace Tesk
