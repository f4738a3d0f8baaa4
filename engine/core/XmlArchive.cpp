#include "XmlArchive.h"

#include <cstring>

#include "Log.h"
#include "StrUtils.h"

namespace Zek
{

namespace
{

int TableSize(const char* const* names)
{
    int n = 0;
    while (names && names[n])
        ++n;
    return n;
}

uint8_t UnitToByte(float f)
{
    const float scaled = f * 255.0f + 0.5f;
    if (!(scaled > -2147483648.0f && scaled < 2147483648.0f))
        return 0;
    return static_cast<uint8_t>(static_cast<int>(scaled));
}

Zek::Color UnitsToColor(const float c[4])
{
    return Zek::Color(UnitToByte(c[0]), UnitToByte(c[1]), UnitToByte(c[2]), UnitToByte(c[3]));
}

} // namespace

CXmlArchive::CXmlArchive(int tag, CXmlNode* node, bool reading)
    : m_tag(tag), m_node(node ? node : &gXmlEmptyNode), m_reading(reading)
{
}

CXmlArchive CXmlArchive::Child(const char* name)
{
    if (m_reading)
        return CXmlArchive(m_tag, m_node->FindElement(name), true);
    return CXmlArchive(m_tag, m_node->AddElement(name), false);
}

CXmlArchive CXmlArchive::ChildAt(const char* name, int index)
{
    if (m_reading)
        return CXmlArchive(m_tag, m_node->GetElement(index), true);
    return CXmlArchive(m_tag, m_node->AddElement(name), false);
}

CXmlArchive CXmlArchive::NextChild(const char* name)
{
    return ChildAt(name, m_runningIndex++);
}

CXmlArchive CXmlArchive::BeginArray(const char* name, int count)
{
    if (!m_reading)
    {
        if (count <= 0)
            return CXmlArchive(m_tag, &gXmlEmptyNode, false);
        CXmlArchive array(m_tag, m_node->AddElement(name), false);
        array.m_node->AddAttributeInt("Count", count);
        array.m_count = count;
        return array;
    }
    CXmlNode* element = m_node->FindElement(name);
    CXmlArchive array(m_tag, element, true);
    if (element)
    {
        array.m_count = element->GetAttributeInt("Count", -1);
        if (array.m_count < 0)
            array.m_count = element->CountElements();
    }
    return array;
}

CXmlArchive CXmlArchive::PolymorphicChild(int& typeIndex, const char* const* names)
{
    const int index = m_runningIndex++;
    if (!m_reading)
    {
        const char* name = typeIndex >= 0 && typeIndex < TableSize(names) ? names[typeIndex] : "";
        return CXmlArchive(m_tag, m_node->AddElement(name), false);
    }
    CXmlNode* child = m_node->GetElement(index);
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
    return CXmlArchive(m_tag, child, true);
}

void CXmlArchive::Bool(const char* name, bool& field, bool def)
{
    if (m_reading)
        field = m_node->GetAttributeBool(name, def);
    else
        m_node->AddAttributeBoolIfChanged(name, field, def);
}

void CXmlArchive::Int(const char* name, int& field, int def)
{
    if (m_reading)
        field = m_node->GetAttributeInt(name, def);
    else
        m_node->AddAttributeIntIfChanged(name, field, def);
}

void CXmlArchive::Byte(const char* name, uint8_t& field, uint8_t def)
{
    if (m_reading)
        field = static_cast<uint8_t>(m_node->GetAttributeInt(name, def));
    else
        m_node->AddAttributeByteIfChanged(name, field, def);
}

void CXmlArchive::Float(const char* name, float& field, float def, int floatMode)
{
    if (m_reading)
        field = m_node->GetAttributeFloat(name, def);
    else
        m_node->AddAttributeFloatIfChanged(name, field, def, floatMode);
}

void CXmlArchive::Vec2(const char* name, Vector2& field, const Vector2& def, int floatMode)
{
    if (m_reading)
        field = m_node->GetAttributeVec2(name, def);
    else
        m_node->AddAttributeVec2IfChanged(name, field, def, floatMode);
}

void CXmlArchive::Vec3(const char* name, Vector3& field, const Vector3& def, int floatMode)
{
    if (m_reading)
        field = m_node->GetAttributeVec3(name, def);
    else
        m_node->AddAttributeVec3IfChanged(name, field, def, floatMode);
}

void CXmlArchive::Vec4(const char* name, float field[4], const float def[4], int floatMode)
{
    if (m_reading)
        m_node->GetAttributeVec4(name, field, def);
    else
        m_node->AddAttributeVec4IfChanged(name, field, def, floatMode);
}

void CXmlArchive::Vec2i(const char* name, Vector2i& field, const Vector2i& def)
{
    if (m_reading)
        field = m_node->GetAttributeVec2i(name, def);
    else
        m_node->AddAttributeVec2iIfChanged(name, field, def);
}

void CXmlArchive::String(const char* name, CStringBase& field, const char* def)
{
    if (m_reading)
        field = m_node->GetAttribute(name, def);
    else
        m_node->AddAttributeIfChanged(name, field.GetBuffer(), def);
}

void CXmlArchive::Atom(const char* name, CAtom& field, const char* def)
{
    if (m_reading)
        field.Assign(m_node->GetAttribute(name, def));
    else
        m_node->AddAttributeIfChanged(name, field.GetText(), def);
}

void CXmlArchive::Color(const char* name, Zek::Color& field, const Zek::Color& def)
{
    if (m_reading)
        field = m_node->GetAttributeColor(name, def);
    else
        m_node->AddAttributeColorIfChanged(name, field, def);
}

void CXmlArchive::Color(const char* name, float field[4], const float def[4])
{
    const Zek::Color defColor = UnitsToColor(def);
    if (m_reading)
    {
        const Zek::Color c = m_node->GetAttributeColor(name, defColor);
        const float scale = 1.0f / 255.0f;
        field[0] = c.r * scale;
        field[1] = c.g * scale;
        field[2] = c.b * scale;
        field[3] = c.a * scale;
    }
    else
        m_node->AddAttributeColorIfChanged(name, UnitsToColor(field), defColor);
}

void CXmlArchive::Flag(const char* name, uint32_t& flags, int bit, bool def)
{
    const uint32_t mask = 1u << (bit & 31);
    if (m_reading)
    {
        if (m_node->GetAttributeBool(name, def))
            flags |= mask;
        else
            flags &= ~mask;
    }
    else
        m_node->AddAttributeBoolIfChanged(name, (flags & mask) != 0, def);
}

void CXmlArchive::Enum(const char* name, int& index, const char* const* names, int def, bool alwaysWrite)
{
    const int size = TableSize(names);
    if (m_reading)
    {
        const char* text = m_node->GetAttribute(name, nullptr);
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
    if (index < 0 || index >= size)
        return;
    const char* defName = def >= 0 && def < size ? names[def] : "";
    if (alwaysWrite || !EqualNoCaseAscii(names[index], defName))
        m_node->AddAttribute(name, names[index]);
}

} // namespace Zek
