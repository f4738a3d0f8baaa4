#pragma once
// The frame trees of the eleven game-screen documents. Each builder fills a document that already holds its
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

// The English texts of every "$$" key the screens show: pairs of key (without "$$") and text, ending with a
// pair of nulls.
extern const char* const kEnglishTexts[][2];

}  // namespace GuiGen
