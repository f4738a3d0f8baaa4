#pragma once
// The online side in the shell: its settings ("OnlineServiceUrl", "OnlineStagingUrl", "OnlineStoreKey",
// "OnlineDownloadMaxMB", "OnlineDownloadFolderMaxMB", "OnlineDownloadKeepFreeMB", "OnlinePageTimeout") are read
// and written with the other settings of "settings.xml", the golf play reaches the game service through
// gOnlineGolfLink and the web view host through gWebGui, both installed by Game_Init, and the online lobby
// ("CState_OnlineWEB") is made with the game screens.

class IGameScreens;

// Installs the online side's settings hooks; the program entry calls it before Settings_Load.
void OnlineWiring_InstallSettings();

// The game screens of the program: the online lobby for the class "CState_OnlineWEB", everything else the
// screens' own (Screens_Get).
IGameScreens& OnlineWiring_Screens();
