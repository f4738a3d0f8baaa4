#pragma once
// Dynamic bounding-box tree of proxies (a box with a payload pointer) that can be inserted, moved and
// removed at any time; rotations keep it balanced. A proxy's identifier is the index of its leaf
// node and stays valid until the proxy is destroyed: nodes never move within the array (growth
// copies them to the same indices) and freed nodes are recycled through a free list.
//
// The node array, the root and the node fields are public: the scene walks them directly for its
// frustum culling and debug drawing. Main thread only; no query recurses or allocates.

#include <cstdint>

#include "engine/core/AABB.h"
#include "engine/core/Ray.h"
#include "engine/core/Vector.h"

class DynTree
{
public:
    struct Node
    {
        // Parent index, -1 for the root; in a free node, the next free node (-1 at the end).
        int32_t parent;
        // Leaves: the proxy's box, widened by the fat margin when created fattened or moved.
        // Inner nodes: the union of the children's boxes.
        Zek::AABB box;
        void* payload;  // null in inner nodes
        int32_t child1;
        int32_t child2;
        int32_t height;  // 0 leaf, 1 + the taller child's height, -1 free

        bool IsLeaf() const { return child1 == -1; }
    };

    // Tests a leaf's payload against the segment from start to end (the current, clipped end).
    // Returns the hit distance from start, or a negative value for no hit; fills the rest of the
    // hit record itself.
    using SegmentCallback = float (*)(const Zek::Vector3& start, Zek::Vector3 end, void* payload, void* hit);
    // Tests a leaf's payload against the ray; on a nearer hit it lowers ray.length and sets ray.hit.
    using RayCallback = void (*)(Zek::Ray& ray, void* payload, const Zek::AABB& leafBox);

    static constexpr float kFatMargin = 0.2f;           // metres on every side (Zek::AABB::Fatten)
    static constexpr float kDisplacementFactor = 1.7f;  // how far a moved box reaches ahead
    static constexpr int kMinCapacity = 64;

    // Empty tree with room for max(TreeNodeCount(expectedLeaves), 64) nodes.
    explicit DynTree(int expectedLeaves);
    ~DynTree();
    DynTree(const DynTree&) = delete;
    DynTree& operator=(const DynTree&) = delete;

    // Returns the proxy identifier, or -1 (logged) when the node array cannot grow.
    int CreateProxy(const Zek::AABB& box, void* payload, bool fatten);
    // Removes the proxy and sets the identifier to -1.
    void DestroyProxy(int& proxy);
    // False when the new box still lies inside the proxy's fat box (nothing changes); otherwise the
    // leaf is re-inserted with a fresh margin, reaching 1.7 times the displacement ahead.
    bool MoveProxy(int proxy, const Zek::AABB& box, const Zek::Vector3* displacement);

    // Write at most maxCount payloads and return how many: leaves whose boxes overlap the box, or
    // contain the ground point (x, z) in x and z (bounds inclusive, y ignored).
    int QueryBox(const Zek::AABB& box, void** out, int maxCount) const;
    int QueryPoint2D(const Zek::Vector2& groundXZ, void** out, int maxCount) const;

    // Nearest accepted hit along the segment: a callback result t counts when 0 <= t <= the current
    // length and it is nearer than the hit so far; the segment (end included) is then clipped to it.
    // hit points at the caller's record, whose first field is the float distance (-1 for none).
    // Returns that distance, -1 without a hit.
    float RayCast(const Zek::Vector3& start, Zek::Vector3& end, SegmentCallback callback, void* hit) const;
    // Calls the callback for every leaf whose box the ray reaches within its current length. Returns
    // ray.length when ray.hit is set afterwards, else -1.
    float RayQuery(RayCallback callback, Zek::Ray& ray) const;

    // Height of the root, 0 for an empty tree.
    int GetHeight() const { return root < 0 ? 0 : nodes[root].height; }
    int GetNodeCount() const { return nodeCount; }

    Node* nodes;
    int32_t root;
    int32_t freeList;
    int32_t capacity;
    int32_t nodeCount;

private:
    bool Grow();
    int AllocateNode();
    void FreeNode(int node);
    void InsertLeaf(int leaf);
    void RemoveLeaf(int leaf);
    void Refit(int node);
    int Balance(int a);
    // Lifts child up of node a into a's place; a takes up's shorter child. Returns up.
    int RotateUp(int a, int up);
    void ReplaceChild(int parent, int oldChild, int newChild);
};
