#pragma once
// Scalar curves of the procedural trees: a Catmull-Rom curve of floats over a normalised parameter
// (0 to 1 along a branch, a frond or a blade), with a value range (kind) and nine preset shapes, and
// the readers of the curve text inside tree files.
//
// Text form: the element's first child is a text of floats separated by blanks or commas (decimal or
// the exact "0x" form): the key count, then the keys in file order - (time, value) pairs for a float
// curve, (time, x, y, z) groups for a vector curve. At most 128 keys are read, and never more than the
// numbers present; keys are kept in file order, not sorted.
//
// Main thread only.

#include "engine/core/Spline.h"
#include "engine/core/Vector.h"

namespace Zek
{
class CXmlNode;
}

class CScalarSpline : public Zek::TSpline_CatmullRom<float>
{
public:
    enum
    {
        Kind_Unit = 0,    // values used in 0..1
        Kind_Signed = 1,  // values mapped to -1..1 by Get
    };
    static constexpr int kMaxKeys = 128;

    // A null name gives the empty text; the name is not copied.
    explicit CScalarSpline(int kind = Kind_Unit, int preset = 1, const char* name = nullptr);

    // Replaces the keys: 0 constant 0.5, 1 constant 1, 2 constant 0, 3 rising, 4 falling, 5 rising from
    // 0.5, 6 falling to 0 from 0.5, 7 hump, 8 narrow hump; any other number leaves no keys.
    void SetPreset(int preset);
    // The curve's value at t clamped to 0..1, then for the signed kind mapped to -1..1. A value that is
    // not a number (from bad keys) reads as 0 before the mapping.
    float Get(float t) const;

    int GetKind() const { return mKind; }
    const char* GetName() const { return mName; }

private:
    int mKind;
    const char* mName;
};

// Finds the first child element of node with the name (ASCII case ignored). Without one, or without a
// text in it, the curve keeps its keys and 0 is returned; otherwise the keys are replaced by those of
// the text and their number is returned.
int ReadCurve(const char* elementName, const Zek::CXmlNode* node, Zek::TSpline_CatmullRom<float>& curve);
int ReadVectorCurve(const char* elementName, const Zek::CXmlNode* node, Zek::TSpline_CatmullRom<Zek::Vector3>& spline);
