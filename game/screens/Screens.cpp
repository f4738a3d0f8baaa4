/*
 * Creates the game's screen states from their class names and offers this, with a few start-up and
 * sound services, through one shared interface object. A request to that object goes to the free
 * function, which searches a constant table and calls the matching entry's factory. Nothing here
 * keeps the states it makes.
 */
#include "game/screens/Screens.h"

#include "game/screens/CourseCatalog.h"
#include "game/screens/GameState.h"
#include "game/screens/LoadingState.h"
#include "game/screens/MainMenuState.h"
#include "game/screens/OptionsCtpState.h"
#include "game/screens/OptionsHolesState.h"
#include "game/screens/OptionsMenuState.h"
#include "game/screens/OptionsPracticeState.h"
#include "game/screens/SettingsState.h"
#include "game/screens/SplashState.h"
#include "game/screens/StateBase.h"

#include <cstring>

namespace
{
// Gives each constructor a plain function address, which a table can hold. T must derive from
// CState and take these two arguments; the caller receives a raw pointer from new.
template <class T>
CState* Make(const char* name, const char* guiFile)
{
    return new T(name, guiFile);
}

struct StateClass
{
    const char* className;
    CState* (*make)(const char* name, const char* guiFile);
};

// The state classes by name; a class missing here gets the start-up's placeholder. The online lobby
// ("CState_OnlineWEB") belongs to the online side, which the shell adds to these.
const StateClass kStateClasses[] = {
    {"CState_Game", Make<CState_Game>},
    {"CState_Loading", Make<CState_Loading>},
    {"CState_Exiting", Make<CState_Exiting>},
    {"CState_Splash", Make<CState_Splash>},
    {"CState_SpecialLongdrive", Make<CState_SpecialLongdrive>},
    {"CState_MainMenu", Make<CState_MainMenu>},
    {"CState_OptionsMenu", Make<CState_OptionsMenu>},
    {"CState_OptionsHoles", Make<CState_OptionsHoles>},
    {"CState_Settings", Make<CState_Settings>},
    {"CState_OptionsCTPMenu", Make<CState_OptionsCTPMenu>},
    {"CState_OptionsPracticeMenu", Make<CState_OptionsPracticeMenu>},
};

class CGameScreens : public IGameScreens
{
public:
    void LoadUserId() override { Profile_LoadUserId(); }
    void AcquireClickSound(const char* path) override { Screens_AcquireClickSound(path); }
    void ReleaseClickSound() override { Screens_ReleaseClickSound(); }
    // Both numbers are ignored, so a scan is requested the same way whatever range is passed.
    void ScanCourses(int, int) override { CourseCatalog_Request(true); }
    CState* CreateState(const char* className, const char* name, const char* guiFile) override
    {
        return Screens_CreateState(className, name, guiFile);
    }
};

CGameScreens gGameScreensImpl;
}  // namespace

IGameScreens& Screens_Get()
{
    return gGameScreensImpl;
}

CState* Screens_CreateState(const char* className, const char* name, const char* guiFile)
{
    // Must come before the search, since strcmp may not be given null.
    if (!className)
        return nullptr;
    // The match is exact and case-sensitive: "cstate_game" finds nothing and yields null, like a
    // null name.
    for (const StateClass& c : kStateClasses)
        if (std::strcmp(c.className, className) == 0)
            return c.make(name, guiFile);
    return nullptr;
}
