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

// The English texts of every "$$" key the screens show: pairs of key (without "$$") and text, ending with a
// pair of nulls.
extern const char* const kEnglishTexts[][2];

}  // namespace GuiGen
