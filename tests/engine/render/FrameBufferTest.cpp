// Framebuffer binding caches, attachments, render buffers, discards and blits on the recording GL.

#include "tests/engine/render/RendererFixture.h"

using GlRecorder::Count;
using GlRecorder::CountWith;

// Gives each test two framebuffers without attachments and an empty call record, so the expected
// counts cover only what the test itself sends.
class FrameBufferTest : public RendererFixture
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first because gRenderer is used right after it; TearDown
        // runs in the reverse order for the same reason.
        RendererFixture::SetUp();
        a = gRenderer->CreateFrameBuffer();
        b = gRenderer->CreateFrameBuffer();
        // Drops the calls made while creating the renderer and the framebuffers, which would
        // otherwise be counted.
        GlRecorder::ClearCalls();
    }
    void TearDown() override
    {
        gRenderer->DestroyFrameBuffer(a);
        gRenderer->DestroyFrameBuffer(b);
        RendererFixture::TearDown();
    }
    FrameBuffer* a = nullptr;
    FrameBuffer* b = nullptr;
};

TEST_F(FrameBufferTest, BindingTheBoundFramebufferSendsNothing)
{
    gRenderer->BindFrameBuffer(a, false);
    EXPECT_EQ(CountWith("glBindFramebuffer", GL_FRAMEBUFFER), 1);
    GlRecorder::ClearCalls();
    // The framebuffer is already cached, so only the viewport that the true flag asks for is sent.
    // The third bind finds both cached and sends nothing.
    EXPECT_EQ(gRenderer->BindFrameBuffer(a, true), a);
    EXPECT_EQ(Count("glBindFramebuffer"), 0);
    EXPECT_EQ(Count("glViewport"), 1);  // 0 x 0: no attachment yet
    GlRecorder::ClearCalls();
    gRenderer->BindFrameBuffer(a, true);
    EXPECT_EQ(GlRecorder::Calls().size(), 0u);
}

TEST_F(FrameBufferTest, BlitLeavesSplitBindingsThatLaterBindsComplete)
{
    // The source goes to the read binding and the target to the draw binding, so afterwards the
    // two differ: a is read, b is drawn to.
    gRenderer->BlitFrameBuffer(a, b, BLIT_COLOR);
    EXPECT_EQ(CountWith("glBindFramebuffer", GL_DRAW_FRAMEBUFFER), 1);
    EXPECT_EQ(CountWith("glBindFramebuffer", GL_READ_FRAMEBUFFER), 1);
    ASSERT_EQ(Count("glBlitFramebuffer"), 1);
    // Arguments 0 to 7 of glBlitFramebuffer are the two rectangles; 8 is the buffer mask and 9 the
    // filter.
    EXPECT_EQ(GlRecorder::Calls().back().args[8], GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(GlRecorder::Calls().back().args[9], GL_NEAREST);
    GlRecorder::ClearCalls();
    gRenderer->BindFrameBuffer(a, false);  // a is still the read framebuffer
    EXPECT_EQ(GlRecorder::Names(), "glBindFramebuffer");
    EXPECT_EQ(GlRecorder::Calls()[0].args[0], GL_DRAW_FRAMEBUFFER);
    GlRecorder::ClearCalls();
    // Both bindings are a at this point, so the blit only has to switch the read side to b. The
    // bind that follows switches it back to a, which makes the two read binds counted below.
    gRenderer->BlitFrameBuffer(b, a, BLIT_DEPTH);
    gRenderer->BindFrameBuffer(a, false);  // a is the draw framebuffer, b the read one
    EXPECT_EQ(CountWith("glBindFramebuffer", GL_READ_FRAMEBUFFER), 2);
}

TEST_F(FrameBufferTest, PushAndPop)
{
    gRenderer->PushFrameBuffer(a, false);
    EXPECT_EQ(gRenderer->GetDrawFrameBuffer(), a);
    gRenderer->PopFrameBuffer();
    EXPECT_EQ(gRenderer->GetDrawFrameBuffer(), nullptr);
    // An odd viewport size is set so that the 640 x 480 expected below can only come from the pop.
    gRenderer->SetViewportRect(0, 0, 10, 10);
    gRenderer->PopFrameBuffer();  // empty slot: the window with the output size
    EXPECT_EQ(gRenderer->GetDrawFrameBuffer(), nullptr);
    EXPECT_EQ(gRenderer->GetViewport().width, 640);
    EXPECT_EQ(gRenderer->GetViewport().height, 480);
}

TEST_F(FrameBufferTest, DestroyingABoundFramebufferClearsTheCaches)
{
    gRenderer->PushFrameBuffer(a, false);
    gRenderer->BindFrameBuffer(a, false);
    gRenderer->DestroyFrameBuffer(a);
    EXPECT_EQ(gRenderer->GetDrawFrameBuffer(), nullptr);
    EXPECT_EQ(gRenderer->GetReadFrameBuffer(), nullptr);
    FrameBuffer* c = gRenderer->CreateFrameBuffer();  // may reuse the pool slot
    // If the cache still held the old pointer, a new framebuffer in the same pool slot would look
    // already bound and its bind would be left out. Exactly one call shows the cache was cleared.
    GlRecorder::ClearCalls();
    gRenderer->BindFrameBuffer(c, false);
    EXPECT_EQ(Count("glBindFramebuffer"), 1);
    gRenderer->PopFrameBuffer();  // the save slot no longer names the dead one
    EXPECT_EQ(gRenderer->GetDrawFrameBuffer(), nullptr);
    gRenderer->DestroyFrameBuffer(c);
}

TEST_F(FrameBufferTest, AttachmentChecks)
{
    Texture* color = gRenderer->CreateTexture2D("c", 512, 256, PF_8888, FILTER_LINEAR, WRAP_CLAMP, nullptr);
    Texture* depth = gRenderer->CreateTexture2D("d", 512, 256, PF_D24, FILTER_LINEAR, WRAP_CLAMP, nullptr);
    Texture* volume =
        gRenderer->CreateTextureEx("v", 64, 32, 1, TEX_3D, PF_8888, FILTER_LINEAR, WRAP_CLAMP, nullptr, 0, 0, 4);
    // This check has to run before the bind below, while the default framebuffer is still current.
    EXPECT_FALSE(gRenderer->AttachTextureToRenderTarget(ATTACH_COLOR0, color, 0, false, 0));
    EXPECT_TRUE(LogHas("Tried to attach texture to default frame buffer"));
    gRenderer->BindFrameBuffer(a, false);
    EXPECT_FALSE(gRenderer->AttachTextureToRenderTarget(ATTACH_COLOR0, nullptr, 0, false, 0));
    EXPECT_TRUE(LogHas("NULL texture passed to AttachTextureToRenderTarget()"));
    EXPECT_FALSE(gRenderer->AttachTextureToRenderTarget(ATTACH_COLOR0, depth, 0, false, 0));
    EXPECT_TRUE(LogHas("Could not attach depth texture as color target"));
    EXPECT_FALSE(gRenderer->AttachTextureToRenderTarget(ATTACH_DEPTH, color, 0, false, 0));
    EXPECT_TRUE(LogHas("Could not attach color texture as depth target"));

    // The recorded size is that of the chosen mip level, not of the texture: at level 2, 512 x 256
    // becomes 128 x 64, and the viewport follows.
    EXPECT_TRUE(gRenderer->AttachTextureToRenderTarget(ATTACH_COLOR0, color, 2, true, 0));
    EXPECT_EQ(a->width, 128);
    EXPECT_EQ(a->height, 64);
    EXPECT_EQ(gRenderer->GetViewport().width, 128);
    EXPECT_TRUE(gRenderer->AttachTextureToRenderTarget(ATTACH_DEPTH, depth, 0, false, 0));
    // Only the two accepted attachments reached GL; the refused ones above sent no attach call.
    EXPECT_EQ(CountWith("glFramebufferTexture2D", GL_FRAMEBUFFER), 2);

    EXPECT_FALSE(gRenderer->AttachTextureToRenderTarget(ATTACH_COLOR0, volume, 0, false, 0));
    EXPECT_EQ(a->width, 64);  // the recorded size has already changed
    gRenderer->DestroyTexture(color);
    gRenderer->DestroyTexture(depth);
    gRenderer->DestroyTexture(volume);
}

TEST_F(FrameBufferTest, RenderBuffers)
{
    int h = gRenderer->CreateRenderBuffer(64, 64, PF_RGB9E5, 1);
    EXPECT_EQ(h, -1);
    EXPECT_TRUE(LogHas("Unsupported Render Buffer format: RGB9E5"));
    EXPECT_EQ(gRenderer->CreateRenderBuffer(8192, 64, PF_8888, 1), -1);
    EXPECT_TRUE(LogHas("Renderbuffer to big"));

    // Handles are record indices. The two refused requests above took no record, so these get 0
    // and 1.
    int plain = gRenderer->CreateRenderBuffer(64, 32, PF_D24, 1);
    int msaa = gRenderer->CreateRenderBuffer(64, 32, PF_8888, 4);
    EXPECT_EQ(plain, 0);
    EXPECT_EQ(msaa, 1);
    // The sample count picks the GL call: 1 uses plain storage, 4 the multisample one.
    EXPECT_EQ(Count("glRenderbufferStorage"), 1);
    EXPECT_EQ(Count("glRenderbufferStorageMultisample"), 1);

    gRenderer->BindFrameBuffer(b, false);
    gRenderer->AttachRenderBufferToRenderTarget(ATTACH_DEPTH, plain);
    // A render buffer sets the framebuffer's size just as a texture does.
    EXPECT_EQ(b->width, 64);
    EXPECT_EQ(CountWith("glFramebufferRenderbuffer", GL_FRAMEBUFFER), 1);

    // The handle is passed as a variable because DestroyRenderBuffer writes -1 back into it, as
    // the check on plain shows. A handle that is already -1 sends nothing to GL.
    int none = -1;
    gRenderer->DestroyRenderBuffer(none);
    EXPECT_EQ(Count("glDeleteRenderbuffers"), 0);
    gRenderer->DestroyRenderBuffer(plain);
    EXPECT_EQ(plain, -1);
    EXPECT_EQ(gRenderer->CreateRenderBuffer(16, 16, PF_D16, 1), 0);  // the freed record is reused
}

TEST_F(FrameBufferTest, DiscardAttachments)
{
    // Five entries, one over the limit; the first call passes only the leading four.
    const int slots[5] = {ATTACH_COLOR0, ATTACH_COLOR1, ATTACH_DEPTH, ATTACH_STENCIL, ATTACH_COLOR0};
    gRenderer->DiscardAttachments(4, slots);
    ASSERT_EQ(Count("glInvalidateFramebuffer"), 1);
    EXPECT_EQ(GlRecorder::Calls().back().args[1], 4);
    // Too many slots refuse the whole call instead of cutting it to four, so the count stays at 1.
    gRenderer->DiscardAttachments(5, slots);  // more than the call can carry
    EXPECT_EQ(Count("glInvalidateFramebuffer"), 1);
    EXPECT_TRUE(LogHas("Tried to discard 5 attachments. Max is 4"));
    r_UseDiscardFramebuffer.SetBool(false);
    gRenderer->DiscardAttachment(ATTACH_DEPTH);
    // The setting is global and would carry over into later tests, so it is switched back on
    // before the check.
    r_UseDiscardFramebuffer.SetBool(true);
    EXPECT_EQ(Count("glInvalidateFramebuffer"), 1);
}

TEST_F(FrameBufferTest, CheckReportsIncompleteness)
{
    EXPECT_TRUE(gRenderer->CheckFrameBuffer());
    // Only the status the fake GL reports changes between the two checks, so the different result
    // comes from that answer alone.
    GlRecorder::Fake().framebufferStatus = GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
    EXPECT_FALSE(gRenderer->CheckFrameBuffer());
}
