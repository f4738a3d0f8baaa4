#pragma once
// Key-frame curves over time. TSpline keeps keys (time, value) in time order and evaluates them as
// steps; TSpline_CatmullRom evaluates a uniform Catmull-Rom curve through them, with first and second
// derivatives by time. The value type is Zek::Vector3 (paths in the world) or float.
//
// Outside the keys the curve continues the first or last segment in a straight line (modes 0 and 1,
// see GetTimeAt / GetValueAt) or repeats the keys (mode 2). The last segment found is cached, so a
// curve evaluated each frame at a slowly increasing time finds its segment in one or two comparisons.
// Main thread only.

#include "engine/core/Array.h"
#include "engine/core/Vector.h"

namespace Zek
{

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

    // The key values, for drawing a path.
    const TArray<T>& GetPoints() const { return mValues; }
    const TArray<float>& GetTimes() const { return mTimes; }

protected:
    T Zero() const { return mValues.IsEmpty() ? T{} : mValues[0] - mValues[0]; }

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
