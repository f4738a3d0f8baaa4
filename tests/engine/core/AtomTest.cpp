/*
 * Checks interned text: atoms with equal text share one node in a global table, the node counts
 * its atoms, and it leaves the table when the last of them lets go. The helpers look into the
 * table directly, so the tests see the nodes and their counts as well as what the atoms report.
 * Since the table is shared by the whole program, totals are compared with a count taken earlier
 * in the same test. Inner scopes end the atoms' lives before the checks that their nodes are gone.
 */
#include "engine/core/Atom.h"
#include "engine/core/StrUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Zek::CAtom;

namespace
{

// The lookup takes no reference, so it does not disturb the counts being checked. The hash must be
// computed just as the table computes it, or a text that is present would not be found.
AtomNode* Node(const char* text)
{
    return FindAtom(Zek::HashString(text, 0), text);
}

// A text without a node counts as 0, so callers need not tell a missing node apart.
int References(const char* text)
{
    const AtomNode* node = Node(text);
    return node ? node->references : 0;
}

int TableNodes()
{
    int n = 0;
    for (AtomNode* head : gAtomTable)
    {
        for (AtomNode* node = head; node; node = node->next)
            ++n;
    }
    return n;
}

}  // namespace

TEST(Atom, InterningSharesOneCountedNode)
{
    {
        CAtom a("diffuseMap");
        CAtom b("diffuseMap");
        EXPECT_EQ(a, b);
        EXPECT_EQ(a.GetText(), b.GetText());
        EXPECT_STREQ(a.GetText(), "diffuseMap");
        EXPECT_EQ(References("diffuseMap"), 2);
        // Release gives up the reference at once and leaves the atom empty, so b's destructor has
        // nothing left to count down.
        b.Release();
        EXPECT_EQ(References("diffuseMap"), 1);
        EXPECT_STREQ(b.GetText(), "");
    }
    EXPECT_EQ(Node("diffuseMap"), nullptr);

    CAtom again("diffuseMap");
    EXPECT_EQ(References("diffuseMap"), 1);
}

TEST(Atom, CopiesCountTheirReference)
{
    const int before = TableNodes();
    {
        CAtom original("specular");
        {
            CAtom copy(original);
            EXPECT_EQ(References("specular"), 2);
            // The original, the copy and the five elements make 7.
            std::vector<CAtom> many(5, copy);
            EXPECT_EQ(References("specular"), 7);
        }
        EXPECT_EQ(References("specular"), 1);
        EXPECT_STREQ(original.GetText(), "specular");

        CAtom assigned;
        assigned = original;
        EXPECT_EQ(References("specular"), 2);
        assigned = original;  // same node: nothing changes
        assigned = assigned;
        EXPECT_EQ(References("specular"), 2);
        // Assigning from another atom on the same node changes no count: original, assigned and
        // same make 3.
        CAtom same("specular");
        assigned = same;
        EXPECT_EQ(References("specular"), 3);

        CAtom other("gloss");
        assigned = other;  // moves from one node to the other
        // The original and same remain on the old node, while other and assigned hold the new one.
        EXPECT_EQ(References("specular"), 2);
        EXPECT_EQ(References("gloss"), 2);
    }
    EXPECT_EQ(Node("specular"), nullptr);
    EXPECT_EQ(Node("gloss"), nullptr);
    EXPECT_EQ(TableNodes(), before);
}

TEST(Atom, AssignReleasesTheOldText)
{
    CAtom a("first");
    a.Assign("second");
    EXPECT_EQ(Node("first"), nullptr);
    EXPECT_STREQ(a.GetText(), "second");
    a.Assign(Zek::CStr("third"));
    EXPECT_EQ(Node("second"), nullptr);
    EXPECT_EQ(References("third"), 1);
    // This second holder makes the count 2, which re-interning the same text below must leave as
    // it is.
    CAtom fromString(Zek::CStrL("third"));
    EXPECT_EQ(fromString, a);
    a.Assign("third");  // re-interning the own text keeps the node alive
    EXPECT_EQ(References("third"), 2);
}

TEST(Atom, CaseMattersAndEmptyStaysOutOfTheTable)
{
    CAtom lower("albedo");
    CAtom upper("Albedo");
    EXPECT_NE(lower, upper);

    // Taken while lower and upper are alive, so their two nodes are part of the total.
    const int before = TableNodes();
    CAtom none;
    CAtom empty("");
    CAtom null(static_cast<const char*>(nullptr));
    EXPECT_EQ(none, empty);
    EXPECT_EQ(none, null);
    EXPECT_STREQ(none.GetText(), "");
    CAtom copy(empty);
    copy = none;
    empty.Release();
    null.Assign("");
    EXPECT_EQ(TableNodes(), before);
    EXPECT_EQ(Node(""), nullptr);
}

TEST(Atom, SharedBucketsKeepEveryText)
{
    // By pigeonhole, 4097 names contain two whose hashes share the low 12 bits.
    std::vector<std::string> names;
    // Holds for each bucket the index in names of the text that fell there, or -1 while it is
    // empty.
    std::vector<int> firstInBucket(ATOM_TABLE_SIZE, -1);
    std::string a, b;
    for (int i = 0; i <= ATOM_TABLE_SIZE && a.empty(); ++i)
    {
        names.push_back("name" + std::to_string(i));
        // The mask must pick the bucket as the table does; otherwise the two names found might not
        // share a chain.
        const int bucket = static_cast<int>(Zek::HashString(names.back().c_str(), 0) & 0xFFF);
        if (firstInBucket[bucket] >= 0)
        {
            a = names[firstInBucket[bucket]];
            b = names.back();
        }
        firstInBucket[bucket] = i;
    }
    ASSERT_FALSE(a.empty());

    CAtom atomA(a.c_str());
    CAtom atomB(b.c_str());
    // Finds a's existing node behind b and adds a reference, so b stays at the head.
    CAtom atomA2(a.c_str());
    EXPECT_NE(atomA, atomB);
    EXPECT_EQ(atomA, atomA2);
    EXPECT_STREQ(atomB.GetText(), b.c_str());
    EXPECT_EQ(References(a.c_str()), 2);
    EXPECT_EQ(References(b.c_str()), 1);

    // Unlinking from the head and from behind another node both keep the chain intact.
    atomB.Release();  // b is the head (newest)
    EXPECT_EQ(Node(b.c_str()), nullptr);
    EXPECT_NE(Node(a.c_str()), nullptr);
    // b is linked in again at the head, in front of a, whose node still has two references and
    // goes only with the second release.
    CAtom atomB2(b.c_str());
    atomA.Release();
    atomA2.Release();  // a now sits behind b
    EXPECT_EQ(Node(a.c_str()), nullptr);
    EXPECT_STREQ(Node(b.c_str())->text.GetBuffer(), b.c_str());
    EXPECT_EQ(Node(b.c_str())->previous, nullptr);
}
