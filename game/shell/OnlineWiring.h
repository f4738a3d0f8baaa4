#pragma once
// The online side in the shell: its settings ("OnlineServiceUrl", "OnlineStagingUrl") are read and written
// with the other settings of "settings.xml", and the golf play reaches the game service through
// gOnlineGolfLink, installed by Game_Init.

// Installs the online side's settings hooks; the program entry calls it before Settings_Load.
void OnlineWiring_InstallSettings();
