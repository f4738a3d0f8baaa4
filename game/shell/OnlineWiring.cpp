/*
 * Joins the online side to the settings file and to the game screens. Two hooks pass the settings'
 * root element to the online modules, and a thin IGameScreens wrapper makes the lobby state itself
 * and forwards everything else to Screens_Get. The hooks have to be in place before the settings
 * are loaded, or the online values are not read.
 */
#include "game/shell/OnlineWiring.h"

#include "game/online/DownloadWorker.h"
#include "game/online/OnlineClient.h"
#include "game/online/OnlineLobbyState.h"
#include "game/online/OnlineStore.h"
#include "game/online/WebView.h"
#include "game/screens/Screens.h"
#include "game/screens/Settings.h"

#include <cstring>

namespace
{
// The service's addresses, the stores' key, the download limit and the page time-out.
void ReadOnlineSettings(const Zek::CXmlNode* root)
{
    OnlineSettings_Read(root);
    OnlineStoreSettings_Read(root);
    DownloadSettings_Read(root);
    WebViewSettings_Read(root);
}

// Covers the same four modules as ReadOnlineSettings; a module added to one belongs in the other
// too, or its values do not survive a save and a load.
void WriteOnlineSettings(Zek::CXmlNode* root)
{
    OnlineSettings_Write(root);
    OnlineStoreSettings_Write(root);
    DownloadSettings_Write(root);
    WebViewSettings_Write(root);
}

// The screens' own, with the lobby of the online side, which the screens cannot make themselves.
class COnlineGameScreens : public IGameScreens
{
public:
    // Screens_Get is asked at each call and no reference is kept, so constructing the global
    // wrapper does not depend on the screens existing yet.
    void LoadUserId() override { Screens_Get().LoadUserId(); }
    void AcquireClickSound(const char* path) override { Screens_Get().AcquireClickSound(path); }
    void ReleaseClickSound() override { Screens_Get().ReleaseClickSound(); }
    void ScanCourses(int a, int b) override { Screens_Get().ScanCourses(a, b); }
    CState* CreateState(const char* className, const char* name, const char* guiFile) override
    {
        // The class name has to match exactly; a null name skips the comparison and goes to the
        // screens.
        if (className && std::strcmp(className, "CState_OnlineWEB") == 0)
            return new CState_OnlineWEB(name, guiFile);
        return Screens_Get().CreateState(className, name, guiFile);
    }
};

COnlineGameScreens gOnlineGameScreens;
}  // namespace

void OnlineWiring_InstallSettings()
{
    Settings_SetLayerHooks(ReadOnlineSettings, WriteOnlineSettings);
}

IGameScreens& OnlineWiring_Screens()
{
    return gOnlineGameScreens;
}
