#pragma once
// The renderer of the benchmarks that measure the CPU's side of drawing (the scene's queries, particles, what a
// course's objects hold): the program's renderer over the recording GL stand-in with its recording off, so that
// no call is kept, on a 1920 x 1080 screen; the engine log goes to /dev/null so that logging costs no disk time.

#include "tests/support/GlRecorder.h"

#include "engine/core/Log.h"
#include "engine/render/Renderer.h"

// Once for the program; later calls find the renderer made.
inline void StartRecordingRenderer()
{
    if (gRenderer)
        return;
    gLog.Open("/dev/null");
    GlRecorder::Reset();
    GlRecorder::SetRecording(false, false);
    gRenderer = new Renderer();
    gRenderer->Init(false, GlRecorder::FakeLoader);
    gRenderer->SetSize(1920, 1080);
    gRenderer->SetViewportRect(0, 0, 1920, 1080);
}
