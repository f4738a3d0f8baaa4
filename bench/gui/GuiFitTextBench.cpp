// Fitting 1,000 shrinking, word-wrapped text frames in the DejaVu font: the text
// frame's FitText (a width estimate that jumps toward the fitting size) beside a
// naive loop that lowers the size by one point until the wrapped text fits the
// frame. Each reports the font measuring calls per frame ("measures") and the
// fitted size summed over the frames ("sizes", equal for both when they agree).

#include "engine/gui/Gui.h"
#include "engine/gui/GuiFrameText.h"
#include "engine/render/FontRenderer.h"
#include "engine/render/Renderer.h"

#include "bench/GlBenchContext.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int kFrames = 1000;
constexpr int kMaxRows = 64;

// Forwards to the font renderer and counts the measuring calls.
class CountingFonts : public Zek::IGuiFontBackend
{
public:
    explicit CountingFonts(Zek::IGuiFontBackend& inner) : mInner(inner) {}
    void SetStyle(int font, float size, const Zek::Color& color, int align) override
    {
        mInner.SetStyle(font, size, color, align);
    }
    float GetTextWidth(const char* text) override
    {
        ++measures;
        return mInner.GetTextWidth(text);
    }
    float GetLineHeight() override { return mInner.GetLineHeight(); }
    int BreakLines(const char* text, const char* end, float width, TextRow* rows, int capacity, int* split) override
    {
        ++measures;
        return mInner.BreakLines(text, end, width, rows, capacity, split);
    }
    void DrawText(float, float, const char*) override {}
    void DrawTextFitted(float, float, const char*, float, const char*, bool) override {}
    void DrawTextBox(float, float, const char*, float, float, const char*, bool) override {}

    long measures = 0;

private:
    Zek::IGuiFontBackend& mInner;
};

struct Fixture
{
    GLFWwindow* window = nullptr;
    Zek::CGui gui;
    std::vector<Zek::CGuiFrame_Text*> frames;
    std::unique_ptr<CountingFonts> fonts;
    bool ready = false;

    bool Init()
    {
        window = OpenGlBenchContext("fit text bench");
        if (!window)
            return false;
        gRenderer = new Renderer();
        if (!gRenderer->Init(false) || !gFontRenderer.Init(1024, 1024))
            return false;
        gui.SetFont(0, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        if (!gui.GetFontSlot(0) || gui.GetFontSlot(0)->fontId < 0)
            return false;
        auto* root = new Zek::CGuiFrame(&gui);
        root->SetSizeKeyInt(Zek::Vector2i(1920, 1080));
        gui.SetRoot(root);
        // Sentences of 3 to 40 words in frames of 120..420 x 40..140 pixels, sized 48 with minimum 10.
        const char* words[] = {"Closest", "to", "the", "pin", "long", "drive", "fairway", "green", "bunker", "rough"};
        for (int i = 0; i < kFrames; ++i)
        {
            auto* f = new Zek::CGuiFrame_Text(&gui);
            std::string text;
            for (int w = 0; w < 3 + i % 38; ++w)
                text += std::string(w ? " " : "") + words[(i * 7 + w * 3) % 10];
            f->SetText(text.c_str());
            f->SetSizeKeyInt(Zek::Vector2i(120 + (i * 37) % 300, 40 + (i * 53) % 100));
            f->mWrap = f->mShrink = true;
            f->mFontSize = 48;
            f->mMinSize = 10;
            Zek::CGuiFrame::AddChild(root, f);
            frames.push_back(f);
        }
        gui.Update(0.0f);
        fonts = std::make_unique<CountingFonts>(Zek::GuiText_GetFontBackend());
        Zek::GuiText_SetFontBackend(fonts.get());
        return true;
    }
};

Fixture& Get()
{
    static Fixture fixture;
    static bool tried = false;
    if (!tried)
    {
        tried = true;
        fixture.ready = fixture.Init();
    }
    return fixture;
}

// The largest size from the frame's own down to its minimum at which the wrapped text
// fits the frame's height without splitting a word, one point at a time.
int NaiveFit(Zek::CGuiFrame_Text* f, Zek::IGuiFontBackend& fonts, int font)
{
    const Zek::Vector2i size = f->GetSizePixels();
    TextRow rows[kMaxRows];
    int s = f->GetScaledFontSize();
    for (; s > f->GetMinSize(); --s)
    {
        fonts.SetStyle(font, static_cast<float>(s), Zek::Color(255, 255, 255, 255), f->mAlign);
        const float lineHeight = fonts.GetLineHeight();
        int split = 0;
        const int count = fonts.BreakLines(f->GetText(), nullptr, static_cast<float>(size.x), rows, kMaxRows, &split);
        if (!split && static_cast<float>(count) * lineHeight <= static_cast<float>(size.y))
            break;
    }
    return s;
}

void BM_FitText(benchmark::State& state)
{
    Fixture& fx = Get();
    if (!fx.ready)
    {
        state.SkipWithError("no GL context or font");
        return;
    }
    fx.fonts->measures = 0;
    long sizes = 0;
    for (auto _ : state)
    {
        sizes = 0;
        for (Zek::CGuiFrame_Text* f : fx.frames)
        {
            f->FitText();
            sizes += f->GetFittedSize();
        }
    }
    state.counters["measures"] =
        static_cast<double>(fx.fonts->measures) / static_cast<double>(state.iterations() * kFrames);
    state.counters["sizes"] = static_cast<double>(sizes);
}
BENCHMARK(BM_FitText)->Unit(benchmark::kMillisecond);

void BM_FitTextNaive(benchmark::State& state)
{
    Fixture& fx = Get();
    if (!fx.ready)
    {
        state.SkipWithError("no GL context or font");
        return;
    }
    const int font = fx.gui.GetFontSlot(0)->fontId;
    fx.fonts->measures = 0;
    long sizes = 0;
    for (auto _ : state)
    {
        sizes = 0;
        for (Zek::CGuiFrame_Text* f : fx.frames)
            sizes += NaiveFit(f, *fx.fonts, font);
    }
    state.counters["measures"] =
        static_cast<double>(fx.fonts->measures) / static_cast<double>(state.iterations() * kFrames);
    state.counters["sizes"] = static_cast<double>(sizes);
}
BENCHMARK(BM_FitTextNaive)->Unit(benchmark::kMillisecond);

}  // namespace
