// The GUI document: the file header by version, the frame factory, atlases and
// font slots, saving, and the collection and sort of the draw list.

#include "GuiFixtures.h"
#include "GuiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Zek;

namespace
{

class GuiDocumentTest : public GuiFixture
{
protected:
    static int IndexIn(const TArray<CGuiFrame*>& list, const CGuiFrame* f)
    {
        return list.IndexOf(const_cast<CGuiFrame*>(f));
    }
};

TEST_F(GuiDocumentTest, HeaderVersionsAndTheFactory)
{
    const struct
    {
        const char* what;
        std::string text;
        bool hasRoot;
        const char* log;  // a line the load must log, or null
    } cases[] = {
        {"version 8", "<Gui Ver=\"8\"><Frame/></Gui>", true, "with version 8. Expected version 7"},
        {"another root tag", "<Screen Ver=\"7\"><Frame/></Screen>", true, nullptr},
        {"no Frame element", "<Gui Ver=\"7\"/>", false, nullptr},
        {"lower-case frame", "<Gui Ver=\"7\"><frame/></Gui>", false, "Unknown gui element type: 'frame'"},
        {"editor-only root", "<Gui Ver=\"7\"><Frame FrameFlags=\"117\"/></Gui>", false, nullptr},
    };
    for (const auto& c : cases)
    {
        CGui gui;
        ASSERT_TRUE(LoadText(gui, c.text)) << c.what;
        EXPECT_EQ(gui.GetRoot() != nullptr, c.hasRoot) << c.what;
        if (c.log)
        {
            EXPECT_TRUE(LogHas(c.log)) << c.what;
        }
    }
    CGui gui;
    EXPECT_FALSE(gui.Load((mDir.Path() + "/missing.gui").c_str()));
    EXPECT_TRUE(LogHas("Could not load gui: '"));

    // A frame costs the GUI far more than its record costs the file: a document of more than 100,000
    // elements is refused by the reader, with the file named.
    std::string many = "<Gui Ver=\"7\"><Frame><Children Count=\"100000\">";
    for (int i = 0; i < 100000; ++i)
        many += "<Frame/>";
    CGui big;
    EXPECT_FALSE(LoadText(big, many + "</Children></Frame></Gui>", "many.gui"));
    EXPECT_TRUE(LogHas("many.gui' refused: more than 100000 nodes (elements and texts)"));
    EXPECT_EQ(big.GetRoot(), nullptr);
}

TEST_F(GuiDocumentTest, EditorOnlyRecordsAndUidsOfTheFixture)
{
    CGui gui;
    ASSERT_TRUE(LoadText(gui, GuiFixtures::V7()));
    EXPECT_EQ(gui.FindFrame("EditorOnly", GUI_ANY, false), nullptr);
    EXPECT_EQ(gui.FindFrame("UnderEditorOnly", GUI_ANY, false), nullptr);
    EXPECT_EQ(gui.GetRoot()->GetChildCount(), 9);
    EXPECT_EQ(gui.FindFrameByUid(9), gui.FindFrame("NameBox", GUI_EDITBOX, false));
    // Frames created after the load get uids above the file's counter and the
    // frames it created.
    CGuiFrame later(&gui);
    EXPECT_GT(later.GetUid(), 40u);
    EXPECT_EQ(gui.FindFrame("Nothing", GUI_TEXT, true), nullptr);
    EXPECT_TRUE(LogHas("Warning. Could not find frame 'Nothing' of type 'Text' in gui '"));
}

TEST_F(GuiDocumentTest, FontNamesFollowTheHeaderVersion)
{
    const std::string font = mDir.Path() + "/fonts/f.ttf";
    for (int version : {0, 5, 6, 7})
    {
        CGui gui;
        const std::string ver = version ? " Ver=\"" + std::to_string(version) + "\"" : "";
        ASSERT_TRUE(LoadText(gui, "<Gui" + ver + "><Fonts><Font Slot=\"3\" Name=\"" + font + "\"/></Fonts></Gui>"));
        // Versions up to 5 (and files without a number) store the name relative to
        // the document.
        EXPECT_STREQ(gui.GetFontSlot(3)->name.GetBuffer(), version >= 6 ? font.c_str() : "fonts/f.ttf") << version;
        EXPECT_LT(gui.GetFontSlot(3)->fontId, 0);
    }
    CGui gui;
    EXPECT_EQ(gui.GetFontSlot(-1), nullptr);
    EXPECT_EQ(gui.GetFontSlot(8), nullptr);
    gui.SetFont(8, "x.ttf");
    gui.SetFont(-1, "x.ttf");
    gui.SetFont(2, "");
    EXPECT_LT(gui.GetFontSlot(2)->fontId, 0);
}

TEST_F(GuiDocumentTest, AtlasImagesMatchIgnoringCaseWithTheirSubRectangle)
{
    MakeTexture("./atlas.png", 256, 128);
    CGui gui;
    ASSERT_TRUE(LoadText(gui, GuiFixtures::V7()));
    GuiImage image;
    ASSERT_TRUE(gui.FindAtlasImage("STAR", image));
    EXPECT_FLOAT_EQ(image.uv0.x, 0.25f);
    EXPECT_FLOAT_EQ(image.uv0.y, 0.0f);
    EXPECT_FLOAT_EQ(image.uv1.x, 0.5f);
    EXPECT_FLOAT_EQ(image.uv1.y, 0.25f);
    EXPECT_EQ(image.size.x, 64);
    EXPECT_EQ(image.size.y, 32);
    EXPECT_FALSE(gui.FindAtlasImage("", image));
    EXPECT_FALSE(gui.FindAtlasImage("moon", image));
    // The star frame is sized from its atlas entry.
    EXPECT_EQ(gui.FindFrame("Star", GUI_FRAME, false)->GetScreenSize().x, 64);

    // The first atlas holding a name wins; an atlas whose texture does not load
    // makes the lookup fail.
    MakeTexture("second.png", 100, 100);
    CGui two;
    ASSERT_TRUE(LoadText(two, "<Gui Ver=\"7\"><Atlases><Atlas Name=\"second.png\"><Image "
                              "Name=\"a\" x=\"50\" w=\"50\" h=\"10\"/>"
                              "</Atlas><Atlas Name=\"./atlas.png\"><Image Name=\"A\" "
                              "w=\"1\" h=\"1\"/><Image Name=\"b\"/>"
                              "</Atlas><Atlas Name=\"nowhere.png\"><Image "
                              "Name=\"c\"/></Atlas></Atlases>"
                              "<Frame Name=\"F\" Img=\"A\" ImgHot=\"B\"/></Gui>"));
    ASSERT_TRUE(two.FindAtlasImage("a", image));
    EXPECT_FLOAT_EQ(image.uv0.x, 0.5f);
    EXPECT_FALSE(two.FindAtlasImage("c", image));
    // While the file is read its frames find their images through an index of the atlases, by the same
    // rules: the first atlas holding the name ignoring case.
    const GuiImage& img = two.GetRoot()->GetImage(0);
    EXPECT_FLOAT_EQ(img.uv0.x, 0.5f);
    EXPECT_EQ(img.size, Vector2i(50, 10));
    EXPECT_EQ(two.GetRoot()->GetImage(1).size, Vector2i(0, 0)) << "\"b\" of the second atlas, 0 x 0";
    EXPECT_TRUE(two.GetRoot()->GetImage(1).texture != nullptr);
}

TEST_F(GuiDocumentTest, SaveWritesVersionSevenWithoutUnloadedSlotsOrImagelessAtlases)
{
    CGui gui;
    ASSERT_TRUE(LoadText(gui, GuiFixtures::V5()));
    EXPECT_EQ(gui.GetVersion(), 5);
    const std::string path = mDir.File("saved.gui");
    ASSERT_TRUE(gui.Save(path.c_str()));
    std::string text = ReadText(path);
    EXPECT_EQ(text.rfind("<Gui Ver=\"7\"", 0), 0u) << text;

    CGui full;
    ASSERT_TRUE(LoadText(full, GuiFixtures::V7()));
    ASSERT_TRUE(full.Save(path.c_str()));
    text = ReadText(path);
    EXPECT_EQ(text.find("unused.png"), std::string::npos);
    EXPECT_EQ(text.find("<Fonts"),
              std::string::npos);  // the font renderer is not running: slot 0 is
                                   // unloaded
    EXPECT_NE(text.find("<Atlas Name=\"./atlas.png\""), std::string::npos);

    // A document without a tree is written as its header alone.
    CGui empty;
    ASSERT_TRUE(empty.Save(path.c_str()));
    EXPECT_EQ(ReadText(path), "<Gui Ver=\"7\" Uid=\"0\"/>");
}

// A frame the game moved after the document was laid out: saved as a document it stands at its stored place,
// saved as shown (what "gui_SaveCurrent" writes) where it is now; the document itself keeps both.
TEST_F(GuiDocumentTest, SavedAsShownAMovedFrameStandsWhereItIsNow)
{
    CGui gui;
    ASSERT_TRUE(LoadText(gui, GuiFixtures::V7()));
    CGuiFrame* title = gui.FindFrame("Title", GUI_TEXT, false);
    ASSERT_NE(title, nullptr);
    const GuiLayoutKey stored = title->GetLayout();
    title->SetPosKey(stored.pos + Vector2(33.0f, 44.0f));
    const std::string path = mDir.File("saved.gui");
    const auto savedPos = [&](bool asShown)
    {
        EXPECT_TRUE(gui.Save(path.c_str(), asShown));
        CGui copy;
        EXPECT_TRUE(copy.Load(path.c_str()));
        CGuiFrame* f = copy.FindFrame("Title", GUI_TEXT, false);
        return f ? f->GetLayout().pos : Vector2(-1.0f, -1.0f);
    };
    EXPECT_FLOAT_EQ(savedPos(false).x, stored.pos.x);
    EXPECT_FLOAT_EQ(savedPos(true).x, stored.pos.x + 33.0f);
    EXPECT_FLOAT_EQ(savedPos(true).y, stored.pos.y + 44.0f);
    EXPECT_FLOAT_EQ(title->GetStoredKey(title->GetActiveKey()).pos.x, stored.pos.x);
    EXPECT_FLOAT_EQ(title->GetLayout().pos.x, stored.pos.x + 33.0f);
}

TEST_F(GuiDocumentTest, LoadingIntoADocumentWithATreeClearsItFirst)
{
    CGui gui;
    ASSERT_TRUE(LoadText(gui, GuiFixtures::V7(), "a.gui"));
    CGuiFrame* title = gui.FindFrame("Title", GUI_TEXT, false);
    gui.SetFocus(title);
    ASSERT_TRUE(LoadText(gui, GuiFixtures::V4(), "b.gui"));
    EXPECT_EQ(gui.GetFocusFrame(), nullptr);
    EXPECT_EQ(gui.FindFrame("Title", GUI_ANY, false), nullptr);
    EXPECT_EQ(gui.GetAtlases().Count(), 0);
    ASSERT_NE(gui.FindFrame("Child", GUI_FRAME, false), nullptr);
    // The version 4 layout: relative position (0.25, 0.5), anchored left only.
    EXPECT_EQ(gui.GetRoot()->GetLayout().flags, 17u);
    EXPECT_FLOAT_EQ(gui.GetRoot()->GetLayout().pos.y, 0.5f);
    // A failed load leaves the document as it was.
    EXPECT_FALSE(gui.Load((mDir.Path() + "/none.gui").c_str()));
    EXPECT_NE(gui.FindFrame("Child", GUI_FRAME, false), nullptr);
}

TEST_F(GuiDocumentTest, FramesOutsideTheTargetAreNotListedAndEdgesCount)
{
    CGui gui;
    CGuiFrame* root = new CGuiFrame(&gui);
    root->SetFlags(1u << GFF_VISIBLE | 1u << GFF_ENABLED);
    root->SetSizeKeyInt(Vector2i(1920, 1080));
    gui.SetRoot(root);
    const struct
    {
        Vector2i pos;
        bool listed;
    } cases[] = {
        {{-50, 10}, true},   // right edge at 0
        {{-51, 10}, false},  // right edge at -1
        {{10, -50}, true},  {{10, -51}, false}, {{1919, 10}, true}, {{1920, 10}, false}, {{10, 1080}, false},
    };
    for (const auto& c : cases)
    {
        CGuiFrame* f = new CGuiFrame(&gui);
        f->SetPosKeyInt(c.pos);
        CGuiFrame::AddChild(root, f);
    }
    CGuiFrame* hidden = new CGuiFrame(&gui);
    hidden->SetVisible(false);
    CGuiFrame::AddChild(root, hidden);
    CGuiFrame* inert = new CGuiFrame(&gui);  // neither drawn nor interactive
    inert->SetFlags(1u << GFF_VISIBLE);
    CGuiFrame::AddChild(root, inert);
    gui.Render();
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(IndexIn(gui.GetDrawList(), root->GetChild(i)) >= 0, cases[i].listed) << i;
    EXPECT_LT(IndexIn(gui.GetDrawList(), hidden), 0);
    EXPECT_LT(IndexIn(gui.GetDrawList(), inert), 0);
    EXPECT_LT(IndexIn(gui.GetDrawList(), root), 0);
}

TEST_F(GuiDocumentTest, OverlapLayersAndTextureGroupsSetTheDrawOrder)
{
    Texture* t1 = MakeTexture("t1.png", 4, 4);
    Texture* t2 = MakeTexture("t2.png", 4, 4);
    ASSERT_LT(t1->name, t2->name);
    CGui gui;
    CGuiFrame* root = new CGuiFrame(&gui);
    root->SetFlags(1u << GFF_VISIBLE | 1u << GFF_ENABLED);
    root->SetSizeKeyInt(Vector2i(1920, 1080));
    gui.SetRoot(root);
    auto add = [&](const char* name, Vector2i pos, Vector2i size, const char* image)
    {
        CGuiFrame* f = new CGuiFrame(&gui);
        f->SetName(name);
        f->SetFlag(GFF_SIZE_FROM_IMAGE, false);
        f->SetPosKeyInt(pos);
        f->SetSizeKeyInt(size);
        f->SetImage(image, 0, false);
        CGuiFrame::AddChild(root, f);
        return f;
    };
    // Tree order A (t1), C (t2, over A and B), B (t1), D (t2, apart), E (t2,
    // touches A only at an edge).
    CGuiFrame* a = add("A", {0, 0}, {100, 100}, "t1.png");
    CGuiFrame* c = add("C", {50, 50}, {200, 20}, "t2.png");
    CGuiFrame* b = add("B", {200, 0}, {100, 100}, "t1.png");
    CGuiFrame* d = add("D", {400, 400}, {10, 10}, "t2.png");
    CGuiFrame* e = add("E", {100, 0}, {50, 10}, "t2.png");

    const int callsBefore = gRenderer->GetStats().drawCalls;
    gui.Render();
    const int calls = gRenderer->GetStats().drawCalls - callsBefore;
    EXPECT_EQ(a->GetLayer(), 0);
    EXPECT_EQ(c->GetLayer(), 1);
    EXPECT_EQ(b->GetLayer(), 2);  // B lies under the earlier C
    EXPECT_EQ(d->GetLayer(), 0);
    EXPECT_EQ(e->GetLayer(), 0);
    const TArray<CGuiFrame*>& list = gui.GetDrawList();
    ASSERT_EQ(list.Count(), 5);
    const CGuiFrame* order[5] = {a, d, e, c, b};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(list[i], order[i]) << i;
    // Runs of one texture: A; D, E and C; B. In tree order it would be five.
    EXPECT_EQ(calls, 3);
}

}  // namespace

namespace
{

TEST_F(GuiDocumentTest, SoftwareCursorStaysHiddenWhileTheSystemCursorShows)
{
    MakeTexture("cursor.png", 16, 16);
    CGui gui;
    ASSERT_TRUE(LoadText(gui, "<Gui Ver=\"5\" Cursor=\"cursor.png\"><Frame FrameFlags=\"48\"/></Gui>"));
    ASSERT_NE(gui.GetCursor().texture, nullptr);
    EXPECT_EQ(gui.GetCursor().size.x, 16);
    gui.Update(7.0f);
    EXPECT_LT(gui.GetCursorTimer(), 8.0f);
    const int before = gRenderer->GetStats().drawCalls;
    gui.Render();
    // The system cursor is visible: no cursor quad, and the timer starts over.
    EXPECT_EQ(gRenderer->GetStats().drawCalls, before);
    EXPECT_FLOAT_EQ(gui.GetCursorTimer(), kGuiCursorSeconds);
}

TEST_F(GuiDocumentTest, CursorFromTheAtlasShowsOnlyItsSubRectangle)
{
    // A cursor named after an atlas image: its quad samples that image, not the whole atlas; a cursor file
    // samples its whole texture.
    struct Case
    {
        const char* cursor;
        float u0, v0, u1, v1;
        float w, h;
    };
    const Case cases[] = {{"STAR", 0.25f, 0.0f, 0.5f, 0.25f, 64.0f, 32.0f},
                          {"./cursor.png", 0.0f, 0.0f, 1.0f, 1.0f, 16.0f, 16.0f}};
    MakeTexture("./atlas.png", 256, 128);
    MakeTexture("./cursor.png", 16, 16);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.cursor);
        std::string text = GuiFixtures::V7();
        const size_t at = text.find("Cursor=\"");
        ASSERT_NE(at, std::string::npos);
        const size_t end = text.find('"', at + 8);
        text.replace(at, end - at + 1, std::string("Cursor=\"") + c.cursor + "\"");
        CGui gui;
        ASSERT_TRUE(LoadText(gui, text));
        ASSERT_NE(gui.GetCursor().texture, nullptr);
        ResetBatch();
        gui.DrawCursor(300, 200);
        ASSERT_EQ(gDraw2D.vertices.Count(), 4);
        float u0 = 2, v0 = 2, u1 = -1, v1 = -1, x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (int i = 0; i < 4; ++i)
        {
            const Draw2DVertex& v = gDraw2D.vertices[i];
            u0 = std::min(u0, v.u), u1 = std::max(u1, v.u), v0 = std::min(v0, v.v), v1 = std::max(v1, v.v);
            x0 = std::min(x0, v.x), x1 = std::max(x1, v.x), y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
        }
        EXPECT_FLOAT_EQ(u0, c.u0);
        EXPECT_FLOAT_EQ(v0, c.v0);
        EXPECT_FLOAT_EQ(u1, c.u1);
        EXPECT_FLOAT_EQ(v1, c.v1);
        // The tip at the pointer, the image's own size.
        EXPECT_FLOAT_EQ(x0, 300.0f);
        EXPECT_FLOAT_EQ(x1 - x0, c.w);
        EXPECT_FLOAT_EQ(y1, 200.0f);
        EXPECT_FLOAT_EQ(y1 - y0, c.h);
    }
}

}  // namespace
