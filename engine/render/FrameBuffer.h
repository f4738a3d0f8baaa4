#pragma once
// Framebuffer objects and render buffers. A null FrameBuffer pointer stands for the window.

#include "engine/render/PixelFormat.h"

#include <cstdint>

class FrameBuffer
{
public:
    uint32_t name = 0;
    uint16_t width = 0;  // size of the last attachment made
    uint16_t height = 0;
};

// One record of the render-buffer table; a handle is its index, -1 none.
struct RenderBuffer
{
    uint32_t name;
    uint16_t width;
    uint16_t height;
    int32_t format;
    int32_t samples;
    int16_t nextFree;  // -1: none
};

// Attachment slots shared with render targets; any other number means colour attachment 0.
enum AttachmentSlot
{
    ATTACH_COLOR0 = 0,
    ATTACH_COLOR1 = 1,
    ATTACH_DEPTH = 2,
    ATTACH_STENCIL = 3
};
uint32_t AttachmentSlotToGl(int slot);

enum BlitFlags
{
    BLIT_COLOR = 1,
    BLIT_DEPTH = 2
};
