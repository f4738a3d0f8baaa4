// The page's frames on their way to the screen: the web thread copies the rows of the engine's frame that
// changed into the host's pixel buffer, and the main thread uploads them to the "webview" texture (straight
// alpha) and draws it over the whole window. Apart from the view's life (WebView.cpp) because the row copies
// are the host's hot path, with a benchmark of their own.

#include "game/online/WebViewImpl.h"

#include "engine/core/Color.h"
#include "engine/core/FrameTime.h"
#include "engine/render/Batcher.h"
#include "engine/render/PixelFormat.h"
#include "engine/render/Renderer.h"
#include "game/online/OnlineClient.h"

#include <cstring>

bool WebView_FindChangedRows(const WebKitFrame& frame, const uint8_t* buffer, int width, int height, int& first,
                             int& last)
{
    const int rows = frame.height < height ? frame.height : height;
    const int columns = frame.width < width ? frame.width : width;
    if (!frame.pixels || !buffer || rows <= 0 || columns <= 0)
        return false;
    const size_t rowBytes = static_cast<size_t>(columns) * 4;
    auto differs = [&](int y)
    {
        return std::memcmp(frame.pixels + static_cast<size_t>(y) * frame.stride,
                           buffer + static_cast<size_t>(y) * width * 4, rowBytes) != 0;
    };
    int top = 0;
    while (top < rows && !differs(top))
        ++top;
    if (top == rows)
        return false;
    int bottom = rows - 1;
    while (bottom > top && !differs(bottom))
        --bottom;
    first = top;
    last = bottom;
    return true;
}

void WebView_Unpremultiply(const uint8_t* bgra, uint8_t* out, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i, bgra += 4, out += 4)
    {
        const unsigned a = bgra[3];
        if (a == 255 || a == 0)
        {
            std::memcpy(out, bgra, 4);
            continue;
        }
        for (int c = 0; c < 3; ++c)
        {
            const unsigned v = (bgra[c] * 255u + a / 2) / a;
            out[c] = static_cast<uint8_t>(v > 255 ? 255 : v);
        }
        out[3] = static_cast<uint8_t>(a);
    }
}

void WebView_CopyRows(const WebKitFrame& frame, uint8_t* buffer, int width, int height, int first, int last)
{
    const int rows = frame.height < height ? frame.height : height;
    const int columns = frame.width < width ? frame.width : width;
    if (!frame.pixels || !buffer || columns <= 0)
        return;
    if (first < 0)
        first = 0;
    if (last > rows - 1)
        last = rows - 1;
    const size_t rowBytes = static_cast<size_t>(columns) * 4;
    if (frame.stride == width * 4 && columns == width)
    {
        std::memcpy(buffer + static_cast<size_t>(first) * width * 4,
                    frame.pixels + static_cast<size_t>(first) * frame.stride,
                    rowBytes * static_cast<size_t>(last - first + 1));
        return;
    }
    for (int y = first; y <= last; ++y)
        std::memcpy(buffer + static_cast<size_t>(y) * width * 4, frame.pixels + static_cast<size_t>(y) * frame.stride,
                    rowBytes);
}

void CWebViewHost::Impl::TakeFrame()
{
    WebKitFrame frame;
    if (!kit->TakeFrame(frame))
        return;
    int first = 0;
    int last = viewHeight - 1;
    // The texture holds nothing before the first copy: that one goes whole.
    if (copiedOnce)
    {
        // Only this thread writes the pixel buffer, so it may read it without the lock.
        if (!WebView_FindChangedRows(frame, pixels.data(), viewWidth, viewHeight, first, last))
            return;
    }
    std::lock_guard<std::mutex> guard(gWebHandOffLock);
    WebView_CopyRows(frame, pixels.data(), viewWidth, viewHeight, first, last);
    changedFirst = changedFirst < 0 || first < changedFirst ? first : changedFirst;
    changedLast = last > changedLast ? last : changedLast;
    frameReady = true;
    copiedOnce = true;
}

void CWebViewHost::Draw()
{
    Impl& m = *mImpl;
    if (!m.started || m.closed || !m.texture || !gRenderer || gGameIdentifier.IsEmpty())
        return;
    int first = -1;
    int rows = 0;
    {
        std::lock_guard<std::mutex> guard(gWebHandOffLock);
        if (!m.frameReady)
            return;
        if (m.changedFirst >= 0)
        {
            first = m.changedFirst;
            rows = m.changedLast - m.changedFirst + 1;
            const size_t bytes = static_cast<size_t>(rows) * m.viewWidth * 4;
            m.upload.resize(bytes);
            WebView_Unpremultiply(m.pixels.data() + static_cast<size_t>(first) * m.viewWidth * 4, m.upload.data(),
                                  bytes / 4);
            m.changedFirst = m.changedLast = -1;
        }
    }
    if (first >= 0)
        gRenderer->UpdateTexture(m.texture, m.upload.data(), 0, first, m.viewWidth, rows, 0, PF_BGRA, 0);
    Draw2D_TexturedRectUV(0.0f, 0.0f, static_cast<float>(gRenderer->GetWidth()),
                          static_cast<float>(gRenderer->GetHeight()), 0.0f, 1.0f, 1.0f, 0.0f, m.texture,
                          Zek::Color::White, true);
    Draw2D_End();
    m.drawn = true;
    m.drawnFrame = gFrameNumber.load();
}

void CWebViewHost::DrawnOver()
{
    mImpl->drawn = false;
}
