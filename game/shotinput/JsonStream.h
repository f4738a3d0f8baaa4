#pragma once
// Splits a byte stream that carries JSON objects one after another, with no length or delimiter between
// them, into whole object texts: a message split over several reads is put back together, and several
// messages in one read come out one by one. Strings (with their escapes) are skipped when the braces are
// counted. One reader thread at a time.

#include "engine/core/Str.h"

class CJsonStream
{
public:
    // An object that grows past this without closing is dropped.
    static constexpr int kMaxMessageBytes = 65536;

    // Appends received bytes.
    void Feed(const char* data, int size);
    // Takes the next whole object text; false when none is complete yet. Bytes outside any object
    // (other than white space) are dropped and counted.
    bool Next(Zek::CStrL& message);
    // Drops everything buffered (a new connection).
    void Reset();
    // Bytes held of an object that has not closed yet; 0 when nothing is waiting.
    int Pending() const { return mBuffer.Length(); }
    // Gives up on the object that has not closed (a fragment that will never be completed): its bytes are
    // dropped. The number of bytes dropped (not counted by TakeDroppedBytes).
    int DropPending();
    // When the bytes begin (after white space) with a whole object: its length from the start of the
    // bytes to its closing brace; otherwise 0.
    static int LeadingObjectLength(const char* data, int size);

    // Bytes dropped since the last call (stray bytes or an overlong object); cleared by the call.
    int TakeDroppedBytes();

private:
    Zek::CStrL mBuffer;
    int mScanned = 0;  // bytes of mBuffer already scanned for the current object
    int mDepth = 0;    // brace depth at mScanned
    bool mInString = false;
    bool mEscape = false;
    int mDropped = 0;
};
