/*
 * Feed appends bytes to one buffer, and Next scans on from where the last scan stopped, so an
 * object arriving in many small reads is walked only once. The scan position, brace depth and
 * string flags all describe the same prefix of the buffer and must change together. A reader
 * feeds, then calls Next until it gives false, because one read may hold several objects.
 */
#include "game/shotinput/JsonStream.h"

void CJsonStream::Feed(const char* data, int size)
{
    if (data && size > 0)
        mBuffer.Append(data, size);
}

void CJsonStream::Reset()
{
    // The count of dropped bytes is kept, so TakeDroppedBytes can still report an overlong object
    // after Next has reset the stream.
    mBuffer.Clear();
    mScanned = 0;
    mDepth = 0;
    mInString = false;
    mEscape = false;
}

int CJsonStream::DropPending()
{
    const int dropped = mBuffer.Length();
    Reset();
    return dropped;
}

// The length includes the leading white space: two spaces followed by {} give 4.
int CJsonStream::LeadingObjectLength(const char* data, int size)
{
    if (!data)
        return 0;
    int begin = 0;
    while (begin < size && (data[begin] == ' ' || data[begin] == '\t' || data[begin] == '\r' || data[begin] == '\n'))
        ++begin;
    if (begin >= size || data[begin] != '{')
        return 0;
    int depth = 0;
    bool inString = false;
    bool escape = false;
    for (int i = begin; i < size; ++i)
    {
        const char c = data[i];
        if (inString)
        {
            if (escape)
                escape = false;
            else if (c == '\\')
                escape = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '{')
            ++depth;
        else if (c == '}' && --depth == 0)
            return i + 1;
    }
    return 0;
}

int CJsonStream::TakeDroppedBytes()
{
    const int dropped = mDropped;
    mDropped = 0;
    return dropped;
}

bool CJsonStream::Next(Zek::CStrL& message)
{
    // Skip to the start of the next object.
    if (mScanned == 0)
    {
        int skip = 0;
        while (skip < mBuffer.Length() && mBuffer[skip] != '{')
        {
            const char c = mBuffer[skip];
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                ++mDropped;
            ++skip;
        }
        if (skip > 0)
            mBuffer.DropFirst(skip);
        if (mBuffer.IsEmpty())
            return false;
    }

    for (int i = mScanned; i < mBuffer.Length(); ++i)
    {
        const char c = mBuffer[i];
        // A brace inside a string must not count: in {"a":"}"} the one at index 6 is skipped and
        // the one at 8 closes the object, 9 bytes long.
        if (mInString)
        {
            if (mEscape)
                mEscape = false;
            else if (c == '\\')
                mEscape = true;
            else if (c == '"')
                mInString = false;
            continue;
        }
        if (c == '"')
            mInString = true;
        else if (c == '{')
            ++mDepth;
        else if (c == '}' && --mDepth == 0)
        {
            message.Assign(mBuffer.GetBuffer(), i + 1);
            mBuffer.DropFirst(i + 1);
            mScanned = 0;
            mInString = false;
            mEscape = false;
            return true;
        }
    }
    mScanned = mBuffer.Length();
    // Tested only after a scan that closed nothing, so a longer object that is already whole still
    // comes out.
    if (mBuffer.Length() > kMaxMessageBytes)
    {
        mDropped += mBuffer.Length();
        Reset();
    }
    return false;
}
