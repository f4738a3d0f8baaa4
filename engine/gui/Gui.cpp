/*
 * Holds one GUI document: its atlases, font slots, cursor image and the tree of frames it owns.
 * Load parses the XML, replaces the old document, and reads atlases, fonts, cursor and frames in
 * that order, so that images can be found by name while frames are built; links between frames are
 * resolved once the whole tree exists. Each frame, Update advances the tree and Render collects
 * the visible frames, sorts them by overlap and texture, and draws them. Several members point
 * into the tree without owning it, so a frame about to disappear has to be taken out of them
 * through ForgetFrame.
 */
#include "engine/gui/Gui.h"

#include "engine/core/ConsoleVar.h"
#include "engine/core/DebugText.h"
#include "engine/core/Localization.h"
#include "engine/core/Log.h"
#include "engine/core/StrUtils.h"
#include "engine/core/Xml.h"
#include "engine/framework/Input.h"
#include "engine/framework/Window.h"
#include "engine/gui/GuiFrameControls.h"
#include "engine/gui/GuiFrameList.h"
#include "engine/gui/GuiFrameText.h"
#include "engine/render/Batcher.h"
#include "engine/render/FontRenderer.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/Texture.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

// Turns off both Update and Render, so timers and layout stand still as well.
CConsoleVar Zek::gui_Enabled("gui_Enabled", true);
// Works as a one-shot: Update saves the document once and sets it back to false.
CConsoleVar Zek::gui_SaveCurrent("gui_SaveCurrent", false);
CConsoleVar Zek::gui_Dbg("gui_Dbg", false);
CConsoleVar Zek::gui_SortFrames("gui_SortFrames", 1, 1, -1);

namespace Zek
{

namespace
{

// Null gives an empty string. Folding covers ASCII only, so other characters must match exactly.
std::string LowerAscii(const char* text)
{
    std::string lower(text ? text : "");
    for (char& c : lower)
        c = ToLowerAscii(c);
    return lower;
}

}  // namespace

// Atlas image names folded to lower case: the atlas and image index of the first image of each name, in
// the order the lookup visits them.
struct CGui::AtlasIndex
{
    // The pair is the index into mAtlases and then into that atlas's images, so the atlas arrays
    // must not change while the index is in use.
    std::unordered_map<std::string, std::pair<int, int>> images;
};

// Each uid's first frame in depth-first pre-order, as the walk from the root finds it.
struct CGui::UidIndex
{
    std::unordered_map<uint32_t, CGuiFrame*> frames;
};

// Written at the end of Update and shown by Render's debug line. An Update that returns early
// leaves the previous value.
float gGuiLastUpdateMs = 0.0f;

namespace
{
// Frame trees deeper than this come only from damaged or hostile files;
// refusing them keeps the recursive reader off the end of the stack.
constexpr int kMaxFrameDepth = 128;
// Counts the CreateFrameFromElement calls now inside each other. It is shared by all documents,
// and each call must lower it again after reading.
int gCreateDepth = 0;
// Allows two XML levels for each frame level and two more around them: 128 frame levels need at
// least 258.
static_assert(kGuiXmlMaxDepth >= 2 * kMaxFrameDepth + 2, "a file holds frame trees as deep as the reader takes");

double NowMs()
{
    using namespace std::chrono;
    // The steady clock does not jump when the system time is changed, so differences stay
    // meaningful.
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

Vector2i RenderTargetSize()
{
    return gRenderer ? gRenderer->GetSize() : Vector2i(0, 0);
}
}  // namespace

CGui::CGui() = default;

CGui::~CGui()
{
    Clear();
    for (TArray<CGuiFrame*>& list : mDrawLists)
        list.FreeStorage();
    mPopups.FreeStorage();
    mAtlases.FreeStorage();
}

void CGui::Clear()
{
    // Comes first, while the tree still exists, so whatever SetFocus does with the old frame meets
    // a live object.
    SetFocus(nullptr);
    mPath = "";
    // Equal read and write positions mean an empty ring.
    mEventRead = mEventWrite = 0;
    mHot = nullptr;
    mHover = nullptr;
    // The lists point into the tree about to go.
    for (TArray<CGuiFrame*>& list : mDrawLists)
        list.Clear();
    mPopups.Clear();
    CGuiFrame* root = mRoot;
    // Cleared before the delete, so code running from the frames' destructors finds no root rather
    // than a half-destroyed tree.
    mRoot = nullptr;
    delete root;
    mAtlases.Clear();
    for (int i = 0; i < kGuiFontSlots; ++i)
        SetFont(i, nullptr);
}

// Takes ownership of the new root and deletes the old tree. Passing the current root does nothing,
// since deleting it would leave mRoot pointing at freed memory.
void CGui::SetRoot(CGuiFrame* root)
{
    if (root == mRoot)
        return;
    CGuiFrame* old = mRoot;
    mRoot = root;
    delete old;
}

// Drops every reference this document holds to the frame, but neither deletes it nor looks at its
// children.
void CGui::ForgetFrame(CGuiFrame* frame)
{
    if (mHot == frame)
        mHot = nullptr;
    if (mHover == frame)
        mHover = nullptr;
    if (mFocus == frame)
        mFocus = nullptr;
    for (TArray<CGuiFrame*>& list : mDrawLists)
    {
        const int i = list.IndexOf(frame);
        if (i >= 0)
            list.RemoveAtShift(i);
    }
    const int p = mPopups.IndexOf(frame);
    if (p >= 0)
        mPopups.RemoveAtShift(p);
    // The owner would be handed a freed frame: queued events for it go, the others keep their order, and
    // an event already popped (still in the owner's hands until the next push) loses its pointer.
    int kept = mEventRead;
    // Compacts the ring in place. With events for A, X and B in slots 0 to 2, forgetting X moves B
    // to slot 1 and the write position from 3 to 2. The target never passes the slot being read,
    // so no waiting event is overwritten, even when the ring wraps.
    for (int i = mEventRead; i != mEventWrite; i = (i + 1) % kGuiEventRing)
    {
        if (mEvents[i].frame == frame)
            continue;
        if (kept != i)
            mEvents[kept] = mEvents[i];
        kept = (kept + 1) % kGuiEventRing;
    }
    mEventWrite = kept;
    for (GuiEvent& event : mEvents)
        if (event.frame == frame)
            event.frame = nullptr;
}

// ---- Files ----

bool CGui::Load(const char* path)
{
    // Owns the parsed XML until the end of the function, so nodes may be used during the whole
    // read but not kept after it.
    auto doc = std::make_unique<CXmlDocument>();
    XmlLimits limits;
    // The limits have to be set before LoadFile, as they bound the parse itself.
    limits.maxNodes = kGuiXmlMaxNodes;
    limits.maxDepth = kGuiXmlMaxDepth;
    doc->SetLimits(limits);
    CXmlNode* root = path ? doc->LoadFile(path, FILE_KIND_GUI) : nullptr;
    if (!root)
    {
        gLog.Warning("Could not load gui: '%s'", path ? path : "");
        return false;
    }
    // The old document goes only after the new file has parsed, so a failed load leaves the
    // current GUI as it was.
    if (mRoot || mAtlases.Count() > 0)
        Clear();
    // Set before ReadHeader, because font and image names resolve against this file's folder.
    mPath = path;
    ReadHeader(root);
    // A newer version only brings a warning; what this reader knows is still loaded.
    if (mVersion > kGuiVersion)
        gLog.Warning("Trying to load gui file '%s' with version %d. Expected version %d", path, mVersion, kGuiVersion);
    // Runs after the whole tree is read, since an effect may name a frame that appears later in
    // the file.
    if (mRoot)
        ResolveEffectFrames(mRoot);
    return true;
}

// Always writes the current format, so mVersion is raised even for a document loaded from an older
// one. mPath stays as it was: saving elsewhere does not change the folder that names resolve
// against.
bool CGui::Save(const char* path, bool asShown)
{
    mVersion = kGuiVersion;
    auto doc = std::make_unique<CXmlDocument>();
    WriteHeader(*doc, asShown);
    return doc->SaveFile(path);
}

void CGui::ReadHeader(CXmlNode* root)
{
    mVersion = root->GetAttributeInt("Ver", 0);
    mUidCounter = static_cast<int>(root->GetAttributeUInt("Uid", 0));

    if (CXmlNode* atlases = root->FindElement("Atlases"))
    {
        const int n = atlases->CountElements();
        // The arrays get their full size at once, so the references taken below are not moved by
        // later growth.
        mAtlases.SetCount(n);
        for (int i = 0; i < n; ++i)
        {
            const CXmlNode* a = atlases->GetElement(i);
            GuiAtlas& atlas = mAtlases[i];
            atlas.name = a->GetAttribute("Name", "Error");
            atlas.width = a->GetAttributeInt("Width", 0);
            atlas.height = a->GetAttributeInt("Height", 0);
            CXmlNode* images = const_cast<CXmlNode*>(a);
            const int m = images->CountElements();
            atlas.images.SetCount(m);
            for (int j = 0; j < m; ++j)
            {
                const CXmlNode* e = images->GetElement(j);
                GuiAtlasImage& image = atlas.images[j];
                image.name = e->GetAttribute("Name", "Error");
                image.x = e->GetAttributeInt("x", 0);
                image.y = e->GetAttributeInt("y", 0);
                image.w = e->GetAttributeInt("w", 0);
                image.h = e->GetAttributeInt("h", 0);
            }
        }
    }

    // Speeds up the image lookups made while the cursor and frames load. emplace ignores a name
    // already present, so "Button" in atlas 0 beats "button" in atlas 1, the same answer as
    // FindAtlasImage's plain scan.
    AtlasIndex index;
    for (int i = 0; i < mAtlases.Count(); ++i)
        for (int j = 0; j < mAtlases[i].images.Count(); ++j)
            index.images.emplace(LowerAscii(mAtlases[i].images[j].name.GetBuffer()), std::make_pair(i, j));
    // Points at a local, so it has to be cleared before this function ends.
    mAtlasIndex = &index;

    // From version 6 on, names are stored relative to the GUI file. For older files, font names
    // are converted first, because SetFont always resolves against that folder, while images are
    // loaded by the name as written.
    const bool relativeNames = mVersion >= 6;
    if (CXmlNode* fonts = root->FindElement("Fonts"))
    {
        const int n = fonts->CountElements();
        for (int i = 0; i < n; ++i)
        {
            const CXmlNode* f = fonts->GetElement(i);
            const char* name = f->GetAttribute("Name", "");
            if (relativeNames)
                SetFont(f->GetAttributeInt("Slot", 0), name);
            else
                SetFont(f->GetAttributeInt("Slot", 0), MakeRelativeToGui(name).GetBuffer());
        }
    }

    // Read after the index is set, so the cursor can come from an atlas.
    LoadImage(root->GetAttribute("Cursor", ""), mCursor, relativeNames);

    if (CXmlNode* frame = root->FindElement("Frame"))
    {
        // Deletes an existing tree before the new one is built, which lets the next line assign
        // mRoot directly.
        SetRoot(nullptr);
        mRoot = CreateFrameFromElement(frame, true);
    }
    mAtlasIndex = nullptr;
}

// Mirrors ReadHeader and appends the frame tree. Names are written in their stored form, not as
// resolved paths.
void CGui::WriteHeader(CXmlDocument& doc, bool asShown)
{
    CXmlNode* root = doc.NewElement("Gui");
    doc.SetRoot(root);
    root->AddAttributeInt("Ver", mVersion);
    root->AddAttributeUInt("Uid", static_cast<uint32_t>(mUidCounter));
    if (!mCursor.name.IsEmpty())
        root->AddAttribute("Cursor", mCursor.name.GetBuffer());

    if (mAtlases.Count() > 0)
    {
        CXmlNode* atlases = root->AddElement("Atlases");
        for (const GuiAtlas& atlas : mAtlases)
        {
            // An atlas without images is left out, so it does not survive a save and reload.
            if (atlas.images.Count() == 0)
                continue;
            CXmlNode* a = atlases->AddElement("Atlas");
            a->AddAttribute("Name", atlas.name.GetBuffer());
            a->AddAttributeInt("Width", atlas.width);
            a->AddAttributeInt("Height", atlas.height);
            for (const GuiAtlasImage& image : atlas.images)
            {
                CXmlNode* e = a->AddElement("Image");
                e->AddAttribute("Name", image.name.GetBuffer());
                e->AddAttributeInt("x", image.x);
                e->AddAttributeInt("y", image.y);
                e->AddAttributeInt("w", image.w);
                e->AddAttributeInt("h", image.h);
            }
        }
    }

    // Found out beforehand so that a document without fonts gets no empty Fonts element.
    bool anyFont = false;
    for (const GuiFontSlot& slot : mFonts)
        anyFont = anyFont || slot.fontId >= 0;
    if (anyFont)
    {
        CXmlNode* fonts = root->AddElement("Fonts");
        for (int i = 0; i < kGuiFontSlots; ++i)
        {
            if (mFonts[i].fontId < 0)
                continue;
            CXmlNode* f = fonts->AddElement("Font");
            // The slot number is written because empty slots are skipped. Fonts in slots 0 and 3
            // give two elements that return to slots 0 and 3.
            f->AddAttributeInt("Slot", i);
            f->AddAttribute("Name", mFonts[i].name.GetBuffer());
        }
    }

    // A document without a tree is written as its header alone.
    if (mRoot)
        root->AppendChild(mRoot->Write(doc, asShown));
}

// ---- Frames ----

CGuiFrame* CGui::CreateFrameFromXml(const char* tag)
{
    const CStr t(tag ? tag : "");
    CGuiFrame* frame = nullptr;
    if (t == "Frame")
        frame = new CGuiFrame(this);
    else if (t == "Text")
        frame = new CGuiFrame_Text(this);
    else if (t == "CheckBox")
        frame = new CGuiFrame_CheckBox(this);
    else if (t == "List")
        frame = new CGuiFrame_List(this);
    else if (t == "EditBox")
        frame = new CGuiFrame_EditBox(this);
    else if (t == "ComboBox")
        frame = new CGuiFrame_ComboBox(this);
    else
    {
        gLog.Report(CLog::Report_Warning, "Unknown gui element type: '%s'", t.GetBuffer());
        return nullptr;
    }
    // The tag serves as the first name, so a new Text frame is called "Text" until something
    // renames it.
    frame->SetName(t.GetBuffer());
    return frame;
}

// Returns null for a missing element, an editor-only frame, a tree too deep or an unknown tag, so
// callers must expect null. The frame is created before its contents are read, and the caller
// takes it over.
CGuiFrame* CGui::CreateFrameFromElement(CXmlNode* element, bool readUids)
{
    if (!element)
        return nullptr;
    // Checked before anything is created, so the children of an editor-only frame are dropped with
    // it. An element without the attribute is judged by the default flags.
    if (element->GetAttributeUInt("FrameFlags", kGuiDefaultFrameFlags) & (1u << GFF_EDITOR_ONLY))
        return nullptr;
    // The outermost frame enters with a count of 0, so 128 nested levels are accepted and the next
    // one is refused.
    if (gCreateDepth >= kMaxFrameDepth)
    {
        gLog.Warning("Gui frame tree deeper than %d levels in '%s': the deeper "
                     "frames are left out",
                     kMaxFrameDepth, mPath.GetBuffer());
        return nullptr;
    }
    CGuiFrame* frame = CreateFrameFromXml(element->GetName());
    if (!frame)
        return nullptr;
    // Raised only around Read, where nested frames are created through this same function.
    ++gCreateDepth;
    frame->Read(element, readUids);
    --gCreateDepth;
    return frame;
}

// Gives the same names as the tags CreateFrameFromXml accepts. Other values, such as a search for
// no particular type, get the text used in the warning of FindFrame.
const char* CGui::TypeName(int type)
{
    switch (type)
    {
    case GUI_FRAME:
        return "Frame";
    case GUI_TEXT:
        return "Text";
    case GUI_LIST:
        return "List";
    case GUI_CHECKBOX:
        return "CheckBox";
    case GUI_EDITBOX:
        return "EditBox";
    case GUI_COMBOBOX:
        return "ComboBox";
    default:
        return "Any Type";
    }
}

CGuiFrame* CGui::FindFrame(const char* name, int type, bool warn)
{
    CGuiFrame* found = mRoot ? mRoot->FindChild(name, type) : nullptr;
    if (!found && warn)
        gLog.Report(CLog::Report_Warning, "Warning. Could not find frame '%s' of type '%s' in gui '%s'",
                    name ? name : "", TypeName(type), mPath.GetBuffer());
    return found;
}

// Searches the frame itself and then its children in order, so the first of several frames with
// the same uid wins. A null start means the root.
CGuiFrame* CGui::FindFrameByUid(uint32_t uid, CGuiFrame* start)
{
    CGuiFrame* frame = start ? start : mRoot;
    if (!frame)
        return nullptr;
    // The index covers the whole tree, so it may answer only for the root. A search from another
    // frame has to stay inside that branch and walks it.
    if (mUidIndex && frame == mRoot)
    {
        const auto found = mUidIndex->frames.find(uid);
        return found != mUidIndex->frames.end() ? found->second : nullptr;
    }
    if (frame->GetUid() == uid)
        return frame;
    for (int i = 0; i < frame->GetChildCount(); ++i)
        if (CGuiFrame* found = FindFrameByUid(uid, frame->GetChild(i)))
            return found;
    return nullptr;
}

void CGui::ResolveEffectFrames(CGuiFrame* frame)
{
    if (!frame)
        return;
    // A nested call uses the index already built. Without a root there is nothing to index, and
    // the frames are walked directly.
    if (mUidIndex || !mRoot)
    {
        ResolveEffectsOf(frame);
        return;
    }
    UidIndex index;
    TArray<CGuiFrame*> stack;
    // Indexes the whole tree even if only a branch is being resolved, as effects may point outside
    // it.
    stack.Add(mRoot);
    while (stack.Count() > 0)
    {
        CGuiFrame* f = stack[stack.Count() - 1];
        stack.RemoveLast();
        index.frames.emplace(f->GetUid(), f);
        // Pushed last to first so that the first child is popped first. For children A and B, A
        // and everything below it come before B, which makes duplicate uids resolve as in
        // FindFrameByUid.
        for (int i = f->GetChildCount() - 1; i >= 0; --i)
            stack.Add(f->GetChild(i));
    }
    // The index is a local, so the pointer is valid only for the walk below, and the tree must not
    // change meanwhile.
    mUidIndex = &index;
    ResolveEffectsOf(frame);
    mUidIndex = nullptr;
}

void CGui::ResolveEffectsOf(CGuiFrame* frame)
{
    frame->ResolveEffects();
    for (int i = 0; i < frame->GetChildCount(); ++i)
        ResolveEffectsOf(frame->GetChild(i));
}

// ---- Resources for frames ----

void CGui::SetFont(int slot, const char* name)
{
    // A slot number outside the table, as a file may contain, is ignored.
    if (slot < 0 || slot >= kGuiFontSlots)
        return;
    GuiFontSlot& s = mFonts[slot];
    // A null or empty name stops here and leaves the slot unused. The old name may remain, but
    // fontId below 0 is what marks a slot as empty, also when saving.
    s.fontId = -1;
    if (!name || !name[0])
        return;
    // The slot keeps the relative name for saving, while the font renderer gets the resolved path.
    s.name = name;
    s.fontId = gFontRenderer.AddFont(ResolveFromGui(name).GetBuffer());
}

GuiFontSlot* CGui::GetFontSlot(int slot)
{
    return slot >= 0 && slot < kGuiFontSlots ? &mFonts[slot] : nullptr;
}

// Uses the index while a file loads and scans the atlases otherwise. Both ignore ASCII case and
// take the first match. False can also mean that the name exists but its atlas texture could not
// be had.
bool CGui::FindAtlasImage(const char* name, GuiImage& image)
{
    if (!name || !name[0])
        return false;
    if (mAtlasIndex)
    {
        const auto found = mAtlasIndex->images.find(LowerAscii(name));
        if (found == mAtlasIndex->images.end())
            return false;
        const GuiAtlas& atlas = mAtlases[found->second.first];
        return TakeAtlasImage(atlas, atlas.images[found->second.second], image);
    }
    for (const GuiAtlas& atlas : mAtlases)
        for (const GuiAtlasImage& entry : atlas.images)
            if (entry.name.CompareNoCase(name) == 0)
                return TakeAtlasImage(atlas, entry, image);
    return false;
}

bool CGui::TakeAtlasImage(const GuiAtlas& atlas, const GuiAtlasImage& entry, GuiImage& image)
{
    Texture* texture = gRenderer ? gResourceFactory.GetTexture(atlas.name.GetBuffer(), kGuiTextureFilter,
                                                               kGuiTextureWrap, kGuiTextureFlags, false, 0)
                                 : nullptr;
    if (!texture)
        return false;
    // Released only once the new texture is there, so a failure leaves the image untouched.
    image.ReleaseTexture();
    image.texture = texture;
    // Coordinates use the texture's real size, not the one written in the file, and at least 1 to
    // avoid dividing by zero. In a 256 by 128 texture, an entry at (64, 32) sized 32 by 16 runs
    // from (0.25, 0.25) to (0.375, 0.375).
    const float tw = static_cast<float>(texture->width > 0 ? texture->width : 1);
    const float th = static_cast<float>(texture->height > 0 ? texture->height : 1);
    image.uv0 = Vector2(static_cast<float>(entry.x) / tw, static_cast<float>(entry.y) / th);
    image.uv1 = Vector2(static_cast<float>(entry.x + entry.w) / tw, static_cast<float>(entry.y + entry.h) / th);
    image.size = Vector2i(entry.w, entry.h);
    return true;
}

// Tries the atlases first and then a file of that name. The result tells whether an image was
// named, not whether it has a texture: true also comes back without a renderer or when the file
// gave none, so users must check image.texture.
bool CGui::LoadImage(const char* name, GuiImage& image, bool relative)
{
    image.ReleaseTexture();
    // The name is kept as given even if no texture is found, so saving writes it back.
    image.name = name ? name : "";
    image.size = Vector2i(0, 0);
    image.uv0 = Vector2(0.0f, 0.0f);
    image.uv1 = Vector2(1.0f, 1.0f);
    if (image.name.IsEmpty())
        return false;
    if (FindAtlasImage(name, image))
        return true;
    if (!gRenderer)
        return true;
    const CStrL path = relative ? ResolveFromGui(name) : CStrL(name);
    image.texture =
        gResourceFactory.GetTexture(path.GetBuffer(), kGuiTextureFilter, kGuiTextureWrap, kGuiTextureFlags, true, 0);
    if (image.texture)
        image.size = Vector2i(image.texture->width, image.texture->height);
    return true;
}

void CGui::DrawCursor(int x, int y) const
{
    if (!mCursor.texture)
        return;
    // An atlas cursor shows its own sub-rectangle of the atlas; a file its whole texture.
    Draw2D_TexturedRectUV(static_cast<float>(x), static_cast<float>(y - mCursor.size.y),
                          static_cast<float>(mCursor.size.x), static_cast<float>(mCursor.size.y), mCursor.uv0.x,
                          mCursor.uv0.y, mCursor.uv1.x, mCursor.uv1.y, mCursor.texture, Color(255, 255, 255, 255),
                          true);
}

// The counterpart of ResolveFromGui: this one shortens a path for storing, the other turns a
// stored name into one that can be opened. Both take the folder from mPath and treat null as an
// empty path.
CStrL CGui::MakeRelativeToGui(const char* path) const
{
    return MakeRelativePath(mPath.GetPath().GetBuffer(), path ? path : "");
}

CStrL CGui::ResolveFromGui(const char* path) const
{
    return ResolveRelativePath(mPath.GetPath().GetBuffer(), path ? path : "");
}

// ---- Per frame ----

void CGui::Update(float dt)
{
    if (!gui_Enabled.GetBool())
        return;
    if (gui_SaveCurrent.GetBool())
    {
        // The document as it stands: what is shown, the texts, and every frame where it is now.
        Save("curr_gui.gui", true);
        gui_SaveCurrent.SetBool(false);
    }
    const double start = NowMs();
    if (gui_Dbg.GetBool())
    {
        if (mFocus)
            AddDebugText("Focus: %s", mFocus->GetName().GetBuffer());
        if (mHot)
            AddDebugText("Hot: %s", mHot->GetName().GetBuffer());
    }
    if (!mRoot)
        return;
    const Vector2i target = RenderTargetSize();
    // A new window size moves frames laid out relative to it, so layouts are marked for
    // recalculation and effects take new base layouts to work from.
    if (target.x != mLastTargetSize.x || target.y != mLastTargetSize.y)
    {
        mLastTargetSize = target;
        CGuiFrame::MarkLayoutDirty(mRoot, 2);
        // A local struct with a static method allows the recursion that a plain lambda cannot do
        // by its own name.
        struct Capture
        {
            static void Run(CGuiFrame* f)
            {
                f->CaptureEffectBaseLayouts();
                for (int i = 0; i < f->GetChildCount(); ++i)
                    Run(f->GetChild(i));
            }
        };
        Capture::Run(mRoot);
    }
    const uint32_t generation = Localization_GetVersion();
    // Any difference counts, not only a higher number. It makes texts built from the earlier
    // strings refresh throughout the tree.
    if (generation != mLocalizationGeneration)
    {
        mLocalizationGeneration = generation;
        mRoot->InvalidateTextTree();
    }
    mRoot->UpdateTree(dt);
    // Done after the tree update, so a hot or hover frame set during it does not outlast disabled
    // input.
    if (!mInputEnabled)
        mHot = mHover = nullptr;
    // This timer runs down to hide the cursor, while the two below measure time passed.
    mCursorTimer -= dt;
    mCaretTimer += dt;
    mDoubleClickTimer += dt;
    gGuiLastUpdateMs = static_cast<float>(NowMs() - start);
}

// Appends visible frames in tree order and returns whether skip was reached. A hidden frame hides
// its whole branch, while one that neither draws nor reacts is left out but its children are still
// visited.
bool CGui::Collect(CGuiFrame* frame, TArray<CGuiFrame*>& list, CGuiFrame* skip, const Vector2i& target)
{
    if (!frame->IsVisible())
        return false;
    if (frame == skip)
        return true;
    if (frame->HasFlag(GFF_DRAWS) || frame->HasFlag(GFF_INTERACTIVE))
    {
        Vector2i pos, size;
        frame->GetScreenRect(pos, size);
        // Leaves out only the frame itself when it lies off the screen, since a child may reach
        // back into view.
        if (pos.x + size.x >= 0 && pos.y + size.y >= 0 && pos.x < target.x && pos.y < target.y)
            list.Add(frame);
    }
    bool met = false;
    for (int i = frame->FirstDrawnChild(); i < frame->GetChildCount(); ++i)
        met = Collect(frame->GetChild(i), list, skip, target) || met;
    return met;
}

// Puts each frame one layer above the highest earlier frame it overlaps, then sorts by layer and
// texture. A panel gets 0, a button on it 1, its label 2, and a separate panel elsewhere 0 again.
// Frames within a layer do not overlap, so grouping them by texture saves draw calls without
// changing the picture. Every pair is compared, so the cost grows with the square of the frame
// count.
void CGui::SortDrawList(TArray<CGuiFrame*>& list)
{
    const Texture* fontAtlas = gFontRenderer.GetAtlasTexture();
    const int n = list.Count();
    for (int i = 0; i < n; ++i)
    {
        CGuiFrame* f = list[i];
        Vector2i pi, si;
        f->GetScreenRect(pi, si);
        int layer = 0;
        // Only earlier frames are compared. Their layers were already set in this pass, which is
        // why SetSortInfo belongs inside the outer loop.
        for (int j = 0; j < i; ++j)
        {
            CGuiFrame* g = list[j];
            Vector2i pj, sj;
            g->GetScreenRect(pj, sj);
            // Strict comparisons: frames that only share an edge do not overlap and can stay in
            // one layer.
            if (pi.x < pj.x + sj.x && pi.y < pj.y + sj.y && pj.x < pi.x + si.x && pj.y < pi.y + si.y)
                layer = std::max(layer, g->GetLayer() + 1);
        }
        // The layer has to fit the eight top bits of the key.
        if (layer > 255)
            layer = 255;
        uint32_t texture = 0;
        if (f->GetType() == GUI_TEXT)
        {
            // Text is drawn from the font atlas, so that texture decides its group rather than the
            // frame's own look.
            const GuiFontSlot* slot = static_cast<CGuiFrame_Text*>(f)->GetFontSlot();
            if (slot && slot->fontId >= 0 && fontAtlas)
                texture = fontAtlas->name;
        }
        else if (const Texture* t = f->GetStateLook(false).texture)
            texture = t->name;
        // Layer 2 with texture 5 gives 0x02000500: the layer always outweighs the texture.
        f->SetSortInfo(static_cast<uint8_t>(layer), static_cast<uint32_t>(layer) << 24 | (texture & 0xFFFFu) << 8);
    }
    // Stability keeps frames with equal keys in tree order.
    std::stable_sort(list.begin(), list.end(),
                     [](const CGuiFrame* a, const CGuiFrame* b) { return a->GetSortKey() < b->GetSortKey(); });
}

void CGui::Render()
{
    if (!gui_Enabled.GetBool() || !mRoot)
        return;
    int drawCallsBefore = 0;
    const bool debug = gui_Dbg.GetBool();
    if (debug)
    {
        // Flushes what was batched earlier, so those draw calls are not counted as the GUI's.
        Draw2D_End();
        if (gRenderer)
            drawCallsBefore = gRenderer->GetStats().drawCalls;
    }
    const double start = NowMs();
    double phase = start;

    TArray<CGuiFrame*>& list = mDrawLists[0];
    list.Clear();
    // The focused list of an open combo box is held back in the first pass and collected on its
    // own afterwards.
    CGuiFrame* skip = nullptr;
    if (mFocus && mFocus->GetType() == GUI_LIST && static_cast<CGuiFrame_List*>(mFocus)->mComboBoxOwner)
        skip = mFocus;
    const Vector2i target = RenderTargetSize();
    // An open drop-down list comes last: drawn on top and hit first.
    if (Collect(mRoot, list, skip, target))
        Collect(skip, list, nullptr, target);
    const double collectMs = NowMs() - phase;
    phase = NowMs();

    // Sorting keeps the drop-down above what it covers: being collected last, it gets a higher
    // layer than each frame it overlaps.
    SortDrawList(list);
    const double sortMs = NowMs() - phase;

    for (CGuiFrame* f : list)
        if (f->HasFlag(GFF_DRAWS))
            f->Draw(false);

    // Mode 1 hides the system cursor, and the GUI then draws its own until the time runs out in
    // Update. Any other mode refills the timer, so the drawn cursor appears as soon as the system
    // one is hidden.
    if (Input_GetCursorMode() != 1)
        mCursorTimer = kGuiCursorSeconds;
    else if (mCursorTimer > 0.0f)
        DrawCursor(gInputState.mouseX, gInputState.mouseY);
    // Sends out the remaining batch before the draw calls are counted below.
    Draw2D_End();

    if (debug)
    {
        const int drawCalls = gRenderer ? gRenderer->GetStats().drawCalls - drawCallsBefore : 0;
        AddDebugText("Gui Update: %.3fms, Render: %.3fms (Collect: R:%.3fms, Sort: "
                     "%.3fms), Drawcalls: %d\n",
                     gGuiLastUpdateMs, NowMs() - start, collectMs, sortMs, drawCalls);
    }
}

}  // namespace Zek
