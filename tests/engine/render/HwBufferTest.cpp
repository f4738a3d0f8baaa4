// Vertex layouts, hardware buffers and geometry objects on the recording GL.

#include "tests/engine/render/RendererFixture.h"

#include <cstring>

using GlRecorder::Count;

using HwBufferTest = RendererFixture;

TEST_F(HwBufferTest, EqualPairListsShareALayout)
{
    // The numbers come in pairs of an attribute and a code, and a pair with code 0 ends the list.
    // The leading 0 is therefore the position attribute and not an end mark.
    const int a[] = {0, 3, 2, 3, 0, 0};
    const int b[] = {2, 3, 0, 3, 0, 0};  // same attributes, other order: other offsets
    EXPECT_EQ(gRenderer->RegisterVertexLayout(a), gLayoutP3N);
    const int other = gRenderer->RegisterVertexLayout(b);
    EXPECT_NE(other, gLayoutP3N);
    EXPECT_EQ(gRenderer->RegisterVertexLayout(b), other);
    // Offsets follow the order of the list: the normal comes first at 0, and its three floats of 4
    // bytes put the position at 12.
    EXPECT_EQ(gRenderer->GetVertexLayout(other).attribs[VA_NORMAL].offset, 0);
    EXPECT_EQ(gRenderer->GetVertexLayout(other).attribs[VA_POSITION].offset, 12);
}

TEST_F(HwBufferTest, CodeZeroEndsTheListAndUnknownCodesAddNothing)
{
    // Only the first pair is read, so the normal after the end mark is left out and the result is
    // the position-only layout.
    const int withEnd[] = {0, 3, 5, 0, 2, 3, 0, 0};  // (5, 0) ends the list
    EXPECT_EQ(gRenderer->RegisterVertexLayout(withEnd), gLayoutP3);
    // The pair (2, 20) adds neither an attribute nor bytes. What remains is a position of 12 bytes
    // and a texture coordinate of 8, the same as gLayoutP3T.
    const int withUnknown[] = {0, 3, 2, 20, 5, 2, 0, 0};
    EXPECT_EQ(gRenderer->RegisterVertexLayout(withUnknown), gLayoutP3T);
}

TEST_F(HwBufferTest, StandardLayoutStrides)
{
    const struct
    {
        int id;
        int stride;
    } cases[] = {{gLayoutP2, 8},       {gLayoutP2C, 12},    {gLayoutP2T, 16},   {gLayoutP2CT, 20},
                 {gLayoutP2T3, 20},    {gLayoutP3, 12},     {gLayoutP3N, 24},   {gLayoutP3C, 16},
                 {gLayoutP3T, 20},     {gLayoutP3NC, 28},   {gLayoutP3CT, 24},  {gLayoutP3NT, 32},
                 {gLayoutP4N, 28},     {gLayoutP4NT, 36},   {gLayoutP4NC, 32},  {gLayoutP4T4, 32},
                 {gLayoutP3TT4, 36},   {gLayoutP3CTT4, 40}, {gLayoutP3NTG, 48}, {gLayoutP3CNTG, 52},
                 {gLayoutP3CNTGB, 60}, {gLayoutP3NTGJW, 68}};
    // A stride is the sum of the attribute sizes without padding. P3CTT4, for example, is 12 for
    // the position, 4 for the colour, 8 for the first coordinate and 16 for the second, 40 in all.
    for (const auto& c : cases)
        EXPECT_EQ(gRenderer->GetVertexLayout(c.id).stride, c.stride) << "layout " << c.id;
    const VertexLayout& skinned = gRenderer->GetVertexLayout(gLayoutP3NTGJW);
    EXPECT_TRUE(skinned.attribs[VA_JOINTS].asFloat);  // code 7: plain unsigned bytes read as floats
    // Joint numbers have to reach the shader as whole values such as 5.0, whereas normalized
    // colour bytes are scaled to the range 0 to 1.
    EXPECT_FALSE(skinned.attribs[VA_JOINTS].normalized);
    EXPECT_EQ(skinned.attribs[VA_JOINTS].componentType, 1);
    EXPECT_TRUE(gRenderer->GetVertexLayout(gLayoutP3C).attribs[VA_COLOR].normalized);
}

// One lock request with the access bits it should give. A size of 0 asks for the whole buffer, and
// access is compared with the last argument of glMapBufferRange.
struct LockCase
{
    int mode;
    bool discard;
    int offset;
    int size;
    unsigned access;
};

// What the lock asks for (a test's name holds what GoogleTest prints, which for the plain struct would be
// its bytes, padding included).
void PrintTo(const LockCase& c, std::ostream* out)
{
    // Indexed by the lock mode, so the order has to follow the values of the LOCK_ constants. A
    // mode outside the table is printed as "mode?".
    static const char* const kModes[] = {"read", "write", "read_write", "none"};
    *out << (c.mode >= 0 && c.mode < 4 ? kModes[c.mode] : "mode?") << (c.discard ? " discard" : " keep") << " offset "
         << c.offset << " size " << c.size;
}

class HwBufferLockTest : public RendererFixture, public ::testing::WithParamInterface<LockCase>
{
};

TEST_P(HwBufferLockTest, MapsWithTheAccessOfTheMode)
{
    const LockCase& c = GetParam();
    HwBuffer* b = gRenderer->CreateVertexBuffer(16, 8, 0, nullptr);  // 128 bytes, no shadow
    // Forgets the calls made while creating the buffer, so that the counts below cover the lock
    // and unlock alone.
    GlRecorder::ClearCalls();
    ASSERT_NE(b->Lock(c.mode, c.discard, c.offset, c.size), nullptr);
    ASSERT_EQ(Count("glMapBufferRange"), 1);
    // Refers into the recorder's list, so its arguments are read before Unlock records another
    // call.
    const GlRecorder::Call& map = GlRecorder::Calls().back();
    EXPECT_EQ(map.args[3], c.access);
    EXPECT_EQ(map.args[2], c.size ? c.size : 128);
    b->Unlock();
    EXPECT_EQ(Count("glUnmapBuffer"), 1);
    gRenderer->DestroyVertexBuffer(b);
}

// Discarding the whole buffer adds both invalidate bits, while discarding bytes 16 to 47 adds only
// the range bit, since the rest must survive. A read lock ignores the discard request. The last
// case, 96 + 32 = 128, ends exactly at the end of the buffer.
INSTANTIATE_TEST_SUITE_P(
    Modes, HwBufferLockTest,
    ::testing::Values(LockCase{LOCK_WRITE, true, 0, 0,
                               GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT},
                      LockCase{LOCK_WRITE, true, 16, 32, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT},
                      LockCase{LOCK_WRITE, false, 0, 0, GL_MAP_WRITE_BIT},
                      LockCase{LOCK_READ, true, 0, 0, GL_MAP_READ_BIT},
                      LockCase{LOCK_READ_WRITE, false, 96, 32, GL_MAP_READ_BIT | GL_MAP_WRITE_BIT}));

TEST_F(HwBufferTest, LockFailures)
{
    HwBuffer* b = gRenderer->CreateVertexBuffer(16, 8, 0, nullptr);
    // The buffer has 16 x 8 = 128 bytes and 100 + 29 is 129. The next request, one byte shorter,
    // has to succeed.
    EXPECT_EQ(b->Lock(LOCK_WRITE, false, 100, 29), nullptr);  // one byte past the end
    EXPECT_TRUE(LogHas("Tried to lock hw buffer out of range"));
    uint8_t* first = b->Lock(LOCK_WRITE, false, 100, 28);  // ends exactly at the end
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(b->Lock(LOCK_WRITE, false, 0, 0), nullptr);
    EXPECT_TRUE(LogHas("Tried to lock an already locked hw buffer"));
    EXPECT_EQ(b->lockOffset, 100);  // the first lock stays
    b->Unlock();
    GlRecorder::Fake().mapFails = true;
    EXPECT_EQ(b->Lock(LOCK_READ, false, 0, 0), nullptr);
    EXPECT_TRUE(LogHas("Failed to Lock gpu buffer."));
    // A failed map must not leave the buffer marked as locked, or later locks would be refused as
    // a second lock.
    EXPECT_EQ(b->lockMode, LOCK_NONE);
    gRenderer->DestroyVertexBuffer(b);
}

TEST_F(HwBufferTest, ShadowLocksCostNoGlCallUntilUnlock)
{
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    HwBuffer* b = gRenderer->CreateVertexBuffer(4, 2, HWB_SHADOW, data);
    GlRecorder::ClearCalls();
    // The pointer starts at the requested offset of the CPU copy, so p[0] is data[4], which is 5.
    // It already holds the contents although GL was not asked for them.
    uint8_t* p = b->Lock(LOCK_WRITE, false, 4, 4);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 5);
    EXPECT_EQ(GlRecorder::Calls().size(), 0u);
    p[0] = 50;
    b->Unlock();
    // The upload waits for Unlock and covers bytes 4 to 7, the locked range, although just one of
    // them was changed.
    ASSERT_EQ(Count("glBufferSubData"), 1);
    EXPECT_EQ(GlRecorder::Calls().back().args[1], 4);  // the locked range only
    EXPECT_EQ(GlRecorder::Calls().back().args[2], 4);
    gRenderer->DestroyVertexBuffer(b);
}

TEST_F(HwBufferTest, UsageFollowsTheFlags)
{
    const struct
    {
        int flags;
        GLenum usage;
    } cases[] = {{0, GL_STATIC_DRAW},
                 {HWB_DYNAMIC, GL_DYNAMIC_DRAW},
                 {HWB_STREAM, GL_STREAM_DRAW},
                 {HWB_DYNAMIC | HWB_STREAM, GL_DYNAMIC_DRAW},
                 {2, GL_STATIC_DRAW}};
    for (const auto& c : cases)
    {
        GlRecorder::ClearCalls();
        HwBuffer* b = gRenderer->CreateIndexBuffer(false, 4, c.flags, nullptr);
        ASSERT_EQ(Count("glBufferData"), 1);
        EXPECT_EQ(GlRecorder::Calls().back().args[3], c.usage) << "flags " << c.flags;
        // Four indices of 16 bits take 8 bytes.
        EXPECT_EQ(GlRecorder::Calls().back().args[1], 8);
        gRenderer->DestroyIndexBuffer(b);
    }
}

TEST_F(HwBufferTest, SixteenBitIndicesKeepTheLowBits)
{
    HwBuffer* b = gRenderer->CreateIndexBuffer(false, 3, HWB_SHADOW, nullptr);
    const uint32_t indices[3] = {1, 70000, 65535};
    // 70000 does not fit in 16 bits and is stored as 70000 - 65536 = 4464, while 65535 is the
    // largest value that is kept as it is.
    b->WriteIndices(indices, 3);
    const uint16_t* stored = reinterpret_cast<const uint16_t*>(b->shadow);
    EXPECT_EQ(stored[0], 1);
    EXPECT_EQ(stored[1], 4464);
    EXPECT_EQ(stored[2], 65535);
    HwBuffer* clone = gRenderer->CloneIndexBuffer(b);
    // Three indices of 2 bytes each. The clone has a shadow copy of its own, which is what makes
    // the comparison possible without GL.
    EXPECT_EQ(std::memcmp(clone->shadow, b->shadow, 6), 0);
    EXPECT_FALSE(clone->Is32Bit());
    gRenderer->DestroyIndexBuffer(clone);
    gRenderer->DestroyIndexBuffer(b);
}

TEST_F(HwBufferTest, GeomInitSetsUpTheAttributesOfTheLayout)
{
    GlGeom geom;
    HwBuffer* vb = gRenderer->CreateVertexBuffer(28, 4, 0, nullptr);
    HwBuffer* ib = gRenderer->CreateIndexBuffer(false, 6, 0, nullptr);
    GlRecorder::ClearCalls();
    geom.Init(gLayoutP3NC, vb, ib, GEOM_OWN_VB | GEOM_OWN_IB, 2);
    // Position, normal and colour are switched on and the other six attributes off, so nothing
    // stays enabled from a geometry set up earlier.
    EXPECT_EQ(Count("glEnableVertexAttribArray"), 3);
    EXPECT_EQ(Count("glDisableVertexAttribArray"), 6);
    EXPECT_EQ(Count("glVertexAttribPointer"), 3);
    for (const GlRecorder::Call& c : GlRecorder::Calls())
    {
        // The recorder keeps arguments as doubles, hence the cast. The arguments follow
        // glVertexAttribPointer: index, size, type, normalized, stride, offset.
        if (std::string(c.name) == "glVertexAttribPointer" && c.args[0] == static_cast<double>(VA_COLOR))
        {
            EXPECT_EQ(c.args[2], GL_UNSIGNED_BYTE);
            EXPECT_EQ(c.args[3], GL_TRUE);
            // Two vertices of 28 bytes are skipped, and the colour follows 12 bytes of position
            // and 12 of normal: 56 + 24 = 80.
            EXPECT_EQ(c.args[5], 2 * 28 + 24);  // base vertex, then the colour's offset
        }
    }
    EXPECT_EQ(gRenderer->GetBoundGeom(), nullptr);
    // The two ownership flags passed to Init make Destroy release both buffers, so the test must
    // not destroy them itself.
    geom.Destroy();
    EXPECT_EQ(geom.vertexBuffer, nullptr);
    EXPECT_EQ(gRenderer->GetStats().vertexBufferCount, 0);
    EXPECT_EQ(gRenderer->GetStats().indexBufferCount, 0);
}

TEST_F(HwBufferTest, ReinitDestroysTheOwnedBuffersItReplaces)
{
    GlGeom geom;
    geom.Create(gLayoutP3, nullptr, 4, false, nullptr, 6, 0, 0);
    HwBuffer* vb = gRenderer->CreateVertexBuffer(12, 4, 0, nullptr);
    HwBuffer* ib = gRenderer->CreateIndexBuffer(false, 6, 0, nullptr);
    // The buffers made by Create belong to the geometry. Counts of one show that they were
    // released when the new pair replaced them.
    geom.Init(gLayoutP3, vb, ib, GEOM_OWN_VB | GEOM_OWN_IB, 0);
    EXPECT_EQ(gRenderer->GetStats().vertexBufferCount, 1);
    EXPECT_EQ(gRenderer->GetStats().indexBufferCount, 1);
    // The same vertex buffer is passed again and has to be kept, while the owned index buffer that
    // is no longer passed is destroyed.
    geom.Init(gLayoutP3, vb, nullptr, GEOM_OWN_VB, 0);  // no index buffer any more
    EXPECT_EQ(gRenderer->GetStats().indexBufferCount, 0);
    EXPECT_EQ(geom.GetIndexCount(), 0);
    geom.Destroy();
    EXPECT_EQ(gRenderer->GetStats().vertexBufferCount, 0);
}

TEST_F(HwBufferTest, EnsureCapacityRebuildsOnlyWhenNeeded)
{
    GlGeom geom;
    EXPECT_TRUE(geom.EnsureCapacity(gLayoutP3, 10, false, 30, HWB_DYNAMIC));
    // Ten vertices and 30 indices already have room for the request, so the buffers stay and only
    // the index count in use changes to 12.
    EXPECT_FALSE(geom.EnsureCapacity(gLayoutP3, 5, false, 12, HWB_DYNAMIC));
    EXPECT_EQ(geom.GetIndexCount(), 12);
    EXPECT_TRUE(geom.EnsureCapacity(gLayoutP2, 5, false, 12, HWB_DYNAMIC));  // layout changed
    EXPECT_TRUE(geom.EnsureCapacity(gLayoutP2, 50, false, 12, HWB_DYNAMIC));
    // Three rebuilds have taken place, and one buffer of each kind shows that the replaced ones
    // were released.
    EXPECT_EQ(gRenderer->GetStats().vertexBufferCount, 1);
    EXPECT_EQ(gRenderer->GetStats().indexBufferCount, 1);
    geom.Destroy();
}

TEST_F(HwBufferTest, GeomDestroyedAfterTheRendererOnlyWarns)
{
    GlGeom geom;
    geom.Create(gLayoutP3, nullptr, 4, false, nullptr, 6, 0, 0);
    Renderer* saved = gRenderer;
    // Stands for a renderer that has already gone. Destroy then makes no GL call and logs a line,
    // and the second Destroy adds no further line.
    gRenderer = nullptr;
    GlRecorder::ClearCalls();
    geom.Destroy();
    geom.Destroy();
    EXPECT_EQ(GlRecorder::Calls().size(), 0u);
    const std::string log = LogText();
    const std::string text = "Tried to destroy GlGeom after gRenderer was destroyed";
    EXPECT_NE(log.find(text), std::string::npos);
    EXPECT_EQ(log.find(text, log.find(text) + 1), std::string::npos);  // once per object
    // Put back so that the fixture's teardown finds its renderer again.
    gRenderer = saved;
}

TEST_F(HwBufferTest, VertexIndexRange)
{
    // 65535 is the largest index that 16 bits can hold, so the function reports true, with a
    // warning, from 65536 on.
    EXPECT_FALSE(gRenderer->CheckVertexIndexRange(65535));
    EXPECT_TRUE(gRenderer->CheckVertexIndexRange(65536));
    EXPECT_TRUE(LogHas("Vertex index > 65535. May not work on all platforms"));
}
