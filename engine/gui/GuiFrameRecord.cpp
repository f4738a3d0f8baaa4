// The frame record of a ".gui" file: the element a frame and its subtree are
// written as, and the reader for every file version (1-2 without layout, 3-4
// with the layout in the flag word, 5+ with "Keys").

#include "engine/core/Localization.h"
#include "engine/core/Xml.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiEffect.h"
#include "engine/gui/GuiFrame.h"
#include "engine/render/Material.h"
#include "engine/render/Video.h"

#include <cstdio>

namespace Zek
{

namespace
{
const Color kWhite(255, 255, 255, 255);
const Color kDisabledDefault(255, 255, 255, 128);
// The position is the image slot, and the state look takes 0 as normal, 1 as hot and 2 as checked.
// Reordering the names would move the images of existing files to other slots.
const char* const kImageKeys[4] = {"Img", "ImgHot", "ImgChecked", "ImgClosed"};
// Floats of relative keys are written bit-exactly.
constexpr int kExactFloat = 1;

Vector2 DefaultPos(uint32_t)
{
    return Vector2(0.0f, 0.0f);
}

// The default depends on the unit of the size. Write and Read both call this with the key's own
// flags and must get the same answer, because a size equal to the default is left out of the file.
Vector2 DefaultSize(uint32_t flags)
{
    return ((flags >> GKF_REL_SIZE) & 1u) ? Vector2(1.0f, 1.0f) : Vector2(50.0f, 50.0f);
}

// Relative values are fractions and stay floats, while pixel values are written as whole numbers.
void WriteKeyValue(CXmlNode* node, const char* name, const Vector2& value, const Vector2& def, bool relative)
{
    if (relative)
        node->AddAttributeVec2IfChanged(name, value, def, kExactFloat);
    else
        node->AddAttributeVec2iIfChanged(name, Vector2i(value), Vector2i(def));
}

// Counterpart of WriteKeyValue: relative has to come from the same flag as when writing, or a
// fraction would be read as whole pixels.
Vector2 ReadKeyValue(const CXmlNode* node, const char* name, const Vector2& def, bool relative)
{
    if (relative)
        return node->GetAttributeVec2(name, def);
    const Vector2i v = node->GetAttributeVec2i(name, Vector2i(def));
    return Vector2(v.x, v.y);
}

// Versions without a number are read by the rules of version 5.
bool IsLegacyVersion(int version)
{
    return version == 3 || version == 4;
}
bool HasKeysElement(int version)
{
    // Versions 1 and 2 match neither this test nor IsLegacyVersion, so Read leaves the layout and
    // the blend kind of such a frame as they were.
    return version >= 5 || version <= 0;
}
}  // namespace

// Builds the element of this frame and calls itself for the children. Saving also touches the live
// frame: its layout is turned left-to-right for the duration, and the legacy bits in mFlags are
// rewritten for good.
CXmlNode* CGuiFrame::Write(CXmlDocument& doc, bool asShown)
{
    // Files always hold the left-to-right layout.
    const bool unmirrored = mMirrored;
    if (unmirrored)
        MirrorLayout();

    CXmlNode* el = doc.NewElement(GetTypeName());
    if (mName.NotEquals(GetTypeName()))
        el->AddAttribute("Name", mName.GetBuffer());

    // The flags of each key now tell whether its values are relative, so the old bits are not
    // saved beside them.
    mFlags &= ~((1u << GFF_LEGACY_REL_POS) | (1u << GFF_LEGACY_REL_SIZE));

    CXmlNode* keys = el->AddElement("Keys");
    // A count of 1 is left out, and Read takes 1 when it finds none.
    keys->AddAttributeIntIfChanged("Count", mKeyCount, 1);
    for (int i = 0; i < mKeyCount; ++i)
    {
        // Changes to mLayout that are not yet stored in mKeys reach the file just with asShown,
        // and then for the active key alone.
        const GuiLayoutKey& key = asShown && i == mActiveKey ? mLayout : mKeys[i];
        CXmlNode* k = keys->AddElement("Key");
        k->AddAttributeUIntIfChanged("Flags", key.flags, kGuiDefaultKeyFlags);
        WriteKeyValue(k, "Pos", key.pos, DefaultPos(key.flags), key.TestFlag(GKF_REL_POS));
        WriteKeyValue(k, "Size", key.size, DefaultSize(key.flags), key.TestFlag(GKF_REL_SIZE));
    }

    // Has to come before "FrameFlags" is written. GUI_BLEND_BLEND is saved twice, as this bit and
    // as the "Blend" text, and Read tests the bit first, so a stale bit would win over the text.
    if (mBlendKind == GUI_BLEND_BLEND)
        mFlags |= 1u << GFF_LEGACY_BLEND;
    else
        mFlags &= ~(1u << GFF_LEGACY_BLEND);
    el->AddAttributeIntIfChanged("HotResize", mHotResize, 0);
    el->AddAttributeIntIfChanged("CornerRadius", mCornerRadius, 0);
    el->AddAttributeIntIfChanged("RoundCorner", mRoundCorners, 15);
    el->AddAttributeUIntIfChanged("FrameFlags", mFlags, kGuiDefaultFrameFlags);
    el->AddAttributeIntIfChanged("Patch9", mPatch9, -1);
    el->AddAttributeBoolIfChanged("MirrorImageForRTL", mMirrorImageForRtl, false);
    if (mBlendKind != GUI_BLEND_OPAQUE)
        el->AddAttribute("Blend", BlendKindName(mBlendKind));
    el->AddAttributeUInt("Uid", mUid);

    // The type's own keys go on the same element as the common ones, so a type must not reuse an
    // attribute name written here.
    WriteTypeKeys(el);

    // The colour defaults have to equal those in Read: a white base colour is not written and
    // comes back as white only through the default there.
    el->AddAttributeColorIfChanged("Col", mColors.base, kWhite);
    el->AddAttributeColorIfChanged("ColTop", mColors.top, kWhite);
    el->AddAttributeColorIfChanged("ColHot", mColors.hot, kWhite);
    el->AddAttributeColorIfChanged("ColDisabled", mColors.disabled, kDisabledDefault);
    el->AddAttributeColorIfChanged("ColChecked", mColors.checked, kWhite);
    el->AddAttributeBoolIfChanged("ColGradient", mColors.gradient, false);
    for (int i = 0; i < 4; ++i)
        if (!mImages[i].name.IsEmpty())
            el->AddAttribute(kImageKeys[i], mImages[i].name.GetBuffer());
    if (mVideo)
    {
        const CStrL path = mDocument ? mDocument->MakeRelativeToGui(mVideo->GetName().GetBuffer())
                                     : CStrL(mVideo->GetName().GetBuffer());
        el->AddAttribute("Video", path.GetBuffer());
        el->AddAttributeBoolIfChanged("VideoLoop", mVideo->IsLooping(), true);
    }

    if (mChildren.Count() > 0)
    {
        CXmlNode* children = el->AddElement("Children");
        children->AddAttributeIntIfChanged("Count", mChildren.Count(), 1);
        // Walks mChildren, so a list saves its template but not the items made from it.
        for (CGuiFrame* child : mChildren)
            children->AppendChild(child->Write(doc, asShown));
    }

    // Turns the live layout back once the keys and the children are written.
    if (unmirrored)
        MirrorLayout();

    el->AddAttributeBoolIfChanged("CanTriggerEffect", mCanTriggerEffect, true);
    el->AddAttributeBoolIfChanged("CanTriggerParentEffect", mCanTriggerParentEffect, true);
    if (HasEffects())
    {
        CXmlNode* effects = el->AddElement("Effects");
        for (int k = 0; k < 2; ++k)
        {
            const CEffect* effect = mEffectSlots[k].effect;
            if (!effect)
                continue;
            char tag[16];
            // The number is the slot plus 1 and empty slots leave a gap, so an effect alone in
            // slot 1 is written as "Effect2" and Read can tell which slot it came from.
            std::snprintf(tag, sizeof(tag), "Effect%d", k + 1);
            CXmlNode* e = effects->AddElement(tag);
            e->AddAttributeInt("ID", effect->mId);
            // Read needs the type to create the effect before it can hand over the effect's own
            // keys.
            e->AddAttributeInt("Type", effect->mTypeCode);
            e->AddAttributeInt("ActivationType", effect->mActivationType);
            e->AddAttribute("Name", effect->mName.GetBuffer());
            effect->WriteKeys(e);
        }
    }
    return el;
}

// Takes its flags from mFlags, so "FrameFlags" has to be read before this is called.
void CGuiFrame::ReadLegacyLayout(const CXmlNode* element)
{
    SetKeyFlag(GKF_REL_POS, HasFlag(GFF_LEGACY_REL_POS));
    SetKeyFlag(GKF_REL_SIZE, HasFlag(GFF_LEGACY_REL_SIZE));
    // Pairs the bits by offset, so both enums have to keep these four next to each other and in
    // the same order.
    for (int i = 0; i < 4; ++i)
        SetKeyFlag(GKF_LEFT + i, HasFlag(GFF_LEGACY_LEFT + i));
    // Relative values have attribute names of their own in these versions, "PosRel" and "SizeRel";
    // in the newer form the key flags tell how "Pos" and "Size" are to be read.
    if (HasKeyFlag(GKF_REL_POS))
        mLayout.pos = element->GetAttributeVec2("PosRel", Vector2(0.0f, 0.0f));
    else
        mLayout.pos = ReadKeyValue(element, "Pos", Vector2(0.0f, 0.0f), false);
    if (HasKeyFlag(GKF_REL_SIZE))
        mLayout.size = element->GetAttributeVec2("SizeRel", Vector2(1.0f, 1.0f));
    else
        mLayout.size = ReadKeyValue(element, "Size", Vector2(50.0f, 50.0f), false);
    // An old record holds a single layout, which becomes key 0. The count and the active key are
    // set before SaveLayoutKey is called.
    mKeyCount = 1;
    mActiveKey = 0;
    SaveLayoutKey();
    MarkLayoutDirty(this, 2);
}

// Loads the flags first because the layout depends on them, then the type keys, colours, images
// and children, and turns the layout for right-to-left after that. Missing attributes get the
// defaults that Write compares with. Children the frame already has are not removed.
void CGuiFrame::Read(CXmlNode* element, bool readUid)
{
    const int version = mDocument ? mDocument->GetVersion() : kGuiVersion;

    SetName(element->GetAttribute("Name", GetTypeName()));
    mHotResize = element->GetAttributeInt("HotResize", 0);
    mCornerRadius = static_cast<uint8_t>(element->GetAttributeInt("CornerRadius", 0));
    mRoundCorners = static_cast<uint8_t>(element->GetAttributeInt("RoundCorner", 15));
    mFlags = element->GetAttributeUInt("FrameFlags", kGuiDefaultFrameFlags);
    mMirrorImageForRtl = element->GetAttributeBool("MirrorImageForRTL", false);
    mPatch9 = element->GetAttributeInt("Patch9", -1);
    // With readUid false the frame keeps the uid it has; the flag is passed on, so the children
    // are treated alike.
    if (readUid)
        mUid = element->GetAttributeUInt("Uid", mUid);

    if (IsLegacyVersion(version))
        ReadLegacyLayout(element);
    else if (HasKeysElement(version))
    {
        // A record without "Keys", or with fewer keys than its "Count", keeps the
        // default key for what is missing.
        GuiLayoutKey defaults;
        // Resets the whole array and not just the keys about to be read, so nothing of an earlier
        // layout remains.
        for (GuiLayoutKey& key : mKeys)
            key = defaults;
        mKeyCount = 1;
        if (CXmlNode* keys = element->FindElement("Keys"))
        {
            int count = keys->GetAttributeInt("Count", 1);
            const int present = keys->CountElements();
            // Limited by the array size and then by the elements present, so that both accesses in
            // the loop stay in range: a "Count" of 3 with two keys reads two. A "Count" of 0 reads
            // none, and mKeyCount still becomes 1 with the default key.
            if (count > kGuiMaxLayoutKeys)
                count = kGuiMaxLayoutKeys;
            if (count > present)
                count = present;
            for (int i = 0; i < count; ++i)
            {
                const CXmlNode* k = keys->GetElement(i);
                GuiLayoutKey& key = mKeys[i];
                // Read before the values, because the flags decide the unit of both and the
                // default size.
                key.flags = k->GetAttributeUInt("Flags", kGuiDefaultKeyFlags);
                key.pos = ReadKeyValue(k, "Pos", DefaultPos(key.flags), key.TestFlag(GKF_REL_POS));
                key.size = ReadKeyValue(k, "Size", DefaultSize(key.flags), key.TestFlag(GKF_REL_SIZE));
            }
            mKeyCount = count < 1 ? 1 : count;
        }
        // Comes after the array is filled, so that key 0 is made active with the values just read.
        SetActiveKey(0);
        // A frame with this bit loses GFF_DRAWS too: DrawTree no longer draws the frame itself,
        // though it can still go on to its children.
        if (HasFlag(GFF_LEGACY))
            mFlags &= ~((1u << GFF_LEGACY) | (1u << GFF_DRAWS));
        // Covers the four bits that ReadLegacyLayout copies into the key. Here the key flags come
        // from the file, so the old bits are just removed.
        const uint32_t legacyAnchors = 0xFu << GFF_LEGACY_LEFT;
        if (mFlags & legacyAnchors)
            mFlags &= ~legacyAnchors;
        // The bit comes before the text, in line with Write. Versions 1 to 4 do not reach this
        // point, so their blend kind stays as it was.
        if (HasFlag(GFF_LEGACY_BLEND))
            mBlendKind = GUI_BLEND_BLEND;
        else
            mBlendKind = BlendKindFromText(element->GetAttribute("Blend", ""));
    }

    ReadTypeKeys(element);

    mColors.base = element->GetAttributeColor("Col", kWhite);
    mColors.top = element->GetAttributeColor("ColTop", kWhite);
    mColors.hot = element->GetAttributeColor("ColHot", kWhite);
    mColors.disabled = element->GetAttributeColor("ColDisabled", kDisabledDefault);
    mColors.checked = element->GetAttributeColor("ColChecked", kWhite);
    mColors.gradient = element->GetAttributeBool("ColGradient", false);

    // Below version 6, and for a file without a version number, SetImage is told that the names
    // are not relative, and no video is read.
    const bool relativeNames = version >= 6;
    for (int i = 0; i < 4; ++i)
        SetImage(element->GetAttribute(kImageKeys[i], ""), i, relativeNames);
    if (relativeNames)
    {
        SetVideo(element->GetAttribute("Video", ""));
        if (mVideo)
            mVideo->SetLoop(element->GetAttributeBool("VideoLoop", true));
    }

    // Child frames are created by the document, so a frame without one reads its own data and no
    // children.
    if (mDocument)
    {
        if (IsLegacyVersion(version))
        {
            // In versions 3 and 4 the child frames lie directly under the frame's element, with no
            // "Children" element between. An element that yields no frame is passed over.
            const int n = element->CountElements();
            mChildren.Reserve(mChildren.Count() + n, false);
            for (int i = 0; i < n; ++i)
                if (CGuiFrame* child = mDocument->CreateFrameFromElement(element->GetElement(i), readUid))
                    AddChild(this, child);
        }
        else if (CXmlNode* children = element->FindElement("Children"))
        {
            // "Count" is an upper limit: three elements without a "Count" give one child, and a
            // "Count" of 5 with three elements gives three.
            int count = children->GetAttributeInt("Count", 1);
            const int present = children->CountElements();
            if (count > present)
                count = present;
            for (int i = 0; i < count; ++i)
                if (CGuiFrame* child = mDocument->CreateFrameFromElement(children->GetElement(i), readUid))
                    AddChild(this, child);
        }
    }

    // The file holds the left-to-right layout, so a right-to-left language needs it turned.
    // Comparing with mMirrored keeps a layout that already faces the right way from being turned
    // again.
    if (Localization_IsRightToLeft() != mMirrored)
        MirrorLayout();

    mCanTriggerEffect = element->GetAttributeBool("CanTriggerEffect", true);
    mCanTriggerParentEffect = element->GetAttributeBool("CanTriggerParentEffect", true);

    if (CXmlNode* effects = element->FindElement("Effects"))
    {
        for (int k = 1; k <= 2; ++k)
        {
            char tag[16];
            std::snprintf(tag, sizeof(tag), "Effect%d", k);
            const CXmlNode* e = effects->FindElement(tag);
            if (!e)
                continue;
            const int id = e->GetAttributeInt("ID", 0);
            const int type = e->GetAttributeInt("Type", 0);
            const int activation = e->GetAttributeInt("ActivationType", 0);
            const char* name = e->GetAttribute("Name", "Effect");
            // Set before CreateEffect, and it stays in the slot even when no effect is created.
            mEffectSlots[k - 1].activationType = activation;
            CEffect* effect = CreateEffect(this, type);
            if (!effect)
                continue;
            // CreateEffect gets just the frame and the type, so the common fields are filled in
            // here before the effect reads its own keys.
            effect->mId = id;
            effect->mActivationType = activation;
            effect->mName = name;
            effect->ReadKeys(e);
        }
    }
}

}  // namespace Zek
