/*
 * Fills curves with keys from fixed preset tables or from number lists in XML text, and evaluates
 * the scalar ones. Construction goes through SetPreset, which replaces whatever keys are there;
 * the two readers do the same once they have found a text. Both readers share one path: find the
 * text, parse it into a stack buffer, let KeyCount bound the number of keys, then append them in
 * order. Get reads the stored keys without changing them and applies the kind last, so keys are
 * held in 0..1 terms even for a signed curve.
 */
#include "engine/landscape/ScalarSpline.h"

#include "engine/core/StrUtils.h"
#include "engine/core/Xml.h"

#include <cmath>

namespace
{

struct PresetKey
{
    float t, v;
};

const PresetKey kPreset0[] = {{0.0f, 0.5f}, {1.0f, 0.5f}};
const PresetKey kPreset1[] = {{0.0f, 1.0f}, {1.0f, 1.0f}};
const PresetKey kPreset2[] = {{0.0f, 0.0f}, {1.0f, 0.0f}};
const PresetKey kPreset3[] = {{0.0f, 0.0f}, {1.0f, 1.0f}};
const PresetKey kPreset4[] = {{0.0f, 1.0f}, {1.0f, 0.0f}};
const PresetKey kPreset5[] = {{0.0f, 0.5f}, {1.0f, 1.0f}};
const PresetKey kPreset6[] = {{0.0f, 0.5f}, {1.0f, 0.0f}};
const PresetKey kPreset7[] = {{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.0f}};
const PresetKey kPreset8[] = {{0.0f, 0.0f}, {0.2f, 0.0f}, {0.5f, 1.0f}, {0.8f, 0.0f}, {1.0f, 0.0f}};

struct Preset
{
    const PresetKey* keys;
    int count;
};

// N is deduced from the array, so a preset's count follows its key list when keys are added or
// removed.
template <int N>
constexpr Preset MakePreset(const PresetKey (&keys)[N])
{
    return {keys, N};
}

// The position in this table is the preset number that SetPreset takes, so reordering entries
// changes the shape of existing curves.
const Preset kPresets[] = {MakePreset(kPreset0), MakePreset(kPreset1), MakePreset(kPreset2),
                           MakePreset(kPreset3), MakePreset(kPreset4), MakePreset(kPreset5),
                           MakePreset(kPreset6), MakePreset(kPreset7), MakePreset(kPreset8)};

// The curve text of the element, or null when the element or its text is missing.
const char* FindCurveText(const char* elementName, const Zek::CXmlNode* node)
{
    if (!node || !elementName)
        return nullptr;
    const Zek::CXmlNode* element = node->FindElement(elementName);
    if (!element)
        return nullptr;
    const Zek::CXmlNode* text = element->GetFirstChild();
    if (!text || text->GetKind() != Zek::XML_TEXT || !text->GetName())
        return nullptr;
    return text->GetName();
}

// The key count the text announces, kept to the keys whose numbers are all present and to 128.
int KeyCount(const float* numbers, int numberCount, int perKey)
{
    // Without a first number there is no announced count to read from numbers[0].
    if (numberCount <= 0)
        return 0;
    const float announced = numbers[0];
    // Integer division drops an incomplete last key: 8 numbers with 2 per key give (8 - 1) / 2 = 3
    // keys, even if the text announces 5.
    const int present = (numberCount - 1) / perKey;
    int n = CScalarSpline::kMaxKeys;
    // The negated test also catches NaN, which becomes 0, while 128 or more stays at the maximum.
    // The cast below therefore never sees a value too large for an int.
    if (!(announced < static_cast<float>(n)))
        n = std::isnan(announced) ? 0 : n;
    else
        n = announced > 0.0f ? static_cast<int>(announced) : 0;
    return n < present ? n : present;
}

}  // namespace

CScalarSpline::CScalarSpline(int kind, int preset, const char* name)
    : Zek::TSpline_CatmullRom<float>(Mode_Extrapolate, 8), mKind(kind), mName(name ? name : "")
{
    SetPreset(preset);
}

void CScalarSpline::SetPreset(int preset)
{
    // Clearing before the range check is what leaves the curve empty for an unknown preset.
    Clear();
    if (preset < 0 || preset >= static_cast<int>(sizeof(kPresets) / sizeof(kPresets[0])))
        return;
    const Preset& p = kPresets[preset];
    for (int i = 0; i < p.count; ++i)
        AppendKey(p.keys[i].t, p.keys[i].v);
}

float CScalarSpline::Get(float t) const
{
    // The same Catmull-Rom curve as Evaluate, summed by powers of the segment parameter: a straight run of
    // keys then gives exact in-between values (1 - 0.9 is 0.1 and not 0.0999999), which the tree
    // generator's thresholds compare against.
    float c = 0.0f;
    const int n = GetNumKeys();
    if (n == 1)
        c = GetPoints()[0];
    else if (n > 1)
    {
        const float tc = ClampTime(t);
        const int i = FindSegment(tc);
        const float t0 = GetTimeAt(i - 1);
        const float u = (tc - t0) / (GetTimeAt(i) - t0);
        const float p0 = GetValueAt(i - 2), p1 = GetValueAt(i - 1), p2 = GetValueAt(i), p3 = GetValueAt(i + 1);
        // Preset 8 at t = 0.35 lies halfway between the keys at 0.2 and 0.5: u = 0.5 with values
        // 0, 0, 1, 0 gives 0.5625, which a signed curve returns as 0.125.
        c = p1 + u * (0.5f * (p2 - p0) +
                      u * ((p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3) + u * (0.5f * (p3 - p0) + 1.5f * (p1 - p2))));
    }
    // NaN fails both comparisons of the clamp and would pass through it, so it is replaced first.
    // The clamp itself is needed because a Catmull-Rom curve can overshoot its keys.
    if (std::isnan(c))
        c = 0.0f;
    c = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
    return mKind == Kind_Signed ? 2.0f * c - 1.0f : c;
}

int ReadCurve(const char* elementName, const Zek::CXmlNode* node, Zek::TSpline_CatmullRom<float>& curve)
{
    const char* text = FindCurveText(elementName, node);
    if (!text)
        return 0;
    float numbers[1 + 2 * CScalarSpline::kMaxKeys];
    const int read = ParseFloats(text, numbers, sizeof(float), 1 + 2 * CScalarSpline::kMaxKeys);
    const int n = KeyCount(numbers, read, 2);
    // From here the old keys are gone, so a text announcing 0 keys empties the curve, whereas a
    // missing text returns the same 0 with the keys kept.
    curve.Clear();
    curve.Reserve(n);
    for (int i = 0; i < n; ++i)
        curve.AppendKey(numbers[1 + 2 * i], numbers[2 + 2 * i]);
    return n;
}

int ReadVectorCurve(const char* elementName, const Zek::CXmlNode* node, Zek::TSpline_CatmullRom<Zek::Vector3>& spline)
{
    const char* text = FindCurveText(elementName, node);
    if (!text)
        return 0;
    float numbers[1 + 4 * CScalarSpline::kMaxKeys];
    const int read = ParseFloats(text, numbers, sizeof(float), 1 + 4 * CScalarSpline::kMaxKeys);
    const int n = KeyCount(numbers, read, 4);
    spline.Clear();
    spline.Reserve(n);
    for (int i = 0; i < n; ++i)
    {
        // Each group is four numbers after the leading count: key 1 starts at numbers[5], with its
        // time first and then x, y, z.
        const float* k = numbers + 1 + 4 * i;
        spline.AppendKey(k[0], Zek::Vector3(k[1], k[2], k[3]));
    }
    return n;
}
