/*
 * Serializes fields to or from the attributes of one XML element, with the direction fixed when
 * the archive is made. Child archives are values that carry the tag and direction on to another
 * element, and the caller's one serialize function walks the same calls both ways. Since defaults
 * are left out on writing, both directions must pass the same default, or an omitted field loads
 * as something else. Adding an attribute never replaces one, and lookups return the first, so each
 * name belongs once in an element.
 */
#include "engine/core/XmlArchive.h"

#include <cstring>

#include "engine/core/Log.h"
#include "engine/core/StrUtils.h"

namespace Zek
{

namespace
{

// Counts the entries before the null that ends the table; a null table has size 0, so no index
// into it passes the range tests.
int TableSize(const char* const* names)
{
    int n = 0;
    while (names && names[n])
        ++n;
    return n;
}

uint8_t UnitToByte(float f)
{
    // Adding 0.5 before the cast rounds to nearest: 0.5 gives 128.0 and so 128, and 1.0 gives
    // 255.5 and so 255. The range test is negated so that NaN, which fails both comparisons, also
    // gives 0 and never reaches the cast to int.
    const float scaled = f * 255.0f + 0.5f;
    if (!(scaled > -2147483648.0f && scaled < 2147483648.0f))
        return 0;
    return static_cast<uint8_t>(static_cast<int>(scaled));
}

Zek::Color UnitsToColor(const float c[4])
{
    return Zek::Color(UnitToByte(c[0]), UnitToByte(c[1]), UnitToByte(c[2]), UnitToByte(c[3]));
}

}  // namespace

CXmlArchive::CXmlArchive(int tag, CXmlNode* node, bool reading)
    : mTag(tag), mNode(node ? node : &gXmlEmptyNode), mReading(reading)
{
}

CXmlArchive CXmlArchive::Child(const char* name)
{
    if (mReading)
        return CXmlArchive(mTag, mNode->FindElement(name), true);
    return CXmlArchive(mTag, mNode->AddElement(name), false);
}

// Reading goes by position alone, so children must be read in the order they were written; the
// name matters only to the writer.
CXmlArchive CXmlArchive::ChildAt(const char* name, int index)
{
    if (mReading)
        return CXmlArchive(mTag, mNode->GetElement(index), true);
    return CXmlArchive(mTag, mNode->AddElement(name), false);
}

// The running index belongs to this archive value and is shared with PolymorphicChild, so both
// kinds of call can be mixed on one parent. A copy of the archive counts on by itself.
CXmlArchive CXmlArchive::NextChild(const char* name)
{
    return ChildAt(name, mRunningIndex++);
}

CXmlArchive CXmlArchive::BeginArray(const char* name, int count)
{
    if (!mReading)
    {
        // The returned archive keeps a count of 0, so a caller's loop over GetCount has nothing to
        // write.
        if (count <= 0)
            return CXmlArchive(mTag, &gXmlEmptyNode, false);
        CXmlArchive array(mTag, mNode->AddElement(name), false);
        array.mNode->AddAttributeInt("Count", count);
        array.mCount = count;
        return array;
    }
    CXmlNode* element = mNode->FindElement(name);
    CXmlArchive array(mTag, element, true);
    if (element)
    {
        // A stored count is taken as it stands and not compared with the children. Without one,
        // three element children give 3, and a missing array element leaves the count at 0.
        array.mCount = element->GetAttributeInt("Count", -1);
        if (array.mCount < 0)
            array.mCount = element->CountElements();
    }
    return array;
}

// Writing with an index outside the table gives the element an empty name, which reads back as
// type 0 with a warning. When reading finds no child at the running index, typeIndex keeps the
// value the caller put there.
CXmlArchive CXmlArchive::PolymorphicChild(int& typeIndex, const char* const* names)
{
    const int index = mRunningIndex++;
    if (!mReading)
    {
        const char* name = typeIndex >= 0 && typeIndex < TableSize(names) ? names[typeIndex] : "";
        return CXmlArchive(mTag, mNode->AddElement(name), false);
    }
    CXmlNode* child = mNode->GetElement(index);
    if (child)
    {
        const char* name = child->GetName();
        const int found = name && name[0] ? FindNameInList(name, names, -1) : -1;
        if (found < 0)
        {
            gLog.Warning("Could not serialize");
            typeIndex = 0;
        }
        else
            typeIndex = found;
    }
    return CXmlArchive(mTag, child, true);
}

void CXmlArchive::Bool(const char* name, bool& field, bool def)
{
    if (mReading)
        field = mNode->GetAttributeBool(name, def);
    else
        mNode->AddAttributeBoolIfChanged(name, field, def);
}

void CXmlArchive::Int(const char* name, int& field, int def)
{
    if (mReading)
        field = mNode->GetAttributeInt(name, def);
    else
        mNode->AddAttributeIntIfChanged(name, field, def);
}

void CXmlArchive::Byte(const char* name, uint8_t& field, uint8_t def)
{
    if (mReading)
        field = static_cast<uint8_t>(mNode->GetAttributeInt(name, def));
    else
        mNode->AddAttributeByteIfChanged(name, field, def);
}

void CXmlArchive::Float(const char* name, float& field, float def, int floatMode)
{
    if (mReading)
        field = mNode->GetAttributeFloat(name, def);
    else
        mNode->AddAttributeFloatIfChanged(name, field, def, floatMode);
}

void CXmlArchive::Vec2(const char* name, Vector2& field, const Vector2& def, int floatMode)
{
    if (mReading)
        field = mNode->GetAttributeVec2(name, def);
    else
        mNode->AddAttributeVec2IfChanged(name, field, def, floatMode);
}

void CXmlArchive::Vec3(const char* name, Vector3& field, const Vector3& def, int floatMode)
{
    if (mReading)
        field = mNode->GetAttributeVec3(name, def);
    else
        mNode->AddAttributeVec3IfChanged(name, field, def, floatMode);
}

void CXmlArchive::Vec4(const char* name, float field[4], const float def[4], int floatMode)
{
    if (mReading)
        mNode->GetAttributeVec4(name, field, def);
    else
        mNode->AddAttributeVec4IfChanged(name, field, def, floatMode);
}

void CXmlArchive::Vec2i(const char* name, Vector2i& field, const Vector2i& def)
{
    if (mReading)
        field = mNode->GetAttributeVec2i(name, def);
    else
        mNode->AddAttributeVec2iIfChanged(name, field, def);
}

void CXmlArchive::String(const char* name, CStringBase& field, const char* def)
{
    if (mReading)
        field = mNode->GetAttribute(name, def);
    else
        mNode->AddAttributeIfChanged(name, field.GetBuffer(), def);
}

void CXmlArchive::Atom(const char* name, CAtom& field, const char* def)
{
    if (mReading)
        field.Assign(mNode->GetAttribute(name, def));
    else
        mNode->AddAttributeIfChanged(name, field.GetText(), def);
}

void CXmlArchive::Color(const char* name, Zek::Color& field, const Zek::Color& def)
{
    if (mReading)
        field = mNode->GetAttributeColor(name, def);
    else
        mNode->AddAttributeColorIfChanged(name, field, def);
}

void CXmlArchive::Color(const char* name, float field[4], const float def[4])
{
    // The default passes through bytes as well, so fields are compared as stored: 0.5 and 0.501
    // both become 128 and nothing is written. A missing attribute with default 0.5 therefore loads
    // as 128/255, about 0.502.
    const Zek::Color defColor = UnitsToColor(def);
    if (mReading)
    {
        const Zek::Color c = mNode->GetAttributeColor(name, defColor);
        const float scale = 1.0f / 255.0f;
        field[0] = c.r * scale;
        field[1] = c.g * scale;
        field[2] = c.b * scale;
        field[3] = c.a * scale;
    }
    else
        mNode->AddAttributeColorIfChanged(name, UnitsToColor(field), defColor);
}

void CXmlArchive::Flag(const char* name, uint32_t& flags, int bit, bool def)
{
    // Masking keeps the shift below the word's width. The other bits of the word are left alone,
    // so several Flag calls can fill one word.
    const uint32_t mask = 1u << (bit & 31);
    if (mReading)
    {
        if (mNode->GetAttributeBool(name, def))
            flags |= mask;
        else
            flags &= ~mask;
    }
    else
        mNode->AddAttributeBoolIfChanged(name, (flags & mask) != 0, def);
}

// With the table "Low", "High" and default 0, index 1 writes "High" and index 0 writes nothing
// unless alwaysWrite is set. A missing or empty attribute gives the default silently; only an
// unknown name warns.
void CXmlArchive::Enum(const char* name, int& index, const char* const* names, int def, bool alwaysWrite)
{
    const int size = TableSize(names);
    if (mReading)
    {
        const char* text = mNode->GetAttribute(name, nullptr);
        if (!text || !text[0])
        {
            index = def;
            return;
        }
        const int found = FindNameInList(text, names, -1);
        if (found < 0)
        {
            gLog.Warning("Unknown idx");
            index = def;
        }
        else
            index = found;
        return;
    }
    // An index outside the table has no name to store, so nothing is written, even with
    // alwaysWrite, and the field later loads as the default.
    if (index < 0 || index >= size)
        return;
    const char* defName = def >= 0 && def < size ? names[def] : "";
    if (alwaysWrite || !EqualNoCaseAscii(names[index], defName))
        mNode->AddAttribute(name, names[index]);
}

}  // namespace Zek
