#pragma once
// A renderer started on the recording GL stand-in, with the engine log in a file the tests can read.

#include "tests/engine/render/GlRecorder.h"

#include "engine/core/Log.h"
#include "engine/render/Renderer.h"
#include "tests/TestScratch.h"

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
        mLogPath = std::string("/tmp/zel_render_test_") + std::to_string(getpid()) + ".log";
        gLog.Open(mLogPath.c_str());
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
        gLog.Open("/dev/null");
        std::remove(mLogPath.c_str());
    }
    // Adjusts the stand-in driver before the renderer starts.
    virtual void Configure(GlRecorder::FakeState&) {}

    std::string LogText() const { return ReadWholeFile(mLogPath); }
    bool LogHas(const std::string& text) const { return LogText().find(text) != std::string::npos; }

    std::string mLogPath;
};
