#pragma once
// Key-frame curves over time. TSpline keeps keys (time, value) in time order (AppendKey trusts the
// caller's order) and evaluates them as steps; TSpline_CatmullRom evaluates a uniform Catmull-Rom curve through them, with first and second
// derivatives by time. The value type is Zek::Vector3 (paths in the world) or float.
//
// Outside the keys the curve continues the first or last segment in a straight line (modes 0 and 1,
// see GetTimeAt / GetValueAt) or repeats the keys (mode 2). The last segment found is cached, so a
// curve evaluated each frame at a slowly increasing time finds its segment in one or two comparisons.
//
// The measures (speed, Romberg arc length, re-timing by length) and the adaptive polyline sampling work
// on the curve's own Evaluate, so a Catmull-Rom curve is measured as drawn. For float curves "distance"
// is the difference of values.
// Main thread only.

#include "engine/core/Array.h"
#include "engine/core/Vector.h"

#include <cmath>

namespace Zek
{

// What the measures need of a value type.
inline float SplineDistanceSquared(float a, float b)
{
    return (a - b) * (a - b);
}
inline float SplineDistanceSquared(const Vector3& a, const Vector3& b)
{
    return (a - b).LengthSquared();
}
inline float SplineMagnitude(float v)
{
    return std::fabs(v);
}
inline float SplineMagnitude(const Vector3& v)
{
    return v.Length();
}

template <class T>
class TSpline
{
public:
    enum
    {
        Mode_Extrapolate = 0,
        Mode_Clamp = 1,  // the time is clamped to the key range
        Mode_Loop = 2,   // the keys repeat; period is the time from the last key back to the first
    };

    explicit TSpline(int mode = Mode_Extrapolate, int initialCapacity = 8)
        : mPeriod(0.0f), mMode(mode), mCachedSegment(-1), mValues(initialCapacity), mTimes(initialCapacity)
    {
    }
    virtual ~TSpline() = default;

    // The value at a time. The step curve answers the value of key FindSegment(t), or of the last key
    // when t is after it; an override must give the curve's value at any time.
    virtual T Evaluate(float t) const
    {
        const int n = mValues.Count();
        if (n == 0)
            return T{};
        const int i = FindSegment(t);
        return mValues[i < n ? i : n - 1];
    }
    // Derivatives by time (units per second, per second squared); zero for a step curve.
    virtual T EvaluateFirstDerivative(float) const { return Zero(); }
    virtual T EvaluateSecondDerivative(float) const { return Zero(); }

    // Inserts the key before every key whose time is not less than t; returns its index.
    int AddKey(float t, const T& value)
    {
        const int i = FindSegment(t);
        mTimes.InsertAt(i, t);
        mValues.InsertAt(i, value);
        return i;
    }
    // Appends after the last key whatever its time: files list their keys in their own order.
    void AppendKey(float t, const T& value)
    {
        mTimes.Add(t);
        mValues.Add(value);
    }
    // Room for n keys in both arrays.
    void Reserve(int n)
    {
        mTimes.Reserve(n, false);
        mValues.Reserve(n, false);
    }
    // An index outside the keys is ignored.
    void SetKeyTime(int i, float t)
    {
        if (i >= 0 && i < mTimes.Count())
            mTimes[i] = t;
    }
    // An index outside the keys is ignored.
    void SetValue(int i, const T& value)
    {
        if (i >= 0 && i < mValues.Count())
            mValues[i] = value;
    }
    // Moves the last key to t when t is later.
    void ExtendLastTime(float t)
    {
        if (!mTimes.IsEmpty() && t > mTimes.Last())
            mTimes.Last() = t;
    }
    // Keeps the storage.
    void Clear()
    {
        mValues.Clear();
        mTimes.Clear();
        mCachedSegment = -1;
    }
    void CopyFrom(const TSpline& other)
    {
        mPeriod = other.mPeriod;
        mMode = other.mMode;
        mValues = other.mValues;
        mTimes = other.mTimes;
        mCachedSegment = -1;
    }

    int GetNumKeys() const { return mValues.Count(); }
    float GetPeriod() const { return mPeriod; }
    void SetPeriod(float period) { mPeriod = period; }
    int GetMode() const { return mMode; }
    void SetMode(int mode) { mMode = mode; }

    // Key time and value by any index: outside the keys they continue the end segments in a straight
    // line (modes 0 and 1) or repeat with the loop length last time + period (mode 2).
    float GetTimeAt(int i) const;
    T GetValueAt(int i) const;

    // The first key index whose time is not less than t; the key count when t is after the last key.
    int FindSegment(float t) const;

    // In clamp mode, t clamped to the key range; otherwise t.
    float ClampTime(float t) const
    {
        if (mMode != Mode_Clamp || mTimes.IsEmpty())
            return t;
        if (t < mTimes[0])
            return mTimes[0];
        if (t > mTimes.Last())
            return mTimes.Last();
        return t;
    }

    // ---- Measures ----
    // Length of the first derivative at t.
    float GetSpeed(float t) const { return SplineMagnitude(this->EvaluateFirstDerivative(t)); }
    // Romberg integral of the speed from t0 to t1 with levels rows (at most 32; 5 rows take 17 speeds).
    float IntegrateSpeed(float t0, float t1, int levels) const;
    float GetArcLengthBetween(float t0, float t1) const { return IntegrateSpeed(t0, t1, 5); }
    // Sum of the segment lengths from key first to key last (-1: the last key); indices are clamped.
    float GetArcLength(int first, int last = -1) const;
    // Re-times the keys so that each segment lasts in proportion to its length and the last key falls
    // at total. Keys that all coincide (no length) keep their times.
    void ReparameterizeByLength(float total);

    // ---- Sampling into a polyline ----
    // At most max samples (params may be null); returns their number. Every key is a sample and each
    // segment is split where it leaves its chord by more than tolerance. The last key closes the list.
    int SampleSegments(float tolerance, T* outPoints, float* outParams, int max) const;
    // The same, but runs of keys lying within tolerance of the chord between their ends are dropped
    // before any segment is split.
    int SampleAdaptive(float tolerance, T* outPoints, float* outParams, int max) const;

    // The key values, for drawing a path.
    const TArray<T>& GetPoints() const { return mValues; }
    const TArray<float>& GetTimes() const { return mTimes; }

protected:
    T Zero() const { return mValues.IsEmpty() ? T{} : mValues[0] - mValues[0]; }

    // Pending intervals of one segment's subdivision; splits that find the stack full are dropped.
    static constexpr int kSubdivideStack = 64;
    void SubdivideSegment(int a, float toleranceSquared, T* outPoints, float* outParams, int max, int& count) const;
    void SubdivideKeys(int a, int b, float toleranceSquared, T* outPoints, float* outParams, int max, int& count) const;
    int FinishSamples(int count, T* outPoints, float* outParams, int max) const;

    float mPeriod;
    int mMode;
    mutable int mCachedSegment;  // last segment found, -1 for none
    TArray<T> mValues;
    TArray<float> mTimes;
};

template <class T>
class TSpline_CatmullRom : public TSpline<T>
{
public:
    explicit TSpline_CatmullRom(int mode = TSpline<T>::Mode_Extrapolate, int initialCapacity = 8)
        : TSpline<T>(mode, initialCapacity)
    {
    }

    T Evaluate(float t) const override;
    T EvaluateFirstDerivative(float t) const override;
    T EvaluateSecondDerivative(float t) const override;

private:
    // Sum of the four values around the segment of t with the weights that weights(u, w) gives;
    // returns the segment duration in duration.
    template <class Weights>
    T Blend(float t, Weights weights, float& duration) const;
};

template <class T>
float TSpline<T>::GetTimeAt(int i) const
{
    const int n = mTimes.Count();
    if (n == 0)
        return 0.0f;
    const int last = n - 1;
    if (i >= 0 && i <= last)
        return mTimes[i];
    if (mMode == Mode_Loop)
    {
        const float loop = mTimes[last] + mPeriod;
        if (i > last)
            return mTimes[i % n] + static_cast<float>(i / n) * loop;
        const int turns = (-i + n - 1) / n;
        return mTimes[i + turns * n] - static_cast<float>(turns) * loop;
    }
    if (n == 1)
        return mTimes[0];
    if (i > last)
        return mTimes[last] + static_cast<float>(i - last) * (mTimes[last] - mTimes[last - 1]);
    return mTimes[0] + static_cast<float>(i) * (mTimes[1] - mTimes[0]);
}

template <class T>
T TSpline<T>::GetValueAt(int i) const
{
    const int n = mValues.Count();
    if (n == 0)
        return T{};
    const int last = n - 1;
    if (i >= 0 && i <= last)
        return mValues[i];
    if (mMode == Mode_Loop)
    {
        if (i > last)
            return mValues[i % n];
        return mValues[n - 1 - ((-i - 1) % n)];
    }
    if (n == 1)
        return mValues[0];
    if (i > last)
        return mValues[last] + (mValues[last] - mValues[last - 1]) * static_cast<float>(i - last);
    return mValues[0] + (mValues[1] - mValues[0]) * static_cast<float>(i);
}

template <class T>
int TSpline<T>::FindSegment(float t) const
{
    const int n = mTimes.Count();
    if (n == 0)
    {
        mCachedSegment = 0;
        return 0;
    }
    const int c = mCachedSegment;
    if (c >= 0 && c <= n)
    {
        if (c == 0)
        {
            if (t <= mTimes[0])
                return 0;
        }
        else if (c == n)
        {
            if (t > mTimes[n - 1])
                return n;
        }
        else
        {
            if (mTimes[c - 1] < t && t <= mTimes[c])
                return c;
            if (t > mTimes[c] && (c + 1 == n || t <= mTimes[c + 1]))
            {
                mCachedSegment = c + 1;
                return c + 1;
            }
        }
    }

    int length = n;
    int base = 0;
    bool found = false;
    int half;
    do
    {
        half = length / 2;
        const int probe = base + half;
        if (t == mTimes[probe])
            return probe;
        if (t > mTimes[probe])
        {
            base = probe;
            found = true;
        }
        else
        {
            found = false;
        }
        length -= half;
    } while (half != 0);
    const int answer = found ? base + 1 : base;
    mCachedSegment = answer;
    return answer;
}

template <class T>
float TSpline<T>::IntegrateSpeed(float t0, float t1, int levels) const
{
    if (levels > 32)
        levels = 32;
    if (levels < 1)
        levels = 1;
    float rows[2][32];
    float* r = rows[0];
    float* s = rows[1];
    float h = t1 - t0;
    r[0] = 0.5f * h * (GetSpeed(t0) + GetSpeed(t1));
    long long n = 1;
    for (int i = 2; i <= levels; ++i)
    {
        float sum = 0.0f;
        for (long long j = 1; j <= n; ++j)
            sum += GetSpeed(t0 + h * (static_cast<float>(j) - 0.5f));
        s[0] = 0.5f * (r[0] + h * sum);
        float power = 1.0f;
        for (int p = 1; p < i; ++p)
        {
            power *= 4.0f;
            s[p] = (power * s[p - 1] - r[p - 1]) / (power - 1.0f);
        }
        float* swap = r;
        r = s;
        s = swap;
        h *= 0.5f;
        n *= 2;
    }
    return r[levels - 1];
}

template <class T>
float TSpline<T>::GetArcLength(int first, int last) const
{
    const int n = mTimes.Count();
    if (last < 0 || last > n - 1)
        last = n - 1;
    if (first < 0)
        first = 0;
    float length = 0.0f;
    for (int i = first; i < last; ++i)
        length += IntegrateSpeed(mTimes[i], mTimes[i + 1], 5);
    return length;
}

template <class T>
void TSpline<T>::ReparameterizeByLength(float total)
{
    const int n = mTimes.Count();
    if (n < 2)
        return;
    TArray<float> lengths;
    lengths.SetCount(n - 1);
    float sum = 0.0f;
    for (int i = 0; i + 1 < n; ++i)
    {
        lengths[i] = GetArcLength(i, i + 1);
        sum += lengths[i];
    }
    if (!(sum > 0.0f) || !std::isfinite(sum))
        return;
    const float scale = total / sum;
    mTimes[0] = 0.0f;
    for (int i = 0; i + 1 < n; ++i)
        mTimes[i + 1] = mTimes[i] + scale * lengths[i];
    mTimes[n - 1] = total;
    mCachedSegment = -1;
}

template <class T>
void TSpline<T>::SubdivideSegment(int a, float toleranceSquared, T* outPoints, float* outParams, int max,
                                  int& count) const
{
    struct Interval
    {
        float t0, t1;
    };
    Interval stack[kSubdivideStack];
    int top = 0;
    stack[top++] = {mTimes[a], mTimes[a + 1]};
    while (top > 0)
    {
        if (count >= max)
            return;
        const Interval iv = stack[--top];
        const float f = (iv.t1 - iv.t0) * 0.25f;
        const T p0 = this->Evaluate(iv.t0);
        const T p1 = this->Evaluate(iv.t1);
        float largest = 0.0f;
        float tm = iv.t0 + f;
        for (int j = 1; j <= 3; ++j)
        {
            const float t = iv.t0 + static_cast<float>(j) * f;
            const float d = SplineDistanceSquared(this->Evaluate(t), p0 + (p1 - p0) * (static_cast<float>(j) * 0.25f));
            if (d > largest)
            {
                largest = d;
                tm = t;
            }
        }
        // An interval too short to split in float is emitted, so no parameter comes out twice.
        if (toleranceSquared < largest && tm > iv.t0 && tm < iv.t1)
        {
            if (top < kSubdivideStack)
                stack[top++] = {tm, iv.t1};
            if (top < kSubdivideStack)
                stack[top++] = {iv.t0, tm};
        }
        else
        {
            outPoints[count] = p0;
            if (outParams)
                outParams[count] = iv.t0;
            ++count;
        }
    }
}

template <class T>
void TSpline<T>::SubdivideKeys(int a, int b, float toleranceSquared, T* outPoints, float* outParams, int max,
                               int& count) const
{
    if (count >= max)
        return;
    if (b == a + 1)
    {
        SubdivideSegment(a, toleranceSquared, outPoints, outParams, max, count);
        return;
    }
    const float ta = mTimes[a];
    const float span = mTimes[b] - ta;
    float largest = 0.0f;
    int k = -1;
    for (int i = a + 1; i < b; ++i)
    {
        const T chord = mValues[a] + (mValues[b] - mValues[a]) * ((mTimes[i] - ta) / span);
        float d = SplineDistanceSquared(mValues[i], chord);
        // A key whose chord point is undefined (coincident key times) counts as far off the chord.
        if (std::isnan(d))
            d = HUGE_VALF;
        if (k < 0 || d > largest)
        {
            largest = d;
            k = i;
        }
    }
    if (toleranceSquared < largest)
    {
        SubdivideKeys(a, k, toleranceSquared, outPoints, outParams, max, count);
        SubdivideKeys(k, b, toleranceSquared, outPoints, outParams, max, count);
    }
    else
    {
        outPoints[count] = mValues[a];
        if (outParams)
            outParams[count] = ta;
        ++count;
    }
}

template <class T>
int TSpline<T>::FinishSamples(int count, T* outPoints, float* outParams, int max) const
{
    if (count < max)
    {
        outPoints[count] = mValues.Last();
        if (outParams)
            outParams[count] = mTimes.Last();
        ++count;
    }
    return count;
}

template <class T>
int TSpline<T>::SampleSegments(float tolerance, T* outPoints, float* outParams, int max) const
{
    const int n = mValues.Count();
    if (n == 0 || max <= 0)
        return 0;
    const float toleranceSquared = tolerance * tolerance;
    int count = 0;
    for (int a = 0; a + 1 < n && count < max; ++a)
        SubdivideSegment(a, toleranceSquared, outPoints, outParams, max, count);
    return FinishSamples(count, outPoints, outParams, max);
}

template <class T>
int TSpline<T>::SampleAdaptive(float tolerance, T* outPoints, float* outParams, int max) const
{
    const int n = mValues.Count();
    if (n == 0 || max <= 0)
        return 0;
    int count = 0;
    if (n > 1)
        SubdivideKeys(0, n - 1, tolerance * tolerance, outPoints, outParams, max, count);
    return FinishSamples(count, outPoints, outParams, max);
}

template <class T>
template <class Weights>
T TSpline_CatmullRom<T>::Blend(float t, Weights weights, float& duration) const
{
    const float tc = this->ClampTime(t);
    const int i = this->FindSegment(tc);
    const float t0 = this->GetTimeAt(i - 1);
    const float t1 = this->GetTimeAt(i);
    duration = t1 - t0;
    const float u = (tc - t0) / duration;
    float w[4];
    weights(u, w);
    T sum = this->GetValueAt(i - 2) * w[0];
    sum = sum + this->GetValueAt(i - 1) * w[1];
    sum = sum + this->GetValueAt(i) * w[2];
    sum = sum + this->GetValueAt(i + 1) * w[3];
    return sum;
}

template <class T>
T TSpline_CatmullRom<T>::Evaluate(float t) const
{
    const int n = this->GetNumKeys();
    if (n == 0)
        return T{};
    if (n == 1)
        return this->mValues[0];
    float duration;
    return Blend(
        t,
        [](float u, float* w)
        {
            w[0] = ((2.0f - u) * u - 1.0f) * u * 0.5f;
            w[1] = ((3.0f * u - 5.0f) * u * u + 2.0f) * 0.5f;
            w[2] = ((-3.0f * u + 4.0f) * u + 1.0f) * u * 0.5f;
            w[3] = (u - 1.0f) * u * u * 0.5f;
        },
        duration);
}

template <class T>
T TSpline_CatmullRom<T>::EvaluateFirstDerivative(float t) const
{
    if (this->GetNumKeys() < 2)
        return this->Zero();
    float duration;
    const T sum = Blend(
        t,
        [](float u, float* w)
        {
            w[0] = (-1.5f * u + 2.0f) * u - 0.5f;
            w[1] = (4.5f * u - 5.0f) * u;
            w[2] = (-4.5f * u + 4.0f) * u + 0.5f;
            w[3] = 1.5f * u * u - u;
        },
        duration);
    return sum / duration;
}

template <class T>
T TSpline_CatmullRom<T>::EvaluateSecondDerivative(float t) const
{
    if (this->GetNumKeys() < 2)
        return this->Zero();
    float duration;
    const T sum = Blend(
        t,
        [](float u, float* w)
        {
            w[0] = -3.0f * u + 2.0f;
            w[1] = 9.0f * u - 5.0f;
            w[2] = -9.0f * u + 4.0f;
            w[3] = 3.0f * u - 1.0f;
        },
        duration);
    return sum / (duration * duration);
}

// The two value types of the system are compiled once, in Spline.cpp.
extern template class TSpline<float>;
extern template class TSpline<Vector3>;
extern template class TSpline_CatmullRom<float>;
extern template class TSpline_CatmullRom<Vector3>;

}  // namespace Zek
