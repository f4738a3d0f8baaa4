#pragma once
// Every text the HUD's status line can show for a hardware type (the setting "Hardware"), in English, as the
// game makes them: the keyboard test mode's line (whatever the test provider reports); for every other type
// the device's last report, through every status code the shot sources push (Killbox_GetStatusLook); and, for
// the sources that can be cut off from their device (GetFaultText), their words, the server that cannot listen
// with the widest address and port the settings allow. The English texts must be loaded (Localization_Load).

#include "engine/core/Localization.h"
#include "game/screens/GolfHudKillbox.h"
#include "game/shotinput/DataProvider.h"
#include "game/shotinput/DataProvider_Kormlund.h"

#include <set>
#include <string>

// The widest address and port of "Cannot listen on ...".
constexpr const char* kWidestListenAddress = "255.255.255.255:65535";

inline std::set<std::string> HudStatusWords(int hardware)
{
    std::set<std::string> words;
    const auto english = [](const char* text) { return std::string(Localization_Expand(text).GetBuffer()); };
    if (hardware == HARDWARE_PC)
    {
        words.insert(english(Killbox_StatusLineText(true, "")));
        return words;
    }
    // The codes of the status queue, the course game's start (9) and codes no source should push.
    for (int code = -1; code <= 10; ++code)
        if (const char* text = Killbox_GetStatusLook(code).text; text && *text)
            words.insert(english(text));
    if (hardware == HARDWARE_KORMLUND)
    {
        words.insert(kKormlundNoNetworkText);
        words.insert(std::string(kKormlundCannotListenText) + kWidestListenAddress);
    }
    return words;
}
