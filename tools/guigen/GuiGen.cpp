// guigen <run folder> <font folder>: the game screens' content, generated at build time into the run folder:
//   content_parvane/guis/HV/*.gui               the screen documents (".gui" version 7, written by the
//                                               GUI library itself)
//   content_parvane/guis/HV/gui_atlas.png       the atlas every document shares (check boxes, arrows, logo,
//                                               user icon, lie pictures)
//   content_parvane/textures/gui_cursor.png     the mouse pointer every document draws
//   content_parvane/textures/menu_background.png the course picture behind the menus
//   content_parvane/textures/minimap/*.png      the minimap's icons (flag, flags pointing aside, tee, ball)
//                                               and the range screen's coloured target flags
//   content_parvane/textures/circle_10.png      the ring under the pointer in the range's target view
//   content_parvane/textures/HV/KelvaneLogo.png the logo on the flags of the pins
//   content_parvane/fonts/DejaVuSans*.ttf       the screens' two faces, copied from the font folder
//   content_parvane/localization/eng.xml        the English texts of the screens' "$$" keys
//   content_parvane/sounds/click.ogg            the click of a pressed button
// The pictures and documents are the same on every run.

#include "tools/guigen/GuiArt.h"
#include "tools/guigen/GuiHudPieces.h"
#include "tools/guigen/GuiScreens.h"
#include "tools/guigen/GuiStyle.h"

#include "engine/core/Xml.h"
#include "engine/gui/Gui.h"
#include "engine/render/FontRenderer.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace
{

constexpr const char* kGuiFolder = "content_parvane/guis/HV";
constexpr const char* kAtlasFile = "gui_atlas.png";
// The pointer, as the documents name it and where it lies in the run folder.
constexpr const char* kCursorName = "../../textures/gui_cursor.png";
constexpr const char* kCursorPath = "content_parvane/textures/gui_cursor.png";
constexpr const char* kFontFiles[2] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"};
constexpr int kClickRate = 22050;

struct Document
{
    const char* file;
    void (*build)(Zek::CGui&);
};

const Document kDocuments[] = {
    {"splash.gui", GuiGen::BuildSplash},
    {"mainmenu.gui", GuiGen::BuildMainMenu},
    {"settings.gui", GuiGen::BuildSettings},
    {"options.gui", GuiGen::BuildOptions},
    {"options_ctp.gui", GuiGen::BuildOptionsCtp},
    {"options_holes.gui", GuiGen::BuildOptionsHoles},
    {"options_practice.gui", GuiGen::BuildOptionsPractice},
    {"loading.gui", GuiGen::BuildLoading},
    {"game.gui", GuiGen::BuildGame},
    {"online_web.gui", GuiGen::BuildOnlineWeb},
    {"arcade_target.gui", GuiGen::BuildArcadeTarget},
    {"shotdata_3x3_video.gui", GuiGen::BuildShotData3x3Video},
    {"shotdata_zt3.gui", GuiGen::BuildShotDataZt3},
    {"shotdata_3x4.gui", GuiGen::BuildShotData3x4},
    {"shotdata_3x3.gui", GuiGen::BuildShotData3x3},
};

// The header every document starts from: the shared atlas, the two fonts and the cursor. Written first and
// loaded back, so that the document knows its own path and resolves the font files beside it as the game
// will.
bool WriteHeader(const std::string& path, const GuiGen::Atlas& atlas)
{
    Zek::CXmlDocument doc;
    Zek::CXmlNode* root = doc.NewElement("Gui");
    doc.SetRoot(root);
    root->AddAttributeInt("Ver", Zek::kGuiVersion);
    root->AddAttribute("Cursor", kCursorName);
    Zek::CXmlNode* a = root->AddElement("Atlases")->AddElement("Atlas");
    const std::string atlasName = std::string(kGuiFolder) + "/" + kAtlasFile;
    a->AddAttribute("Name", atlasName.c_str());
    a->AddAttributeInt("Width", atlas.picture.width);
    a->AddAttributeInt("Height", atlas.picture.height);
    for (const GuiGen::AtlasEntry& e : atlas.entries)
    {
        Zek::CXmlNode* image = a->AddElement("Image");
        image->AddAttribute("Name", e.name.c_str());
        image->AddAttributeInt("x", e.x);
        image->AddAttributeInt("y", e.y);
        image->AddAttributeInt("w", e.w);
        image->AddAttributeInt("h", e.h);
    }
    Zek::CXmlNode* fonts = root->AddElement("Fonts");
    for (int slot = 0; slot < 2; ++slot)
    {
        Zek::CXmlNode* f = fonts->AddElement("Font");
        f->AddAttributeInt("Slot", slot);
        f->AddAttribute("Name", (std::string("../../fonts/") + kFontFiles[slot]).c_str());
    }
    return doc.SaveFile(path.c_str());
}

bool WriteDocument(const std::string& path, const GuiGen::Atlas& atlas, const Document& document)
{
    if (!WriteHeader(path, atlas))
    {
        std::fprintf(stderr, "guigen: cannot write %s\n", path.c_str());
        return false;
    }
    Zek::CGui gui;
    if (!gui.Load(path.c_str()))
        return false;
    for (int slot = 0; slot < 2; ++slot)
        if (gui.GetFontSlot(slot)->fontId < 0)
        {
            std::fprintf(stderr, "guigen: %s: font %s did not load\n", path.c_str(), kFontFiles[slot]);
            return false;
        }
    document.build(gui);
    if (!gui.Save(path.c_str()))
    {
        std::fprintf(stderr, "guigen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

bool WriteLocalization(const std::string& path)
{
    Zek::CXmlDocument doc;
    Zek::CXmlNode* root = doc.NewElement("Localization");
    doc.SetRoot(root);
    root->AddAttributeBool("RTL", false);
    std::set<std::string> keys;
    for (int t = 0; GuiGen::kTextTables[t]; ++t)
        for (int i = 0; GuiGen::kTextTables[t][i][0]; ++i)
        {
            const char* key = GuiGen::kTextTables[t][i][0];
            if (!keys.insert(key).second)
            {
                std::fprintf(stderr, "guigen: the text key \"%s\" is in two tables\n", key);
                return false;
            }
            root->AddElement(key)->AddNode(Zek::XML_TEXT, GuiGen::kTextTables[t][i][1]);
        }
    return doc.SaveFile(path.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: guigen <run folder> <font folder>\n");
        return 2;
    }
    const fs::path run = argv[1];
    const fs::path fontSource = argv[2];
    const fs::path guis = run / kGuiFolder;
    const fs::path fonts = run / "content_parvane" / "fonts";
    std::error_code ec;
    for (const fs::path& folder :
         {guis, fonts, run / "content_parvane" / "localization", run / "content_parvane" / "sounds",
          run / "content_parvane" / "textures", run / "content_parvane" / "textures" / "minimap",
          run / "content_parvane" / "textures" / "HV"})
        fs::create_directories(folder, ec);
    bool ok = true;

    for (const char* font : kFontFiles)
        if (!fs::copy_file(fontSource / font, fonts / font, fs::copy_options::overwrite_existing, ec))
        {
            std::fprintf(stderr, "guigen: cannot copy %s: %s\n", (fontSource / font).string().c_str(),
                         ec.message().c_str());
            ok = false;
        }

    const GuiGen::Atlas atlas = GuiGen::PaintAtlas();
    ok = GuiGen::SavePicture((run / kCursorPath).string(), GuiGen::PaintCursor()) && ok;
    ok = GuiGen::SavePicture((guis / kAtlasFile).string(), atlas.picture) && ok;
    ok = GuiGen::SavePicture((run / GuiGen::kBackgroundPath).string(), GuiGen::PaintCoursePicture(1280, 720)) && ok;
    ok = GuiGen::SaveRangeIcons(run.string()) && ok;
    ok = GuiGen::SaveSwingPictures(guis.string()) && ok;
    ok = GuiGen::SaveMinimapIcons((run / "content_parvane" / "textures" / "minimap").string()) && ok;
    ok = GuiGen::SavePicture((run / "content_parvane" / "textures" / "HV" / "KelvaneLogo.png").string(),
                             GuiGen::PaintFlagLogo()) &&
         ok;

    // The documents resolve their fonts through the font renderer, which needs its glyph cache.
    if (!gFontRenderer.Init(512, 512))
    {
        std::fprintf(stderr, "guigen: the font renderer did not start\n");
        return 1;
    }
    for (const Document& d : kDocuments)
        ok = WriteDocument((guis / d.file).string(), atlas, d) && ok;
    gFontRenderer.Shutdown();
    gFontRenderer.Clear();

    ok = WriteLocalization((run / "content_parvane" / "localization" / "eng.xml").string()) && ok;
    ok = GuiGen::SaveOgg((run / "content_parvane" / "sounds" / "click.ogg").string(),
                         GuiGen::SynthesizeClick(kClickRate), kClickRate) &&
         ok;
    if (!ok)
    {
        std::fprintf(stderr, "guigen: could not write every file under %s\n", run.string().c_str());
        return 1;
    }
    return 0;
}
