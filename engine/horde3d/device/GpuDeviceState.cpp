/*
 * Keeps a shadow copy of the OpenGL ES state and sends it to GL when a draw or clear needs it, and
 * manages framebuffers for rendering into textures. The setters store values and mark them in
 * _pendingMask or _texUnitMask; commitStates applies the marked groups, skipping raster, blend and
 * depth words that equal what GL already has. beginRendering must come before a frame's other
 * calls, because it learns the platform's framebuffer and puts the cache and GL back in step. Any
 * GL call that bypasses this cache makes the skip tests unreliable until resetStates runs again.
 */
#include "engine/horde3d/device/GpuDevice.h"

#include "engine/horde3d/base/MessageLog.h"
#include "engine/horde3d/Modules.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <algorithm>

namespace Horde3D
{

namespace
{

// Raster state bits.
const uint32_t RasterFillWireframe = 0x1;
// Bits 1 and 2 hold the cull mode. The mask is stored already shifted, unlike BlendFactorMask and
// DepthFuncMask, which apply after shifting down.
const uint32_t RasterCullMask = 0x6;
const uint32_t RasterCullShift = 1;
const uint32_t RasterScissor = 0x8;
const uint32_t RasterColorWrite = 0x20;

// Blend state bits.
const uint32_t BlendAlphaToCoverage = 0x1;
const uint32_t BlendEnabled = 0x2;
// Four 4-bit factors sit side by side: bits 2-5, 6-9, 10-13 and 14-17. Widening one field means
// moving the ones above it.
const uint32_t BlendSrcColorShift = 2;
const uint32_t BlendDestColorShift = 6;
const uint32_t BlendSrcAlphaShift = 10;
const uint32_t BlendDestAlphaShift = 14;
const uint32_t BlendFactorMask = 0xF;

// Depth state bits.
const uint32_t DepthWrite = 0x1;
const uint32_t DepthTest = 0x2;
const uint32_t DepthFuncShift = 2;
const uint32_t DepthFuncMask = 0xF;

// The packed factor is used as an index here, so the table order has to follow the BlendFunc
// values given to setBlendMode. The 4-bit field can hold up to 15, and 6 to 15 fall back to
// GL_ZERO.
GLenum blendFactor(uint32_t value)
{
    static const GLenum factors[] = {GL_ZERO, GL_ONE, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_COLOR, GL_DST_ALPHA};
    return value < 6 ? factors[value] : GL_ZERO;
}

// Maps the packed compare function to GL by index, so the table order is tied to the DepthFunc
// values. Numbers from 5 to 15 become GL_ALWAYS.
GLenum depthFunc(uint32_t value)
{
    static const GLenum funcs[] = {GL_LEQUAL, GL_LESS, GL_EQUAL, GL_GREATER, GL_GEQUAL};
    return value < 5 ? funcs[value] : GL_ALWAYS;
}

void setFlag(uint32_t& state, uint32_t bit, bool on)
{
    state = on ? (state | bit) : (state & ~bit);
}

// The mask is given unshifted. Bits of value outside it are cut off, so an oversized value cannot
// spill into a neighbouring field. For example, depth state 0x3 with mask 0xF, shift 2 and value 3
// becomes 0x3 | 0xC = 0xF.
void setField(uint32_t& state, uint32_t mask, uint32_t shift, uint32_t value)
{
    state = (state & ~(mask << shift)) | ((value & mask) << shift);
}

void enableCap(GLenum cap, bool on)
{
    if (on)
        glEnable(cap);
    else
        glDisable(cap);
}

// Drops errors left by earlier calls, so a check afterwards sees only its own.
void clearGlErrors()
{
    // GL can hold several error flags and returns one per call, hence the loop. The limit of 16
    // keeps it finite if glGetError goes on reporting errors.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i)
    {}
}

} // namespace

// Forces GL and the cache into a known state by making the cached values differ from the new ones
// and then committing everything. Texture slots and the vertex layout are dropped, so callers must
// set them again; the viewport and scissor rectangles keep their stored values and are sent again.
void GpuDevice::resetStates()
{
    _newVertLayout = 0;
    // Differing on purpose: the commit below binds the index buffer for sure.
    _curIndexBuf = 1;
    _newIndexBuf = 0;

    // No setter combination produces all ones, so each of the three comparisons in
    // applyRenderStates fails and the full state is sent.
    _curRasterState = _curBlendState = _curDepthState = 0xFFFFFFFF;
    // Zero leaves blending, the scissor test, the depth test and depth writes off. Colour writes
    // need their bit set explicitly, or nothing drawn after a reset would reach the colour buffer.
    _newRasterState = _newBlendState = _newDepthState = 0;
    _newRasterState |= RasterColorWrite;

    for (uint32_t i = 0; i < _caps.numTexUnits; ++i)
        _texSlots[i] = GpuTexSlot();
    _texUnitMask = 0xFFFFFFFF;
    // Claims that every attribute array is enabled. With layout 0 the commit wants none, so
    // applyVertexLayout disables all 16.
    _activeVertexAttribsMask = 0xFFFFFFFF;
    // Also raises the textures bit, which setTexture relies on because it marks just the unit and
    // not this mask.
    _pendingMask = 0xFFFFFFFF;

    commitStates();

    // The commit can leave another texture unit active, so the plain GL defaults are restored
    // last, together with the platform's framebuffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindFramebuffer(GL_FRAMEBUFFER, _defaultFBO);
}

void GpuDevice::adoptDefaultFramebuffer()
{
    // The platform view may have bound its own framebuffer since the last look. A framebuffer of
    // one of our render buffers is no default: taking it would send later frames into a render
    // target, or into a deleted framebuffer once that buffer is destroyed.
    uint32_t bound = boundFramebuffer();
    for (const GpuRenderBuffer& rb : _rendBufs.all())
    {
        // Zero is excluded because it also means "no framebuffer" in fbo and fboMS: a
        // single-sampled buffer with fboMS 0 would otherwise match it and block its adoption.
        if (bound != 0 && (rb.fbo == bound || rb.fboMS == bound))
            return;
    }
    _defaultFBO = bound;
}

void GpuDevice::beginRendering()
{
    // Must run before resetStates, which ends by binding _defaultFBO; the other way round, the
    // platform's framebuffer would be replaced before it could be read.
    adoptDefaultFramebuffer();
    resetStates();
}

void GpuDevice::setViewport(int x, int y, int width, int height)
{
    // Negative origins survive the unsigned storage because commitStates converts them back: -10
    // is held as 4294967286 and reaches glViewport as -10.
    _vpX = uint32_t(x);
    _vpY = uint32_t(y);
    _vpWidth = uint32_t(width);
    _vpHeight = uint32_t(height);
    _pendingMask |= PendingMask::Viewport;
}

void GpuDevice::setScissorRect(int x, int y, int width, int height)
{
    _scX = uint32_t(x);
    _scY = uint32_t(y);
    _scWidth = uint32_t(width);
    _scHeight = uint32_t(height);
    _pendingMask |= PendingMask::Scissor;
}

void GpuDevice::setIndexBuffer(uint32_t bufObj, IndexFormat::List idxFmt)
{
    _indexFormat = idxFmt;
    _newIndexBuf = bufObj;
    _pendingMask |= PendingMask::IndexBuffer;
}

void GpuDevice::setVertexBuffer(uint32_t slot, uint32_t vbObj, uint32_t offset, uint32_t stride)
{
    if (slot >= MaxVertexBufferSlots)
        return;
    _vertBufSlots[slot] = {vbObj, offset, stride};
    // Attribute pointers are built from the slots, so a changed buffer has to trigger the whole
    // layout setup again even when the layout itself stays the same.
    _pendingMask |= PendingMask::VertexLayout;
}

void GpuDevice::setVertexLayout(uint32_t vlObj)
{
    _newVertLayout = vlObj;
    _pendingMask |= PendingMask::VertexLayout;
}

void GpuDevice::setTexture(uint32_t unit, uint32_t texObj, uint32_t samplerState)
{
    if (unit >= MaxTextureUnits)
        return;
    _texSlots[unit] = {texObj, samplerState};
    // Slots at or above _caps.numTexUnits are stored too, but commitStates does not bind them and
    // discards their bits.
    _texUnitMask |= 1u << unit;
}

void GpuDevice::setCullMode(CullMode::List cullMode)
{
    // setField expects an unshifted mask, so 0x6 is first brought down to 0x3.
    setField(_newRasterState, RasterCullMask >> RasterCullShift, RasterCullShift, uint32_t(cullMode));
    _pendingMask |= PendingMask::RenderStates;
}

void GpuDevice::setScissorTest(bool enabled)
{
    setFlag(_newRasterState, RasterScissor, enabled);
    _pendingMask |= PendingMask::RenderStates;
}

void GpuDevice::setColorWriteMask(bool enabled)
{
    setFlag(_newRasterState, RasterColorWrite, enabled);
    _pendingMask |= PendingMask::RenderStates;
}

void GpuDevice::setFillMode(FillMode::List fillMode)
{
    setFlag(_newRasterState, RasterFillWireframe, fillMode == FillMode::Wireframe);
    _pendingMask |= PendingMask::RenderStates;
}

void GpuDevice::setBlendMode(bool enabled, BlendFunc::List srcColor, BlendFunc::List destColor,
                             BlendFunc::List srcAlpha, BlendFunc::List destAlpha)
{
    // Factors are stored even when blending is off. As an example, enabled with factors 2, 3, 2, 3
    // packs to 0x2 | 0x8 | 0xC0 | 0x800 | 0xC000 = 0xC8CA, which applyRenderStates reads back as
    // GL_SRC_ALPHA and GL_ONE_MINUS_SRC_ALPHA for both colour and alpha.
    setFlag(_newBlendState, BlendEnabled, enabled);
    setField(_newBlendState, BlendFactorMask, BlendSrcColorShift, uint32_t(srcColor));
    setField(_newBlendState, BlendFactorMask, BlendDestColorShift, uint32_t(destColor));
    setField(_newBlendState, BlendFactorMask, BlendSrcAlphaShift, uint32_t(srcAlpha));
    setField(_newBlendState, BlendFactorMask, BlendDestAlphaShift, uint32_t(destAlpha));
    _pendingMask |= PendingMask::RenderStates;
}

void GpuDevice::setAlphaToCoverage(bool enabled)
{
    setFlag(_newBlendState, BlendAlphaToCoverage, enabled);
    _pendingMask |= PendingMask::RenderStates;
}

void GpuDevice::setDepthMask(bool enabled)
{
    setFlag(_newDepthState, DepthWrite, enabled);
    _pendingMask |= PendingMask::RenderStates;
}

void GpuDevice::setDepthTest(bool enabled)
{
    setFlag(_newDepthState, DepthTest, enabled);
    _pendingMask |= PendingMask::RenderStates;
}

void GpuDevice::setDepthFunc(DepthFunc::List func)
{
    setField(_newDepthState, DepthFuncMask, DepthFuncShift, uint32_t(func));
    _pendingMask |= PendingMask::RenderStates;
}

// Compares the three packed words one by one, so a single changed bit resends its whole group but
// leaves the other two alone. The current word is updated after the GL calls, which keeps it equal
// to what GL has.
void GpuDevice::applyRenderStates()
{
    if (_newRasterState != _curRasterState)
    {
        uint32_t cull = (_newRasterState & RasterCullMask) >> RasterCullShift;
        if (cull == CullMode::Back || cull == CullMode::Front)
        {
            glEnable(GL_CULL_FACE);
            glCullFace(cull == CullMode::Back ? GL_BACK : GL_FRONT);
        }
        else
        {
            glDisable(GL_CULL_FACE);
        }
        enableCap(GL_SCISSOR_TEST, (_newRasterState & RasterScissor) != 0);
        GLboolean write = (_newRasterState & RasterColorWrite) ? GL_TRUE : GL_FALSE;
        glColorMask(write, write, write, write);
        // OpenGL ES has no polygon mode: the fill bit is kept but not applied.
        _curRasterState = _newRasterState;
    }

    if (_newBlendState != _curBlendState)
    {
        enableCap(GL_SAMPLE_ALPHA_TO_COVERAGE, (_newBlendState & BlendAlphaToCoverage) != 0);
        if (_newBlendState & BlendEnabled)
        {
            glEnable(GL_BLEND);
            uint32_t srcColor = (_newBlendState >> BlendSrcColorShift) & BlendFactorMask;
            uint32_t destColor = (_newBlendState >> BlendDestColorShift) & BlendFactorMask;
            uint32_t srcAlpha = (_newBlendState >> BlendSrcAlphaShift) & BlendFactorMask;
            uint32_t destAlpha = (_newBlendState >> BlendDestAlphaShift) & BlendFactorMask;
            if (srcColor == srcAlpha && destColor == destAlpha)
                glBlendFunc(blendFactor(srcColor), blendFactor(destColor));
            else
                glBlendFuncSeparate(blendFactor(srcColor), blendFactor(destColor), blendFactor(srcAlpha),
                                    blendFactor(destAlpha));
        }
        else
        {
            glDisable(GL_BLEND);
        }
        _curBlendState = _newBlendState;
    }

    if (_newDepthState != _curDepthState)
    {
        glDepthMask((_newDepthState & DepthWrite) ? GL_TRUE : GL_FALSE);
        // The compare function is sent only while the test is on. Turning the test on later
        // changes the word, so a function chosen meanwhile is still picked up then.
        if (_newDepthState & DepthTest)
        {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(depthFunc((_newDepthState >> DepthFuncShift) & DepthFuncMask));
        }
        else
        {
            glDisable(GL_DEPTH_TEST);
        }
        _curDepthState = _newDepthState;
    }
}

// Points GL's vertex attributes at the bound buffers, using the locations the current shader has
// for the chosen layout. Returns false when the shader, layout or a needed buffer is missing; some
// pointers may be set by then, but the enabled arrays and their mask are untouched. Layout 0 is
// valid and just disables the arrays.
bool GpuDevice::applyVertexLayout()
{
    uint32_t newAttribsMask = 0;

    if (_newVertLayout != 0)
    {
        // Layout ids start at 1, so an id equal to _numVertexLayouts is still valid and the arrays
        // are indexed with id - 1.
        if (_curShaderId == 0 || _newVertLayout > _numVertexLayouts)
            return false;
        const GpuInputLayout& input = _shaders.getRef(_curShaderId).inputLayouts[_newVertLayout - 1];
        if (!input.valid)
            return false;

        const VertexLayout& layout = _vertexLayouts[_newVertLayout - 1];
        for (uint32_t i = 0; i < layout.numAttribs; ++i)
        {
            int8_t location = input.attribIndices[i];
            // A negative location means the shader has no input for this attribute, so its slot
            // may be empty without failing the draw.
            if (location < 0)
                continue;
            const VertexLayoutAttrib& attrib = layout.attribs[i];
            if (attrib.vbSlot >= MaxVertexBufferSlots)
                return false;
            const GpuVertBufSlot& slot = _vertBufSlots[attrib.vbSlot];
            // An empty slot would leave GL reading whatever the attribute pointed to before.
            if (slot.vbObj == 0)
                return false;
            const GpuBuffer& buf = _buffers.getRef(slot.vbObj);
            if (buf.glObj == 0 && buf.clientMem == nullptr)
                return false;

            static const GLenum types[] = {GL_FLOAT, GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE};
            // A format beyond the last known one is treated as UnsignedByteNormalized, which keeps
            // the index into types bounded.
            uint32_t format = std::min(attrib.format, uint32_t(VertexAttribFormat::UnsignedByteNormalized));
            GLboolean normalized = format == VertexAttribFormat::UnsignedByteNormalized ? GL_TRUE : GL_FALSE;
            size_t offset = size_t(slot.offset) + attrib.offset;
            const void* pointer;
            if (buf.glObj != 0)
            {
                // With a buffer object bound, GL takes the pointer as a byte offset into it: slot
                // offset 64 plus attribute offset 12 gives 76.
                glBindBuffer(GL_ARRAY_BUFFER, buf.glObj);
                pointer = reinterpret_cast<const void*>(offset);
            }
            else
            {
                // Buffer 0 must be bound here, or GL would read the memory address as an offset
                // into whichever buffer was bound before.
                glBindBuffer(GL_ARRAY_BUFFER, 0);
                pointer = buf.clientMem + offset;
            }
            glVertexAttribPointer(GLuint(location), GLint(attrib.size), types[format], normalized, GLsizei(slot.stride),
                                  pointer);
            newAttribsMask |= 1u << uint32_t(location);
        }
    }

    // Toggles just the arrays whose state differs. If locations 0 and 1 were on (0x3) and the new
    // layout uses 0 and 2 (0x5), array 1 is disabled, array 2 enabled and array 0 left alone.
    for (uint32_t i = 0; i < 16; ++i)
    {
        uint32_t bit = 1u << i;
        if ((newAttribsMask & bit) == (_activeVertexAttribsMask & bit))
            continue;
        if (newAttribsMask & bit)
            glEnableVertexAttribArray(i);
        else
            glDisableVertexAttribArray(i);
    }
    _activeVertexAttribsMask = newAttribsMask;
    return true;
}

// Applies the pending groups that the filter lets through and leaves the rest marked for a later
// call. A false result comes from the vertex layout alone, after the other groups have been
// applied, and means nothing may be drawn.
bool GpuDevice::commitStates(uint32_t filter)
{
    uint32_t mask = _pendingMask & filter;
    if (mask == 0)
        return true;

    if (mask & PendingMask::Viewport)
    {
        glViewport(GLint(_vpX), GLint(_vpY), GLsizei(_vpWidth), GLsizei(_vpHeight));
        _pendingMask &= ~uint32_t(PendingMask::Viewport);
    }

    if (mask & PendingMask::RenderStates)
    {
        applyRenderStates();
        _pendingMask &= ~uint32_t(PendingMask::RenderStates);
    }

    if (mask & PendingMask::Scissor)
    {
        glScissor(GLint(_scX), GLint(_scY), GLsizei(_scWidth), GLsizei(_scHeight));
        _pendingMask &= ~uint32_t(PendingMask::Scissor);
    }

    if ((mask & PendingMask::IndexBuffer) && _newIndexBuf != _curIndexBuf)
    {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _newIndexBuf != 0 ? _buffers.getRef(_newIndexBuf).glObj : 0);
        _curIndexBuf = _newIndexBuf;
        _pendingMask &= ~uint32_t(PendingMask::IndexBuffer);
    }

    // The textures bit stays pending for good after a reset; the unit mask says what to bind.
    if ((mask & PendingMask::Textures) && _texUnitMask != 0)
    {
        // The shift ends the loop once no marked unit is left at or above this one, so a change to
        // unit 0 does not walk through all units.
        for (uint32_t unit = 0; unit < _caps.numTexUnits && (_texUnitMask >> unit) != 0; ++unit)
        {
            if ((_texUnitMask & (1u << unit)) == 0)
                continue;
            glActiveTexture(GL_TEXTURE0 + unit);
            GpuTexSlot& slot = _texSlots[unit];
            if (slot.texObj != 0)
            {
                GpuTexture& tex = _textures.getRef(slot.texObj);
                glBindTexture(tex.type, tex.glObj);
                // In OpenGL ES 2 the filter and wrap settings belong to the texture object, not
                // the unit. They are therefore compared with the texture's last state, and one
                // texture used with two sampler states switches between them.
                if (tex.samplerState != slot.samplerState)
                {
                    tex.samplerState = slot.samplerState;
                    applySamplerState(tex);
                }
            }
            else
            {
                // The slot does not record which target was bound before, so each target is
                // cleared.
                glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
                if (_caps.tex3D)
                    glBindTexture(GL_TEXTURE_3D_OES, 0);
                glBindTexture(GL_TEXTURE_2D, 0);
            }
            _texUnitMask &= ~(1u << unit);
        }
        // Drops the bits of units the hardware lacks. After a reset with 8 units, 0xFFFFFF00 would
        // remain and every later commit would enter this block for nothing.
        _texUnitMask = 0;
    }

    if (mask & PendingMask::VertexLayout)
    {
        // On failure the layout bit stays pending, so the next draw tries again once the missing
        // shader or buffer is set.
        if (!applyVertexLayout())
            return false;
        _pendingMask &= ~uint32_t(PendingMask::VertexLayout);
    }

    return true;
}

// Builds a framebuffer with colour textures and optional depth, and returns its handle, or 0 if
// the format, the buffer count or the finished framebuffer is not supported. The first two checks
// come before any GL object exists, so they have nothing to free. On success _defaultFBO is left
// bound.
uint32_t GpuDevice::createRenderBuffer(uint32_t width, uint32_t height, int format, bool depth, uint32_t numColBufs,
                                       uint32_t samples)
{
    if ((format == TextureFormat::RGBA16F || format == TextureFormat::RGBA32F) && !_caps.texFloat)
        return 0;
    if (numColBufs > _caps.maxColBuffers)
        return 0;

    // No multisample extension survives the probe, so every render buffer is single-sampled.
    const uint32_t maxSamples = 0;
    if (samples > maxSamples)
    {
        samples = maxSamples;
        Modules::messageLog().writeWarning("GPU does not support desired multisampling quality for render target");
    }

    GpuRenderBuffer rb;
    rb.width = width;
    rb.height = height;
    rb.samples = samples;

    glGenFramebuffers(1, &rb.fbo);
    for (uint32_t j = 0; j < numColBufs; ++j)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, rb.fbo);
        uint32_t texObj = createTexture(TextureTypes::Tex2D, int(width), int(height), 1, format, false, false, false);
        uploadTextureData(texObj, 0, 0, nullptr);
        rb.colTexs[j] = texObj;
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + j, GL_TEXTURE_2D, _textures.getRef(texObj).glObj,
                               0);
    }

    if (depth)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, rb.fbo);
        // A depth texture can be sampled and is what getRenderBufferTex returns. The renderbuffer
        // fallback still gives depth testing, but getRenderBufferData refuses to read its depth.
        if (_ext.oesDepthTexture || _ext.angleDepthTexture)
        {
            uint32_t texObj = createTexture(TextureTypes::Tex2D, int(width), int(height), 1, TextureFormat::DEPTH,
                                            false, false, false);
            uploadTextureData(texObj, 0, 0, nullptr);
            rb.depthTex = texObj;
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, _textures.getRef(texObj).glObj,
                                   0);
        }
        else
        {
            glGenRenderbuffers(1, &rb.depthBuf);
            glBindRenderbuffer(GL_RENDERBUFFER, rb.depthBuf);
            glRenderbufferStorage(GL_RENDERBUFFER, _caps.depthFormat, GLsizei(width), GLsizei(height));
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb.depthBuf);
        }
    }

    // Registered before the completeness check so that a failure can go through
    // destroyRenderBuffer, which works by handle and frees the textures and framebuffer together.
    uint32_t rbObj = _rendBufs.add(rb);

    glBindFramebuffer(GL_FRAMEBUFFER, rb.fbo);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE)
    {
        destroyRenderBuffer(rbObj);
        return 0;
    }

    glBindFramebuffer(GL_FRAMEBUFFER, _defaultFBO);
    return rbObj;
}

void GpuDevice::destroyRenderBuffer(uint32_t rbObj)
{
    if (rbObj == 0)
        return;
    GpuRenderBuffer& rb = _rendBufs.getRef(rbObj);

    // Deleting a bound framebuffer makes GL fall back to framebuffer 0, which is not the screen on
    // platforms whose view uses its own. Switching to _defaultFBO first avoids that.
    glBindFramebuffer(GL_FRAMEBUFFER, _defaultFBO);

    destroyTexture(rb.depthTex);
    if (rb.depthBuf != 0)
        glDeleteRenderbuffers(1, &rb.depthBuf);
    if (rb.depthBufMS != 0)
        glDeleteRenderbuffers(1, &rb.depthBufMS);
    for (uint32_t i = 0; i < MaxColorBuffers; ++i)
    {
        destroyTexture(rb.colTexs[i]);
        if (rb.colBufsMS[i] != 0)
            glDeleteRenderbuffers(1, &rb.colBufsMS[i]);
    }
    if (rb.fbo != 0)
        glDeleteFramebuffers(1, &rb.fbo);
    if (rb.fboMS != 0)
        glDeleteFramebuffers(1, &rb.fboMS);

    // Removed last, since rb refers to the pool entry and is read up to here. Clearing _curRendBuf
    // then keeps clear from looking up a handle that is gone.
    _rendBufs.remove(rbObj);
    if (_curRendBuf == rbObj)
        _curRendBuf = 0;
}

uint32_t GpuDevice::getRenderBufferTex(uint32_t rbObj, uint32_t bufIndex)
{
    GpuRenderBuffer& rb = _rendBufs.getRef(rbObj);
    if (bufIndex < _caps.maxColBuffers && bufIndex < MaxColorBuffers)
        return rb.colTexs[bufIndex];
    if (bufIndex == DepthBufferIndex)
        return rb.depthTex;
    return 0;
}

void GpuDevice::resolveRenderBuffer(uint32_t rbObj)
{
    // Only a multisample framebuffer needs copying into the textures, and this device makes none.
    (void)rbObj;
}

// Makes a render buffer the target, or the default framebuffer for 0. Selecting a render buffer
// empties the texture slots for good, so textures for the coming draws must be set after this
// call.
void GpuDevice::setRenderBuffer(uint32_t rbObj)
{
    if (_curRendBuf != 0)
        resolveRenderBuffer(_curRendBuf);

    _curRendBuf = rbObj;

    if (rbObj != 0)
    {
        // A texture of the new target must not stay bound while it is rendered into.
        for (uint32_t i = 0; i < _caps.numTexUnits; ++i)
            setTexture(i, 0, 0);
        // Filtered to textures so that the unbinding happens now, while other pending state waits
        // for the next draw or clear.
        commitStates(PendingMask::Textures);

        GpuRenderBuffer& rb = _rendBufs.getRef(rbObj);
        glBindFramebuffer(GL_FRAMEBUFFER, rb.fboMS != 0 ? rb.fboMS : rb.fbo);
        _fbWidth = rb.width;
        _fbHeight = rb.height;
    }
    else
    {
        // Asks GL rather than trusting _curRendBuf, because other code may have bound a
        // framebuffer in between.
        if (boundFramebuffer() != _defaultFBO)
            glBindFramebuffer(GL_FRAMEBUFFER, _defaultFBO);
        // The default framebuffer has no stored size, so the far edge of the viewport stands in: x
        // 10 and width 640 give 650.
        _fbWidth = _vpX + _vpWidth;
        _fbHeight = _vpY + _vpHeight;
    }
}

// Either pointer may be null. For handle 0 this reports the viewport's own size, without the
// offset that setRenderBuffer adds to _fbWidth and _fbHeight.
void GpuDevice::getRenderBufferSize(uint32_t rbObj, int* width, int* height)
{
    if (rbObj != 0)
    {
        GpuRenderBuffer& rb = _rendBufs.getRef(rbObj);
        if (width)
            *width = int(rb.width);
        if (height)
            *height = int(rb.height);
    }
    else
    {
        if (width)
            *width = int(_vpWidth);
        if (height)
            *height = int(_vpHeight);
    }
}

// Reads one colour or depth buffer back to memory; handle 0 reads the viewport area of the default
// framebuffer. It resets the cached state, so callers must set their states, textures and layout
// again. Passing a null dataBuffer still fills in the size and component count, although the
// result is false.
bool GpuDevice::getRenderBufferData(uint32_t rbObj, int bufIndex, int* width, int* height, int* compCount,
                                    void* dataBuffer, int bufferSize)
{
    adoptDefaultFramebuffer();
    resetStates();
    glPixelStorei(GL_PACK_ALIGNMENT, 4);

    bool isDepth = bufIndex == int(DepthBufferIndex);
    int x, y, w, h;
    if (rbObj != 0)
    {
        resolveRenderBuffer(rbObj);
        GpuRenderBuffer& rb = _rendBufs.getRef(rbObj);
        if (isDepth && rb.depthTex == 0)
            return false;
        if (!isDepth && (bufIndex < 0 || bufIndex >= int(MaxColorBuffers) || rb.colTexs[bufIndex] == 0))
            return false;
        x = 0;
        y = 0;
        w = int(rb.width);
        h = int(rb.height);
        glBindFramebuffer(GL_FRAMEBUFFER, rb.fboMS != 0 ? rb.fboMS : rb.fbo);
    }
    else
    {
        if (bufIndex != 0 && !isDepth)
            return false;
        x = int(_vpX);
        y = int(_vpY);
        w = int(_vpWidth);
        h = int(_vpHeight);
        glBindFramebuffer(GL_FRAMEBUFFER, _defaultFBO);
    }

    if (width)
        *width = w;
    if (height)
        *height = h;
    if (compCount)
        *compCount = isDepth ? 1 : 4;

    bool ok = false;
    // Both cases need 4 bytes a pixel: four colour bytes or one depth float, so 1920 x 1080 takes
    // 8294400 bytes. The 64-bit product matters because 32768 x 32768 x 4 is 2^32 and would
    // overflow an int.
    if (dataBuffer != nullptr && int64_t(bufferSize) >= int64_t(w) * h * 4)
    {
        // Waits until earlier drawing is finished before the pixels are copied.
        glFinish();
        // OpenGL ES may refuse a read (depth is not readable on every driver, and an incomplete
        // framebuffer reads nothing): only a read GL accepted counts as success.
        clearGlErrors();
        if (isDepth)
            glReadPixels(x, y, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, dataBuffer);
        else
            glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, dataBuffer);
        GLenum error = glGetError();
        ok = error == GL_NO_ERROR;
        if (!ok)
            Modules::messageLog().writeWarning("Failed to read back render buffer data (GL error 0x%04x)", error);
    }

    glBindFramebuffer(GL_FRAMEBUFFER, _defaultFBO);
    return ok;
}

void GpuDevice::clear(uint32_t flags, const float* rgba, float depth)
{
    if (_curRendBuf != 0)
    {
        GpuRenderBuffer& rb = _rendBufs.getRef(_curRendBuf);
        // A target without depth loses the flag, so a depth-only clear on it ends without touching
        // GL.
        if (rb.depthTex == 0 && rb.depthBuf == 0)
            flags &= ~uint32_t(ClearFlags::Depth);
    }

    GLbitfield bits = 0;
    if (flags & ClearFlags::Depth)
    {
        bits |= GL_DEPTH_BUFFER_BIT;
        glClearDepthf(depth);
    }
    // OpenGL ES 2 has one colour bit for glClear, so any of the four flags requests the same
    // colour clear.
    if (flags & (ClearFlags::Color0 | ClearFlags::Color1 | ClearFlags::Color2 | ClearFlags::Color3))
    {
        bits |= GL_COLOR_BUFFER_BIT;
        if (rgba != nullptr)
            glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
        else
            glClearColor(0, 0, 0, 0);
    }

    if (bits == 0)
        return;
    // glClear obeys the scissor box, colour mask and depth mask, so pending changes to them must
    // reach GL first. With depth writes off, as after resetStates, a depth clear has no effect.
    // Textures and vertex layout play no part and stay pending.
    commitStates(PendingMask::Viewport | PendingMask::Scissor | PendingMask::RenderStates);
    glClear(bits);
}

void GpuDevice::discardRenderBuffer(bool color, bool depth, bool stencil)
{
    // Discarding just tells the driver that the contents are no longer needed, so without the
    // extension they can simply be kept.
    if (!_ext.discardFramebuffer)
        return;
    GLenum attachments[3];
    GLsizei count = 0;
    if (color)
        attachments[count++] = GL_COLOR_ATTACHMENT0;
    if (depth)
        attachments[count++] = GL_DEPTH_ATTACHMENT;
    if (stencil)
        attachments[count++] = GL_STENCIL_ATTACHMENT;
    if (count > 0)
        reinterpret_cast<PFNGLDISCARDFRAMEBUFFEREXTPROC>(_discardFramebuffer)(GL_FRAMEBUFFER, count, attachments);
}

void GpuDevice::draw(PrimitiveType::List primType, uint32_t firstVert, uint32_t numVerts)
{
    // A failed commit skips the draw, because the attributes may still point at an earlier mesh's
    // buffers. primType goes to GL unchanged, so PrimitiveType values must be GL's own constants.
    if (commitStates())
        glDrawArrays(primType, GLint(firstVert), GLsizei(numVerts));
}

void GpuDevice::drawIndexed(PrimitiveType::List primType, uint32_t firstIndex, uint32_t numIndices,
                            uint32_t /*firstVert*/, uint32_t /*numVerts*/)
{
    if (!commitStates())
        return;
    // GL wants a byte offset into the index buffer, not an index: starting at index 300 with U16
    // gives 600. _indexFormat is also passed as the GL type, so its values have to be GL
    // constants.
    size_t indexSize = _indexFormat == IndexFormat::U16 ? 2 : 4;
    glDrawElements(primType, GLsizei(numIndices), _indexFormat,
                   reinterpret_cast<const void*>(size_t(firstIndex) * indexSize));
}

} // namespace Horde3D
