#pragma once
// One serialize function per class both loads and saves its fields: each field operation reads the
// field from the archive's XML element or writes it there, as the archive's direction says. A field equal
// to its default is not written, and a missing field loads as its default, so saved files hold only
// what differs.
//
// An archive is a small value over one element; child archives serve nested objects, arrays and
// polymorphic children. A reading archive whose element is missing works on gXmlEmptyNode, so that
// everything read from it gives defaults.
//
// Name tables (enumerations, polymorphic children) are arrays of C texts ended by a null entry, matched
// ignoring ASCII case.

#include <cstdint>

#include "engine/core/Atom.h"
#include "engine/core/Color.h"
#include "engine/core/Str.h"
#include "engine/core/Vector.h"
#include "engine/core/Xml.h"

namespace Zek
{

class CXmlArchive
{
public:
    CXmlArchive(int tag, CXmlNode* node, bool reading);

    bool IsReading() const { return mReading; }
    bool IsWriting() const { return !mReading; }
    int GetTag() const { return mTag; }
    CXmlNode* GetNode() const { return mNode; }
    int GetCount() const { return mCount; }  // elements of an array archive

    // Reading: the first child element of that name (ignoring case). Writing: a new child element.
    CXmlArchive Child(const char* name);
    // Reading: the element child at the index, whatever its name. Writing: a new child element.
    CXmlArchive ChildAt(const char* name, int index);
    // ChildAt at the running index, which then advances.
    CXmlArchive NextChild(const char* name);
    // Writing (count > 0): an element with a "Count" attribute. Reading: the element's "Count", or the
    // number of its element children when that is missing or negative. Count 0 writes nothing.
    CXmlArchive BeginArray(const char* name, int count);
    // The element at the running index names the type: reading stores the name's index in the table
    // (unknown or empty: warning "Could not serialize" and 0); writing names the element from the table.
    CXmlArchive PolymorphicChild(int& typeIndex, const char* const* names);

    // Field operations: reading stores the attribute's value or the default; writing appends the
    // attribute when the field differs from the default.
    void Bool(const char* name, bool& field, bool def);
    void Int(const char* name, int& field, int def);
    void Byte(const char* name, uint8_t& field, uint8_t def);
    void Float(const char* name, float& field, float def, int floatMode);
    void Vec2(const char* name, Vector2& field, const Vector2& def, int floatMode);
    void Vec3(const char* name, Vector3& field, const Vector3& def, int floatMode);
    void Vec4(const char* name, float field[4], const float def[4], int floatMode);
    void Vec2i(const char* name, Vector2i& field, const Vector2i& def);
    void String(const char* name, CStringBase& field, const char* def);  // differs ignoring ASCII case
    void Atom(const char* name, CAtom& field, const char* def);          // differs ignoring ASCII case
    void Color(const char* name, Zek::Color& field, const Zek::Color& def);
    // Four floats in 0..1 stored as an 8-bit colour (component * 255 + 0.5, truncated).
    void Color(const char* name, float field[4], const float def[4]);
    // One bit of a flag word, stored as a bool.
    void Flag(const char* name, uint32_t& flags, int bit, bool def);
    // An index into the name table, stored as the name. Unknown names warn "Unknown idx" and give the
    // default; alwaysWrite writes the name even when it is the default.
    void Enum(const char* name, int& index, const char* const* names, int def, bool alwaysWrite = false);

private:
    int mTag;
    CXmlNode* mNode;
    bool mReading;
    int mCount = 0;
    int mRunningIndex = 0;
};

}  // namespace Zek
