// The player's input on its way to the page: the main thread lets an event through while the player sees the
// page (and the releases the page is owed) and maps it to the view's pixels; the web thread hands it to the
// engine as its mouse, wheel, key and text events. Apart from the view's life (WebView.cpp) because keys and
// buttons have rules of their own.

#include "game/online/WebViewImpl.h"

#include "engine/core/FrameTime.h"
#include "engine/core/StrUtils.h"
#include "engine/render/Renderer.h"

#include <algorithm>

namespace
{
// Pixels scrolled per wheel step.
constexpr int kWheelPixels = 50;

// GLFW's key codes the host treats apart.
constexpr int kKeyEnter = 257;
constexpr int kKeyKeypadEnter = 335;

// X keysyms (the engine's key identifiers).
constexpr uint32_t kXkReturn = 0xff0d;
constexpr uint32_t kXkKeypadEnter = 0xff8d;

struct KeyRow
{
    int key;  // GLFW
    uint32_t keysym;
};

constexpr KeyRow kKeyTable[] = {
    {256, 0xff1b},                         // Escape
    {257, kXkReturn},      {258, 0xff09},  // Tab
    {259, 0xff08},                         // Backspace
    {260, 0xff63},                         // Insert
    {261, 0xffff},                         // Delete
    {262, 0xff53},                         // Right
    {263, 0xff51},                         // Left
    {264, 0xff54},                         // Down
    {265, 0xff52},                         // Up
    {266, 0xff55},                         // Page up
    {267, 0xff56},                         // Page down
    {268, 0xff50},                         // Home
    {269, 0xff57},                         // End
    {335, kXkKeypadEnter},
};

// The code point as UTF-8 into out (room for 5 bytes); false for a value that is no character.
bool CharacterText(int32_t code, char* out)
{
    if (code <= 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return false;
    out[Zek::EncodeUtf8(static_cast<uint32_t>(code), out)] = 0;
    return true;
}
}  // namespace

uint32_t WebView_KeysymForKey(int key)
{
    for (const KeyRow& row : kKeyTable)
        if (row.key == key)
            return row.keysym;
    if (key >= 290 && key <= 301)  // F1 .. F12
        return 0xffbe + static_cast<uint32_t>(key - 290);
    if (key >= 'A' && key <= 'Z')  // keys name their letters in capitals; the keysym of the bare key is small
        return static_cast<uint32_t>(key - 'A' + 'a');
    if (key >= '0' && key <= '9')
        return static_cast<uint32_t>(key);
    return 0;
}

namespace
{
unsigned ButtonBit(int type)
{
    switch (type)
    {
    case INPUT_LBUTTON_DOWN:
    case INPUT_LBUTTON_UP:
        return 1;
    case INPUT_RBUTTON_DOWN:
    case INPUT_RBUTTON_UP:
        return 2;
    case INPUT_MBUTTON_DOWN:
    case INPUT_MBUTTON_UP:
        return 4;
    default:
        return 0;
    }
}
bool IsRelease(int type)
{
    return type == INPUT_KEY_UP || type == INPUT_LBUTTON_UP || type == INPUT_RBUTTON_UP || type == INPUT_MBUTTON_UP;
}
}  // namespace

bool CWebViewHost::Impl::TakeOwedRelease(const InputEvent& event)
{
    if (!IsRelease(event.type))
        return false;
    if (event.type != INPUT_KEY_UP)
    {
        const unsigned bit = ButtonBit(event.type);
        const bool owed = (heldButtons & bit) != 0;
        heldButtons &= ~bit;
        return owed;
    }
    for (size_t i = 0; i < heldKeys.size(); ++i)
        if (heldKeys[i] == event.code)
        {
            heldKeys.erase(heldKeys.begin() + long(i));
            return true;
        }
    return false;
}

void CWebViewHost::Impl::NoteHeld(const InputEvent& event)
{
    if (IsRelease(event.type))
    {
        TakeOwedRelease(event);
        return;
    }
    if (const unsigned bit = ButtonBit(event.type))
        heldButtons |= bit;
    // A key's repeats arrive as presses: each key is owed one release, and a keyboard holds few down at once.
    else if (event.type == INPUT_KEY_DOWN &&
             std::find(heldKeys.begin(), heldKeys.end(), event.code) == heldKeys.end() && heldKeys.size() < 32)
        heldKeys.push_back(event.code);
}

void CWebViewHost::Impl::Deliver(const InputEvent& event)
{
    // The ring holds view positions already (PushInput maps them).
    const int x = event.x;
    const int y = event.y;
    switch (event.type)
    {
    case INPUT_LBUTTON_DOWN:
        kit->MouseDown(x, y, WEB_BUTTON_LEFT);
        pressed = WEB_BUTTON_LEFT;
        break;
    case INPUT_RBUTTON_DOWN:
        kit->MouseDown(x, y, WEB_BUTTON_RIGHT);
        pressed = WEB_BUTTON_RIGHT;
        break;
    case INPUT_LBUTTON_UP:
    case INPUT_MBUTTON_UP:
    case INPUT_RBUTTON_UP:
        kit->MouseUp(x, y, pressed);
        pressed = WEB_BUTTON_NONE;
        break;
    case INPUT_MOUSE_MOVE:
        kit->MouseMove(x, y, pressed);
        break;
    case INPUT_MOUSE_WHEEL:
        // A wheel step away from the player (positive) goes up the page.
        kit->Scroll(0, -kWheelPixels * event.code);
        break;
    case INPUT_KEY_DOWN:
    case INPUT_KEY_UP:
    {
        const bool down = event.type == INPUT_KEY_DOWN;
        if (event.code == kKeyEnter || event.code == kKeyKeypadEnter)
        {
            // Enter types one carriage return when it is released.
            if (!down)
                kit->Text("\r");
            break;
        }
        // Letters and digits type through their character events: the engine types a printable key's
        // character from its key press as well, which would type it twice.
        if ((event.code >= 'A' && event.code <= 'Z') || (event.code >= '0' && event.code <= '9'))
            break;
        const uint32_t keysym = WebView_KeysymForKey(event.code);
        if (keysym != 0)
            kit->Key(keysym, down);
        break;
    }
    case INPUT_CHAR:
    {
        char text[5];
        if (CharacterText(event.code, text))
            kit->Text(text);
        break;
    }
    default:
        break;
    }
}

void CWebViewHost::PushInput(const InputEvent& event)
{
    Impl& m = *mImpl;
    // The one gate of the page's input, whatever state hands it over: a page the player does not see hears
    // nothing, neither behind the offline screen nor behind a round or a menu, nor once it has gone offline.
    if (!m.started)
        return;
    const bool seen = m.drawn && gFrameNumber.load() - m.drawnFrame <= 1;
    if (seen)
        m.NoteHeld(event);
    else if (!m.TakeOwedRelease(event))
        return;
    // The page's position of the event: the event's y counts from the bottom of the window, the page's from
    // its top.
    const int windowWidth = gRenderer && gRenderer->GetWidth() > 0 ? gRenderer->GetWidth() : m.viewWidth;
    const int windowHeight = gRenderer && gRenderer->GetHeight() > 0 ? gRenderer->GetHeight() : m.viewHeight;
    InputEvent mapped = event;
    mapped.x = static_cast<int>(static_cast<int64_t>(event.x) * m.viewWidth / windowWidth);
    mapped.y = static_cast<int>(static_cast<int64_t>(windowHeight - event.y) * m.viewHeight / windowHeight);

    std::lock_guard<std::mutex> guard(gWebHandOffLock);
    const int next = (m.writeIndex + 1) % kInputRing;
    // A full ring gives up its oldest event: the newest input is what the player sees answered.
    if (next == m.readIndex)
        m.readIndex = (m.readIndex + 1) % kInputRing;
    m.ring[m.writeIndex] = mapped;
    m.writeIndex = next;
}
