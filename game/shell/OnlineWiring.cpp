#include "game/shell/OnlineWiring.h"

#include "game/online/OnlineClient.h"
#include "game/online/OnlineStore.h"
#include "game/screens/Settings.h"

namespace
{
// The service's addresses and the stores' key.
void ReadOnlineSettings(const Zek::CXmlNode* root)
{
    OnlineSettings_Read(root);
    OnlineStoreSettings_Read(root);
}

void WriteOnlineSettings(Zek::CXmlNode* root)
{
    OnlineSettings_Write(root);
    OnlineStoreSettings_Write(root);
}
}  // namespace

void OnlineWiring_InstallSettings()
{
    Settings_SetLayerHooks(ReadOnlineSettings, WriteOnlineSettings);
}
