#pragma once
// The frame trees of the game-screen documents. Each builder fills a document that already holds its
// header (atlas, fonts, cursor) and sets its root. Frame names are the ones the game states look up.

namespace Zek
{
class CGui;
}

namespace GuiGen
{

// The picture behind the menus, as the documents name it (from their folder) and where it lies in the run
// folder.
constexpr const char* kBackgroundFile = "../../textures/menu_background.png";
constexpr const char* kBackgroundPath = "content_parvane/textures/menu_background.png";

void BuildSplash(Zek::CGui& gui);
void BuildMainMenu(Zek::CGui& gui);
void BuildLoading(Zek::CGui& gui);
void BuildOnlineWeb(Zek::CGui& gui);
void BuildGame(Zek::CGui& gui);
void BuildArcadeTarget(Zek::CGui& gui);
void BuildOptions(Zek::CGui& gui);
void BuildOptionsHoles(Zek::CGui& gui);
void BuildOptionsCtp(Zek::CGui& gui);
void BuildOptionsPractice(Zek::CGui& gui);
void BuildSettings(Zek::CGui& gui);
// The shot-data panels of the four layouts: the classic one and the tables of 3 (club data line), 4 and 3
// rows.
void BuildShotData3x3Video(Zek::CGui& gui);
void BuildShotDataZt3(Zek::CGui& gui);
void BuildShotData3x4(Zek::CGui& gui);
void BuildShotData3x3(Zek::CGui& gui);

// The English texts of every "$$" key the screens show: tables of pairs of key (without "$$") and text, each
// ending with a pair of nulls. The menus' table is in GuiTexts.cpp, each part of the HUD keeps its own beside
// its panels; kTextTables lists them all and ends with a null. A key is in one table only.
using TextTable = const char* const (*)[2];
extern const char* const kEnglishTexts[][2];
extern const char* const kHudListTexts[][2];   // GuiHud.cpp
extern const char* const kHudCardTexts[][2];   // GuiHudCard.cpp
extern const char* const kHudMapTexts[][2];    // GuiHudMap.cpp
extern const char* const kHudRangeTexts[][2];  // GuiHudRange.cpp
extern const char* const kSettingsTexts[][2];  // GuiOptionScreens.cpp
extern const TextTable kTextTables[];

}  // namespace GuiGen
