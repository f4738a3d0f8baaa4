#pragma once
// Fixed-function state grouped into registered render states. The renderer's table keeps the live state
// (what the GL has now) in entry 0; registered states start at entry 1 and their ids stay valid for the
// whole run.

#include <cstdint>

enum BlendFactor
{
    BLEND_ZERO = 0,
    BLEND_ONE,
    BLEND_SRC_COLOR,
    BLEND_ONE_MINUS_SRC_COLOR,
    BLEND_DST_COLOR,
    BLEND_ONE_MINUS_DST_COLOR,
    BLEND_SRC_ALPHA,
    BLEND_ONE_MINUS_SRC_ALPHA,
    BLEND_DST_ALPHA,
    BLEND_ONE_MINUS_DST_ALPHA,
    BLEND_CONSTANT_COLOR,
    BLEND_ONE_MINUS_CONSTANT_COLOR,
    BLEND_CONSTANT_ALPHA,
    BLEND_ONE_MINUS_CONSTANT_ALPHA,
    BLEND_SRC_ALPHA_SATURATE,
};

enum BlendEquation
{
    BLEND_ADD = 0,
    BLEND_SUBTRACT,
    BLEND_REVERSE_SUBTRACT,
    BLEND_MIN,
    BLEND_MAX
};

enum PrimitiveType
{
    PRIM_LINES = 0,
    PRIM_LINE_STRIP = 1,
    PRIM_TRIANGLES = 2,
    PRIM_TRIANGLE_STRIP = 3
};

enum ColorMaskBits
{
    MASK_RED = 1,
    MASK_GREEN = 2,
    MASK_BLUE = 4,
    MASK_ALPHA = 8,
    MASK_ALL = 15
};

struct RenderState
{
    bool blend = false;
    int32_t srcFactor = BLEND_ONE;
    int32_t dstFactor = BLEND_ZERO;
    int32_t equation = BLEND_ADD;
    bool depthTest = true;
    bool depthWrite = true;
    uint8_t colorMask = MASK_ALL;
    bool doubleSided = false;  // true: face culling off
    bool alphaToCoverage = false;

    bool operator==(const RenderState& o) const
    {
        return blend == o.blend && srcFactor == o.srcFactor && dstFactor == o.dstFactor && equation == o.equation &&
               depthTest == o.depthTest && depthWrite == o.depthWrite && colorMask == o.colorMask &&
               doubleSided == o.doubleSided && alphaToCoverage == o.alphaToCoverage;
    }
};

uint32_t BlendFactorToGl(int factor);
uint32_t BlendEquationToGl(int equation);
uint32_t PrimitiveTypeToGl(int type);
uint32_t DepthFuncToGl(int func);  // 0..7; anything else GL_NEVER
