#pragma once
// A renderer started on the recording GL stand-in, with the engine log in a file the tests can read.

#include "tests/support/GlRecorder.h"

#include "engine/core/Log.h"
#include "engine/render/Renderer.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

class RendererFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mLog.Start();
        GlRecorder::Reset();
        Configure(GlRecorder::Fake());
        gRenderer = new Renderer();
        ASSERT_TRUE(gRenderer->Init(false, GlRecorder::FakeLoader));
        gRenderer->SetSize(640, 480);
        GlRecorder::ClearCalls();
    }
    void TearDown() override
    {
        delete gRenderer;
        gRenderer = nullptr;
        mLog.Stop();
    }
    // Adjusts the stand-in driver before the renderer starts.
    virtual void Configure(GlRecorder::FakeState&) {}

    std::string LogText() const { return mLog.Text(); }
    bool LogHas(const std::string& text) const { return mLog.Has(text); }

    LogCapture mLog;
};
