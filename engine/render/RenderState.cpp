/*
 * Keeps a copy of the GL's render state so that calls for what is already set can be skipped. A
 * caller registers a RenderState to get an id and later applies that id; ApplyRenderState compares
 * it field by field with entry 0 and updates entry 0 along with the GL. mCurrentStateId is a
 * shortcut over that comparison: a switch that changes something drops it, so the next apply
 * compares again. Geometry, program and texture bindings are cached too, and indexed draws rely on
 * the geometry bound last. Direct GL calls made elsewhere would leave these copies out of step.
 */
#include "engine/render/RenderState.h"

#include "engine/render/Renderer.h"

#include "engine/core/Log.h"

#include <glad/gl.h>

namespace
{

void EnableCap(GLenum cap, bool on)
{
    if (on)
        glEnable(cap);
    else
        glDisable(cap);
}

void SendColorMask(uint8_t mask)
{
    // Bits follow ColorMaskBits: a mask of 7 writes red, green and blue and leaves the stored
    // alpha alone.
    glColorMask((mask & MASK_RED) ? GL_TRUE : GL_FALSE, (mask & MASK_GREEN) ? GL_TRUE : GL_FALSE,
                (mask & MASK_BLUE) ? GL_TRUE : GL_FALSE, (mask & MASK_ALPHA) ? GL_TRUE : GL_FALSE);
}

}  // namespace

uint32_t BlendFactorToGl(int factor)
{
    // Indexed by BlendFactor, so the order must match that enum: BLEND_SRC_ALPHA is 6 and picks
    // GL_SRC_ALPHA. A value outside 0..14 falls back to GL_ZERO.
    static const GLenum kFactors[15] = {GL_ZERO,
                                        GL_ONE,
                                        GL_SRC_COLOR,
                                        GL_ONE_MINUS_SRC_COLOR,
                                        GL_DST_COLOR,
                                        GL_ONE_MINUS_DST_COLOR,
                                        GL_SRC_ALPHA,
                                        GL_ONE_MINUS_SRC_ALPHA,
                                        GL_DST_ALPHA,
                                        GL_ONE_MINUS_DST_ALPHA,
                                        GL_CONSTANT_COLOR,
                                        GL_ONE_MINUS_CONSTANT_COLOR,
                                        GL_CONSTANT_ALPHA,
                                        GL_ONE_MINUS_CONSTANT_ALPHA,
                                        GL_SRC_ALPHA_SATURATE};
    return factor >= 0 && factor < 15 ? kFactors[factor] : GL_ZERO;
}

uint32_t BlendEquationToGl(int equation)
{
    static const GLenum kEquations[5] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
    return equation >= 0 && equation < 5 ? kEquations[equation] : GL_FUNC_ADD;
}

uint32_t PrimitiveTypeToGl(int type)
{
    static const GLenum kTypes[4] = {GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP};
    return type >= 0 && type < 4 ? kTypes[type] : GL_TRIANGLES;
}

uint32_t DepthFuncToGl(int func)
{
    static const GLenum kFuncs[8] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                     GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return func >= 0 && func < 8 ? kFuncs[func] : GL_NEVER;
}

int Renderer::GetRenderStateId(const RenderState& state)
{
    if (state.blend && state.srcFactor == BLEND_ONE && state.dstFactor == BLEND_ZERO && state.equation == BLEND_ADD)
        gLog.Report(Zek::CLog::Report_Warning, "Hmm. This blend mode is no good");
    // Starts at 1 because entry 0 is the live state, which changes with each switch and must not
    // be handed out as a registered id. An equal state gets its existing id back, so equal
    // materials share one id and switching between them costs nothing.
    for (int i = 1; i < mRenderStates.Count(); ++i)
    {
        if (mRenderStates[i] == state)
            return i;
    }
    return mRenderStates.Add(state);
}

// Sends the whole state without comparing, then makes entry 0 match it. Init needs this at start,
// when nothing is known about what the GL holds. The id must be a valid index, and the locks are
// not consulted.
void Renderer::ForceRenderState(int id)
{
    const RenderState s = mRenderStates[id];
    EnableCap(GL_BLEND, s.blend);
    glBlendFunc(BlendFactorToGl(s.srcFactor), BlendFactorToGl(s.dstFactor));
    glBlendEquation(BlendEquationToGl(s.equation));
    EnableCap(GL_DEPTH_TEST, s.depthTest);
    EnableCap(GL_CULL_FACE, !s.doubleSided);
    EnableCap(GL_SAMPLE_ALPHA_TO_COVERAGE, s.alphaToCoverage);
    glDepthMask(s.depthWrite ? GL_TRUE : GL_FALSE);
    SendColorMask(s.colorMask);
    mRenderStates[0] = s;
    mCurrentStateId = id;
}

void Renderer::ApplyRenderState(int id)
{
    if (id == mCurrentStateId || id < 0 || id >= mRenderStates.Count())
        return;
    const RenderState s = mRenderStates[id];
    RenderState& live = mRenderStates[0];
    SetBlendState(s.blend, s.srcFactor, s.dstFactor, s.equation);
    if (s.depthTest != live.depthTest)
    {
        EnableCap(GL_DEPTH_TEST, s.depthTest);
        live.depthTest = s.depthTest;
    }
    SetDepthWrite(s.depthWrite);
    SetColorMask(s.colorMask);
    SetDoubleSided(s.doubleSided);
    if (s.alphaToCoverage != live.alphaToCoverage)
    {
        EnableCap(GL_SAMPLE_ALPHA_TO_COVERAGE, s.alphaToCoverage);
        live.alphaToCoverage = s.alphaToCoverage;
    }
    // Set last: the single switches above forget the id.
    mCurrentStateId = id;
}

bool Renderer::SetBlendState(bool on, int src, int dst, int equation)
{
    RenderState& live = mRenderStates[0];
    // Switching off ignores the factors and equation and leaves the recorded ones alone, since the
    // GL keeps them too. Switching on again with the same values then needs only glEnable.
    if (!on)
    {
        if (!live.blend)
            return false;
        glDisable(GL_BLEND);
        live.blend = false;
        ForgetRenderState();
        return true;
    }
    bool changed = false;
    if (!live.blend)
    {
        glEnable(GL_BLEND);
        live.blend = true;
        changed = true;
    }
    if (src != live.srcFactor || dst != live.dstFactor)
    {
        glBlendFunc(BlendFactorToGl(src), BlendFactorToGl(dst));
        live.srcFactor = src;
        live.dstFactor = dst;
        changed = true;
    }
    if (equation != live.equation)
    {
        glBlendEquation(BlendEquationToGl(equation));
        live.equation = equation;
        changed = true;
    }
    if (changed)
        ForgetRenderState();
    return changed;
}

void Renderer::SetBlend(bool on, int src, int dst, int equation)
{
    // One times source plus zero times destination is just the source, so this mode gives the same
    // picture with blending off.
    if (on && src == BLEND_ONE && dst == BLEND_ZERO && equation == BLEND_ADD)
        on = false;
    if (SetBlendState(on, src, dst, equation))
        ForgetRenderState();
}

void Renderer::SetDepthFunc(int func)
{
    glDepthFunc(DepthFuncToGl(func));
}

void Renderer::SetCullFace(bool back)
{
    glCullFace(back ? GL_BACK : GL_FRONT);
}

void Renderer::SetScissor(int32_t x, int32_t y, int32_t width, int32_t height)
{
    glScissor(x, y, width, height);
}

void Renderer::EnableScissor(bool on)
{
    EnableCap(GL_SCISSOR_TEST, on);
}

void Renderer::EnableDepthClamp(bool on)
{
    EnableCap(GL_DEPTH_CLAMP, on);
}

void Renderer::SetWireframe(bool on)
{
    if (on == mWireframe)
        return;
    mWireframe = on;
    glPolygonMode(GL_FRONT_AND_BACK, on ? GL_LINE : GL_FILL);
}

void Renderer::SetLineWidth(float width)
{
    if (mCaps.vendor == GPU_INTEL)
        return;
    glLineWidth(width);
}

void Renderer::SetDepthWrite(bool on)
{
    RenderState& live = mRenderStates[0];
    // While locked, a request is dropped and entry 0 keeps the value the GL really has.
    // ApplyRenderState passes through here too, so a lock outlasts material changes.
    if (on == live.depthWrite || mDepthWriteLocked)
        return;
    glDepthMask(on ? GL_TRUE : GL_FALSE);
    live.depthWrite = on;
    ForgetRenderState();
}

bool Renderer::SetColorMask(uint8_t mask)
{
    RenderState& live = mRenderStates[0];
    if (mask == live.colorMask || mColorMaskLocked)
        return false;
    SendColorMask(mask);
    live.colorMask = mask;
    ForgetRenderState();
    return true;
}

void Renderer::SetDoubleSided(bool on)
{
    RenderState& live = mRenderStates[0];
    if (on == live.doubleSided)
        return;
    EnableCap(GL_CULL_FACE, !on);
    live.doubleSided = on;
    ForgetRenderState();
}

bool Renderer::SetColorMaskReset(uint8_t mask)
{
    // A locked mask stays in force here, and the call then returns false.
    return SetColorMask(mask);
}

void Renderer::SetDepthWriteReset(bool on)
{
    RenderState& live = mRenderStates[0];
    // Leaves out the lock test of SetDepthWrite: Clear needs depth writes on even while they are
    // locked, or the depth buffer would not be cleared.
    if (on == live.depthWrite)
        return;
    glDepthMask(on ? GL_TRUE : GL_FALSE);
    live.depthWrite = on;
    ForgetRenderState();
}

void Renderer::LockDepthWrite(bool on)
{
    // The lock has to be open for a moment, or SetDepthWrite would refuse the new value when a
    // lock is already held.
    mDepthWriteLocked = false;
    SetDepthWrite(on);
    mDepthWriteLocked = true;
}

void Renderer::UnlockDepthWrite()
{
    mDepthWriteLocked = false;
    // A state applied during the lock recorded its id although its depth write was skipped.
    // Without forgetting the id, applying that state again would return early and never send the
    // value.
    ForgetRenderState();
}

bool Renderer::LockColorMask(uint8_t mask)
{
    mColorMaskLocked = false;
    const bool changed = SetColorMask(mask);
    mColorMaskLocked = true;
    return changed;
}

void Renderer::UnlockColorMask()
{
    mColorMaskLocked = false;
    ForgetRenderState();
}

void Renderer::BindGeom(GlGeom* geom)
{
    if (geom == mBoundGeom)
        return;
    glBindVertexArray(geom ? geom->vao : 0);
    mBoundGeom = geom;
}

void Renderer::BindProgram(Program* program)
{
    if (!program || program == mProgram)
        return;
    glUseProgram(program->name);
    mProgram = program;
}

void Renderer::BindTexture(int unit, Texture* texture)
{
    // A null texture or a unit out of range changes nothing, so the unit keeps its earlier
    // texture. The cache holds one texture per unit, whatever its target.
    if (unit < 0 || unit >= kTextureUnits || !texture || mBoundTextures[unit] == texture)
        return;
    if (unit != mActiveUnit)
    {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        mActiveUnit = unit;
    }
    glBindTexture(texture->target, texture->name);
    mBoundTextures[unit] = texture;
}

void Renderer::BindTextureForEdit(Texture* texture)
{
    // BindTexture returns early when the texture is already in unit 0, without making that unit
    // active. The edit calls that follow work on the active unit, so it is selected here first.
    if (mActiveUnit != 0)
    {
        glActiveTexture(GL_TEXTURE0);
        mActiveUnit = 0;
    }
    BindTexture(0, texture);
}

void Renderer::DrawIndexed(int type, int32_t first, int32_t count, int32_t instances)
{
    if (count <= 0 || !mBoundGeom || !mBoundGeom->indexBuffer || first < 0)
        return;
    const HwBuffer* ib = mBoundGeom->indexBuffer;
    // Added in 64 bits, because first + count can overflow 32. A range past the end of the index
    // buffer is not drawn at all rather than cut short.
    if (static_cast<int64_t>(ib->count) < static_cast<int64_t>(first) + count)
        return;
    const bool is32 = ib->Is32Bit();
    const GLenum indexType = is32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    // With an index buffer in the vertex array, the GL takes this pointer as a byte offset: first
    // = 6 gives 12 for 16-bit indices and 24 for 32-bit ones.
    const void* offset = reinterpret_cast<const void*>(static_cast<uintptr_t>(first) * (is32 ? 4u : 2u));
    const GLenum mode = PrimitiveTypeToGl(type);
    int32_t elements = count;
    if (instances > 1)
    {
        glDrawElementsInstanced(mode, count, indexType, offset, instances);
        elements = count * instances;
    }
    else
    {
        glDrawElements(mode, count, indexType, offset);
    }
    ++mDrawCalls;
    // An unknown type is still drawn, as triangles, but enters only the draw call count.
    if (type >= 0 && type < 4)
        mElements[type] += elements;
}

void Renderer::DrawArrays(int type, int32_t first, int32_t count)
{
    if (count < 1)
        return;
    ++mDrawCalls;
    if (type >= 0 && type < 4)
        mElements[type] += count;
    glDrawArrays(PrimitiveTypeToGl(type), first, count);
}

void Renderer::DrawGeom(GlGeom* geom, int32_t first, int32_t count, int type)
{
    BindGeom(geom);
    // A negative count asks for the geometry's own index count. With a null geometry that is 0,
    // and DrawIndexed returns without drawing.
    if (count < 0)
        count = geom ? geom->GetIndexCount() : 0;
    DrawIndexed(type, first, count, 0);
}
