/*
 * Keeps boxes in a binary tree whose nodes sit in one array and refer to each other by index.
 * Inserting a leaf picks a sibling by volume cost and puts a new inner node above the two;
 * removing a leaf frees that inner node and lifts the sibling into its place. After either change
 * Refit climbs to the root, rotating where needed and recomputing heights and boxes. Allocating a
 * node may replace the array, so no reference into it may be held across AllocateNode. The queries
 * walk down from the root with a fixed stack and skip subtrees whose box fails their test.
 */
#include "engine/core/DynTree.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/FixedStack.h"
#include "engine/core/Intersect.h"
#include "engine/core/Log.h"

using Zek::AABB;
using Zek::Vector3;

namespace
{

// Chains nodes [first, last) into a free list ending in -1.
void ChainFree(DynTree::Node* nodes, int first, int last)
{
    for (int i = first; i < last; ++i)
    {
        nodes[i].parent = i + 1 < last ? i + 1 : -1;
        nodes[i].height = -1;
    }
}

int MaxInt(int a, int b)
{
    return a > b ? a : b;
}

// Writes at most maxCount payloads of the leaves whose boxes pass the test, skipping every subtree
// whose box fails it; returns how many.
template <typename BoxTest>
int CollectLeaves(const DynTree::Node* nodes, int root, void** out, int maxCount, BoxTest passes)
{
    if (root == -1)
        return 0;
    int found = 0;
    // Each inner node pops one entry and pushes two, so the pending entries grow by at most one
    // per level; the balanced height is what keeps them few.
    Zek::TFixedStack<int32_t, 32> stack;
    stack.Push(root);
    while (!stack.IsEmpty() && found < maxCount)
    {
        const DynTree::Node& n = nodes[stack.Pop()];
        if (!passes(n.box))
            continue;
        if (n.IsLeaf())
        {
            out[found++] = n.payload;
        }
        else
        {
            stack.Push(n.child1);
            stack.Push(n.child2);
        }
    }
    return found;
}

}  // namespace

// When the allocation fails the tree stays empty with capacity 0, and the first CreateProxy tries
// again through Grow.
DynTree::DynTree(int expectedLeaves) : nodes(nullptr), root(-1), freeList(-1), capacity(0), nodeCount(0)
{
    const int cap = MaxInt(Zek::TreeNodeCount(expectedLeaves), kMinCapacity);
    nodes = static_cast<Node*>(std::calloc(static_cast<size_t>(cap), sizeof(Node)));
    if (nodes == nullptr)
    {
        gLog.Error("DynTree: no memory for %d nodes", cap);
        return;
    }
    capacity = cap;
    ChainFree(nodes, 0, capacity);
    freeList = 0;
}

DynTree::~DynTree()
{
    std::free(nodes);
}

// Called with the free list empty. On failure the old array and its links are untouched. Growing
// from 64 to 128 keeps nodes 0 to 63 and chains 64 to 127, with 64 as the new head.
bool DynTree::Grow()
{
    const int newCapacity = capacity > 0 ? capacity * 2 : kMinCapacity;
    Node* fresh = static_cast<Node*>(std::calloc(static_cast<size_t>(newCapacity), sizeof(Node)));
    if (fresh == nullptr)
    {
        gLog.Error("DynTree: no memory to grow to %d nodes", newCapacity);
        return false;
    }
    // The free list is empty, so every old node is in use; they keep their indices.
    if (nodes != nullptr)
        std::memcpy(fresh, nodes, static_cast<size_t>(capacity) * sizeof(Node));
    std::free(nodes);
    nodes = fresh;
    ChainFree(nodes, capacity, newCapacity);
    freeList = capacity;
    capacity = newCapacity;
    return true;
}

int DynTree::AllocateNode()
{
    if (freeList == -1 && !Grow())
        return -1;
    const int id = freeList;
    Node& n = nodes[id];
    // The link to the next free node lies in the parent field, so it is read before that field is
    // reset.
    freeList = n.parent;
    n.parent = -1;
    n.child1 = -1;
    n.child2 = -1;
    n.height = 0;
    n.payload = nullptr;
    ++nodeCount;
    return id;
}

// The node becomes the head of the list, so the next AllocateNode returns it first.
void DynTree::FreeNode(int node)
{
    nodes[node].parent = freeList;
    nodes[node].height = -1;
    freeList = node;
    --nodeCount;
}

// Changes only the link from above (the root when parent is -1); the caller sets newChild's own
// parent.
void DynTree::ReplaceChild(int parent, int oldChild, int newChild)
{
    if (parent == -1)
    {
        root = newChild;
        return;
    }
    if (nodes[parent].child1 == oldChild)
        nodes[parent].child1 = newChild;
    else
        nodes[parent].child2 = newChild;
}

int DynTree::CreateProxy(const AABB& box, void* payload, bool fatten)
{
    const int leaf = AllocateNode();
    if (leaf < 0)
        return -1;
    nodes[leaf].box = fatten ? box.Fatten() : box;
    nodes[leaf].payload = payload;
    nodes[leaf].height = 0;
    InsertLeaf(leaf);
    // A leaf alone in the tree also has parent -1, but then it is the root; only an unlinked leaf
    // passes both tests.
    if (nodes[leaf].parent == -1 && root != leaf)
    {
        // The parent node could not be allocated: the leaf is not in the tree.
        FreeNode(leaf);
        return -1;
    }
    return leaf;
}

// The leaf is unlinked before it is freed, because FreeNode overwrites the parent index RemoveLeaf
// needs.
void DynTree::DestroyProxy(int& proxy)
{
    if (proxy < 0)
        return;
    RemoveLeaf(proxy);
    FreeNode(proxy);
    proxy = -1;
}

bool DynTree::MoveProxy(int proxy, const AABB& box, const Vector3* displacement)
{
    if (nodes[proxy].box.Contains(box))
        return false;
    // The leaf leaves the tree but its node is not freed, so the proxy keeps its identifier and
    // payload.
    RemoveLeaf(proxy);
    AABB fat = box.Fatten();
    if (displacement != nullptr)
    {
        // The fat box reaches ahead in the direction of motion only.
        const Vector3 d = *displacement * kDisplacementFactor;
        // A displacement of -1 in x lowers min.x by 1.7 and leaves max.x with the plain margin.
        for (int i = 0; i < 3; ++i)
        {
            if (d[i] < 0.0f)
                fat.min[i] += d[i];
            else
                fat.max[i] += d[i];
        }
    }
    nodes[proxy].box = fat;
    // Removal freed the old parent, so the re-insertion always finds a node.
    InsertLeaf(proxy);
    return true;
}

void DynTree::InsertLeaf(int leaf)
{
    if (root == -1)
    {
        root = leaf;
        nodes[leaf].parent = -1;
        return;
    }

    // A copy, not a reference: it is used again after AllocateNode, which may have replaced the
    // array.
    const AABB b = nodes[leaf].box;
    int index = root;
    while (!nodes[index].IsLeaf())
    {
        const Node& n = nodes[index];
        const float volume = n.box.Volume();
        const float combined = n.box.Union(b).Volume();
        const float cost = 2.0f * combined;
        // Every ancestor has to grow to take the leaf in, and this growth is charged to both
        // children. With volume 10 and combined 12 it is 4: a leaf child whose merged box has
        // volume 9 costs 13, an inner child growing from 6 to 8 costs 6, so the descent goes to
        // the inner one.
        const float inherit = static_cast<float>(2.0 * (static_cast<double>(combined) - static_cast<double>(volume)));

        auto childCost = [&](int c)
        {
            const Node& k = nodes[c];
            const float merged = b.Union(k.box).Volume();
            return k.IsLeaf() ? merged + inherit : merged - k.box.Volume() + inherit;
        };
        const float cost1 = childCost(n.child1);
        const float cost2 = childCost(n.child2);
        // Stops when both children cost more than pairing with this node. With volume 10 and
        // combined 50, cost is 100 and inherit 80, so a leaf child merging to 30 costs 110 and is
        // too dear.
        if (cost1 > cost && cost2 > cost)
            break;
        index = cost2 > cost1 ? n.child1 : n.child2;
    }

    const int sibling = index;
    const int oldParent = nodes[sibling].parent;
    const int newParent = AllocateNode();  // may move the node array
    // Nothing has been linked yet, so the tree is unchanged and the leaf's parent stays -1, which
    // CreateProxy checks.
    if (newParent < 0)
        return;
    Node& p = nodes[newParent];
    p.parent = oldParent;
    p.payload = nullptr;
    p.box = nodes[sibling].box.Union(b);
    // Balance reads this height before Refit recomputes it. A sibling of height 2 gives 3 here,
    // and the new leaf beside it makes the difference 2, so this node is rotated at once.
    p.height = nodes[sibling].height + 1;
    p.child1 = sibling;
    p.child2 = leaf;
    nodes[sibling].parent = newParent;
    nodes[leaf].parent = newParent;
    ReplaceChild(oldParent, sibling, newParent);

    Refit(newParent);
}

void DynTree::RemoveLeaf(int leaf)
{
    if (leaf == root)
    {
        root = -1;
        return;
    }
    const int parent = nodes[leaf].parent;
    const int grandParent = nodes[parent].parent;
    const int sibling = nodes[parent].child1 == leaf ? nodes[parent].child2 : nodes[parent].child1;
    // The parent was the root: the sibling replaces it, and no node is left above to refit.
    if (grandParent == -1)
    {
        root = sibling;
        nodes[sibling].parent = -1;
        FreeNode(parent);
        return;
    }
    ReplaceChild(grandParent, parent, sibling);
    nodes[sibling].parent = grandParent;
    FreeNode(parent);
    Refit(grandParent);
}

void DynTree::Refit(int index)
{
    while (index != -1)
    {
        // A rotation puts another node on top of this subtree, so the climb goes on from the
        // returned index. The children are already up to date, since the walk runs upwards.
        index = Balance(index);
        Node& n = nodes[index];
        const Node& c1 = nodes[n.child1];
        const Node& c2 = nodes[n.child2];
        n.height = 1 + MaxInt(c1.height, c2.height);
        n.box = c1.box.Union(c2.box);
        index = n.parent;
    }
}

// Rotates when the children's heights differ by more than 1, lifting the taller one; otherwise
// returns the node itself.
int DynTree::Balance(int iA)
{
    Node& a = nodes[iA];
    if (a.IsLeaf() || a.height < 2)
        return iA;
    const int balance = nodes[a.child2].height - nodes[a.child1].height;
    if (balance > 1)
        return RotateUp(iA, a.child2);
    if (balance < -1)
        return RotateUp(iA, a.child1);
    return iA;
}

// The lifted node is at least two levels taller than its sibling, so it has children. With the
// other child at height 1 and the lifted node's children at 2 and 1, A drops to height 2 and the
// lifted node ends at 3, where A stood at 4.
int DynTree::RotateUp(int iA, int iUp)
{
    Node& a = nodes[iA];
    Node& up = nodes[iUp];
    const bool upIsChild1 = a.child1 == iUp;
    const int iOther = upIsChild1 ? a.child2 : a.child1;
    const Node& other = nodes[iOther];
    // The taller of the lifted node's children stays with it; the other moves down to A.
    const bool keepFirst = nodes[up.child1].height > nodes[up.child2].height;
    const int iKeep = keepFirst ? up.child1 : up.child2;
    const int iGive = keepFirst ? up.child2 : up.child1;
    Node& keep = nodes[iKeep];
    Node& give = nodes[iGive];

    up.child1 = iA;
    // Takes over A's parent before the next line overwrites it.
    up.parent = a.parent;
    a.parent = iUp;
    ReplaceChild(up.parent, iA, iUp);
    up.child2 = iKeep;
    if (upIsChild1)
        a.child1 = iGive;
    else
        a.child2 = iGive;
    give.parent = iA;
    // A is recomputed first because the lifted node's box and height are built from A's.
    a.box = other.box.Union(give.box);
    up.box = a.box.Union(keep.box);
    a.height = 1 + MaxInt(other.height, give.height);
    up.height = 1 + MaxInt(a.height, keep.height);
    return iUp;
}

int DynTree::QueryBox(const AABB& box, void** out, int maxCount) const
{
    return CollectLeaves(nodes, root, out, maxCount, [&](const AABB& nodeBox) { return nodeBox.Overlaps(box); });
}

int DynTree::QueryPoint2D(const Zek::Vector2& groundXZ, void** out, int maxCount) const
{
    return CollectLeaves(nodes, root, out, maxCount,
                         [&](const AABB& b) {
                             // The y of groundXZ holds the world z.
                             return b.min.x <= groundXZ.x && groundXZ.x <= b.max.x && b.min.z <= groundXZ.y &&
                                    groundXZ.y <= b.max.z;
                         });
}

float DynTree::RayCast(const Vector3& start, Vector3& end, SegmentCallback callback, void* hit) const
{
    // The hit record's first field is its distance.
    float* hitDistance = static_cast<float*>(hit);
    *hitDistance = -1.0f;
    if (root == -1)
        return -1.0f;
    Vector3 dir = end - start;
    float maxLength = dir.Normalize();
    // The test uses the segment's bounding box, so a slanted segment can reach leaves it does not
    // touch; the callback decides on the real hit.
    AABB segmentBox = AABB::FromSegment(start, end);

    Zek::TFixedStack<int32_t, 64> stack;
    stack.Push(root);
    while (!stack.IsEmpty())
    {
        const Node& n = nodes[stack.Pop()];
        if (!n.box.Overlaps(segmentBox))
            continue;
        if (!n.IsLeaf())
        {
            stack.Push(n.child1);
            stack.Push(n.child2);
            continue;
        }
        const float t = callback(start, end, n.payload, hit);
        // A hit at the same distance as the current one does not replace it.
        if (t >= 0.0f && t <= maxLength && (*hitDistance < 0.0f || t < *hitDistance))
        {
            // Clip the segment so that farther subtrees are no longer visited.
            *hitDistance = t;
            maxLength = t;
            // The caller's end point moves too: after a hit at 4 on a segment of length 10, it
            // lies 4 from the start.
            end = start + dir * t;
            segmentBox = AABB::FromSegment(start, end);
        }
    }
    return *hitDistance;
}

float DynTree::RayQuery(RayCallback callback, Zek::Ray& ray) const
{
    if (root == -1)
        return -1.0f;
    Zek::TFixedStack<int32_t, 64> stack;
    stack.Push(root);
    while (!stack.IsEmpty())
    {
        const Node& n = nodes[stack.Pop()];
        const float t = Zek::IntersectRayAABB(ray.origin, ray.direction, n.box);
        // The length is read afresh for each node, so a hit that shortened the ray rules out boxes
        // beyond it.
        if (t < 0.0f || t > ray.length)
            continue;
        if (n.IsLeaf())
        {
            callback(ray, n.payload, n.box);
        }
        else
        {
            stack.Push(n.child1);
            stack.Push(n.child2);
        }
    }
    // The hit flag is not reset here, so the caller passes a ray with it clear.
    return ray.hit ? ray.length : -1.0f;
}
