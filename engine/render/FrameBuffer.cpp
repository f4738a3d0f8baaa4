/*
 * Creates framebuffers and renderbuffers, attaches targets to them, and binds, discards and blits
 * them. mDrawFb and mReadFb mirror the GL's two framebuffer bindings so that repeated binds cost
 * no GL call; code that binds a framebuffer must keep them in step. A null FrameBuffer stands for
 * the window, whose GL name and size the Renderer holds itself. The attach methods work on the
 * bound draw framebuffer, so BindFrameBuffer or PushFrameBuffer comes before them. Renderbuffers
 * are handed out as indices into an array whose free entries form a linked list.
 */
#include "engine/render/FrameBuffer.h"

#include "engine/render/Renderer.h"

#include "engine/core/Log.h"
#include "engine/core/Pool.h"
#include "engine/core/StrUtils.h"

#include <glad/gl.h>

#include <new>

namespace
{

Zek::TPool<FrameBuffer> sFrameBufferPool(16, 1.5f);

const char* FramebufferStatusName(GLenum status)
{
    switch (status)
    {
    case GL_FRAMEBUFFER_UNDEFINED:
        return "GL_FRAMEBUFFER_UNDEFINED";
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
        return "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
        return "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER:
        return "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER";
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER:
        return "GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER";
    case GL_FRAMEBUFFER_UNSUPPORTED:
        return "GL_FRAMEBUFFER_UNSUPPORTED";
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE:
        return "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE";
    case GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS:
        return "GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS";
    default:
        return "UNKNOWN RENDERTARGET ERROR";
    }
}

}  // namespace

// ATTACH_COLOR0 has no case of its own: it and any unknown slot end up as the first colour
// attachment.
uint32_t AttachmentSlotToGl(int slot)
{
    switch (slot)
    {
    case ATTACH_COLOR1:
        return GL_COLOR_ATTACHMENT1;
    case ATTACH_DEPTH:
        return GL_DEPTH_ATTACHMENT;
    case ATTACH_STENCIL:
        return GL_STENCIL_ATTACHMENT;
    default:
        return GL_COLOR_ATTACHMENT0;
    }
}

FrameBuffer* Renderer::CreateFrameBuffer()
{
    // The pool supplies raw memory, so the object is constructed in place here and
    // DestroyFrameBuffer calls the destructor by hand before giving the memory back.
    FrameBuffer* fb = new (sFrameBufferPool.Alloc()) FrameBuffer();
    glGenFramebuffers(1, &fb->name);
    return fb;
}

void Renderer::DestroyFrameBuffer(FrameBuffer*& fb)
{
    if (!fb)
        return;
    // A cache that still named the deleted framebuffer would skip the next real bind of whatever reuses
    // its GL name or its pool slot. Deleting a bound framebuffer makes the GL fall back to the window.
    if (mDrawFb == fb)
        mDrawFb = nullptr;
    if (mReadFb == fb)
        mReadFb = nullptr;
    if (mSavedFb == fb)
        mSavedFb = nullptr;
    glDeleteFramebuffers(1, &fb->name);
    fb->~FrameBuffer();
    sFrameBufferPool.Free(fb);
    fb = nullptr;
}

// Binds fb for drawing and reading and returns the previous draw target. With draw on B and read
// on A, as a blit can leave them, binding A changes only the draw side and binding B only the read
// side. If both already match, no GL call is made, though the viewport is still set on request.
FrameBuffer* Renderer::BindFrameBuffer(FrameBuffer* fb, bool setViewport)
{
    const uint32_t name = fb ? fb->name : mWindowFramebuffer;
    FrameBuffer* previous = mDrawFb;
    if (fb != mDrawFb)
    {
        glBindFramebuffer(fb == mReadFb ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER, name);
    }
    else if (fb != mReadFb)
    {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, name);
    }
    mDrawFb = fb;
    mReadFb = fb;
    if (setViewport)
    {
        if (fb)
            SetViewportRect(0, 0, fb->width, fb->height);
        else
            SetViewportRect(0, 0, mWidth, mHeight);
    }
    return previous;
}

// Remembers one target only: a second push before the pop replaces the saved one, so pairs can't
// be nested.
void Renderer::PushFrameBuffer(FrameBuffer* fb, bool setViewport)
{
    mSavedFb = BindFrameBuffer(fb, setViewport);
}

// Sets the viewport to the full size of the restored target, not to the rectangle in use before
// the push. Clearing mSavedFb means that a pop without a push binds the window.
void Renderer::PopFrameBuffer()
{
    BindFrameBuffer(mSavedFb, true);
    mSavedFb = nullptr;
}

// GL_FRAMEBUFFER here means the draw binding, so the target to test must be bound and have its
// attachments first.
bool Renderer::CheckFrameBuffer()
{
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE)
        return true;
    DebugPrintf("Invalid render target: %s\n", FramebufferStatusName(status));
    return false;
}

void Renderer::GetFrameBufferInfo(const FrameBuffer* fb, uint32_t& name, int32_t& width, int32_t& height) const
{
    if (fb)
    {
        name = fb->name;
        width = fb->width;
        height = fb->height;
    }
    else
    {
        name = mWindowFramebuffer;
        width = mWidth;
        height = mHeight;
    }
}

Zek::Vector2i Renderer::GetFrameBufferSize(bool draw) const
{
    const FrameBuffer* fb = draw ? mDrawFb : mReadFb;
    if (fb)
        return Zek::Vector2i(fb->width, fb->height);
    return Zek::Vector2i(mWidth, mHeight);
}

// Returns an index, or -1 on failure. Size and format are tested before an entry is taken, so a
// refused request uses up no handle.
int Renderer::CreateRenderBuffer(int32_t width, int32_t height, int format, int32_t samples)
{
    if (width > mCaps.maxRenderbufferSize || height > mCaps.maxRenderbufferSize)
    {
        gLog.Warning("Renderbuffer to big");
        return -1;
    }
    if (format < 0 || format >= PF_COUNT || !gFormatSupport[format].renderable)
    {
        gLog.Warning("Unsupported Render Buffer format: %s", PixelFormat_GetInfo(format).name);
        return -1;
    }
    uint32_t internalFormat, glFormat, glType;
    if (!mCaps.GetGlFormat(format, false, internalFormat, glFormat, glType))
    {
        gLog.Warning("Invalid render buffer format");
        return -1;
    }
    int handle = mFreeRenderBuffer;
    // Freed entries are reused last in, first out: after destroying 2 and then 5, the next two
    // calls return 5 and 2. The array grows only when the list is empty.
    if (handle >= 0)
    {
        mFreeRenderBuffer = mRenderBuffers[handle].nextFree;
    }
    else
    {
        handle = mRenderBuffers.Count();
        mRenderBuffers.Add(RenderBuffer{});
    }
    // The reference is taken after the Add above, since growing the array may move its entries.
    RenderBuffer& rb = mRenderBuffers[handle];
    rb.width = static_cast<uint16_t>(width);
    rb.height = static_cast<uint16_t>(height);
    rb.format = format;
    rb.samples = samples;
    rb.nextFree = -1;
    glGenRenderbuffers(1, &rb.name);
    glBindRenderbuffer(GL_RENDERBUFFER, rb.name);
    if (samples < 2)
        glRenderbufferStorage(GL_RENDERBUFFER, internalFormat, width, height);
    else
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internalFormat, width, height);
    return handle;
}

// Sets the caller's handle to -1 in every case, so destroying through the same variable twice is
// harmless. The entry stays in the array, because removing it would shift the other handles.
void Renderer::DestroyRenderBuffer(int& handle)
{
    if (handle < 0 || handle >= mRenderBuffers.Count())
    {
        handle = -1;
        return;
    }
    RenderBuffer& rb = mRenderBuffers[handle];
    glDeleteRenderbuffers(1, &rb.name);
    rb.name = 0;
    rb.nextFree = static_cast<int16_t>(mFreeRenderBuffer);
    mFreeRenderBuffer = handle;
    handle = -1;
}

void Renderer::AttachRenderBufferToRenderTarget(int slot, int handle)
{
    if (!mDrawFb)
    {
        gLog.Warning("Tried to attach render buffer to default frame buffer");
        return;
    }
    if (handle < 0 || handle >= mRenderBuffers.Count())
        return;
    const RenderBuffer& rb = mRenderBuffers[handle];
    // The framebuffer takes the size of whatever was attached last. Later viewports and
    // whole-target blits use it, so attachments should match in size.
    mDrawFb->width = rb.width;
    mDrawFb->height = rb.height;
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, AttachmentSlotToGl(slot), GL_RENDERBUFFER, rb.name);
}

// Attaches one mip level of a texture to the bound draw framebuffer. Depth formats are refused for
// colour slots and colour formats for the depth slot. layer is the face of a cube map or the slice
// of an array, and is ignored for TEX_2D.
bool Renderer::AttachTextureToRenderTarget(int slot, Texture* texture, int mip, bool setViewport, int layer)
{
    if (!texture)
    {
        gLog.Warning("NULL texture passed to AttachTextureToRenderTarget()");
        return false;
    }
    if (!mDrawFb)
    {
        gLog.Warning("Tried to attach texture to default frame buffer");
        return false;
    }
    if (!gFormatSupport[texture->format].renderable)
    {
        gLog.Warning("Texture is not renderable");
        return false;
    }
    const bool depthFormat = gFormatSupport[texture->format].depth;
    if ((slot == ATTACH_COLOR0 || slot == ATTACH_COLOR1) && depthFormat)
    {
        gLog.Warning("Could not attach depth texture as color target");
        return false;
    }
    if (slot == ATTACH_DEPTH && !depthFormat)
    {
        gLog.Warning("Could not attach color texture as depth target");
        return false;
    }
    // Each side halves per mip level but never drops below 1: a 256x64 texture at mip 7 gives 2x1,
    // as 64 >> 7 is 0.
    const int32_t w = texture->width >> mip > 1 ? texture->width >> mip : 1;
    const int32_t h = texture->height >> mip > 1 ? texture->height >> mip : 1;
    mDrawFb->width = static_cast<uint16_t>(w);
    mDrawFb->height = static_cast<uint16_t>(h);
    if (setViewport)
        SetViewportRect(0, 0, w, h);
    const GLenum attachment = AttachmentSlotToGl(slot);
    switch (texture->type)
    {
    case TEX_2D:
        glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, texture->name, mip);
        return true;
    case TEX_CUBE_MAP:
        // The six face constants are consecutive in the GL, so layer must be 0 to 5, in the order
        // +X, -X, +Y, -Y, +Z, -Z.
        glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_CUBE_MAP_POSITIVE_X + layer, texture->name, mip);
        return true;
    case TEX_2D_ARRAY:
        glFramebufferTextureLayer(GL_FRAMEBUFFER, attachment, texture->name, mip, layer);
        return true;
    default:
        gLog.Warning("Only TEX_2D, TEX_CUBE_MAP & TEX_2D_ARRAY are supported as render targets");
        return false;
    }
}

// Tells the driver that the contents of these attachments are no longer needed, which can save
// memory traffic on tiled GPUs. They are undefined afterwards, so call it only once nothing will
// read them. More than four slots are refused as a whole, to fit the fixed array.
void Renderer::DiscardAttachments(int count, const int* slots)
{
    if (!r_UseDiscardFramebuffer.GetBool() || count <= 0)
        return;
    if (count > 4)
    {
        gLog.Warning("Tried to discard %d attachments. Max is 4", count);
        return;
    }
    GLenum attachments[4];
    for (int i = 0; i < count; ++i)
        attachments[i] = AttachmentSlotToGl(slots[i]);
    glInvalidateFramebuffer(GL_FRAMEBUFFER, count, attachments);
}

void Renderer::DiscardAttachment(int slot)
{
    DiscardAttachments(1, &slot);
}

// Copies a rectangle of src to one of dst, scaling when the sizes differ. A width or height below
// 1 stands for the full size of that framebuffer.
void Renderer::BlitFrameBufferRect(FrameBuffer* src, FrameBuffer* dst, int32_t x0, int32_t y0, int32_t w0, int32_t h0,
                                   int32_t x1, int32_t y1, int32_t w1, int32_t h1, int flags, bool linear)
{
    GLbitfield mask = 0;
    if (flags & BLIT_COLOR)
        mask |= GL_COLOR_BUFFER_BIT;
    if (flags & BLIT_DEPTH)
        mask |= GL_DEPTH_BUFFER_BIT;
    // The GL accepts only nearest filtering when depth is in the mask, so linear must stay false
    // with BLIT_DEPTH.
    const GLenum filter = linear ? GL_LINEAR : GL_NEAREST;
    uint32_t srcName, dstName;
    int32_t srcW, srcH, dstW, dstH;
    GetFrameBufferInfo(src, srcName, srcW, srcH);
    GetFrameBufferInfo(dst, dstName, dstW, dstH);
    if (w0 < 1)
        w0 = srcW;
    if (h0 < 1)
        h0 = srcH;
    if (w1 < 1)
        w1 = dstW;
    if (h1 < 1)
        h1 = dstH;
    // Draw and read are bound separately and the mirrors updated with them. Neither binding is
    // restored, so dst remains the draw target after the blit.
    if (dst != mDrawFb)
    {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dstName);
        mDrawFb = dst;
    }
    if (src != mReadFb)
    {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, srcName);
        mReadFb = src;
    }
    glBlitFramebuffer(x0, y0, x0 + w0, y0 + h0, x1, y1, x1 + w1, y1 + h1, mask, filter);
}

// The zero sizes select both framebuffers entirely: a 1920x1080 source fills a 960x540
// destination, scaled with nearest filtering.
void Renderer::BlitFrameBuffer(FrameBuffer* src, FrameBuffer* dst, int flags)
{
    BlitFrameBufferRect(src, dst, 0, 0, 0, 0, 0, 0, 0, 0, flags, false);
}
