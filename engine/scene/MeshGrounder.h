#pragma once
// Drapes its entity's mesh over the terrain: the entity's MeshComponent gets a private copy of the mesh
// whose vertices sit at the terrain height under them plus their own height in the mesh. It tries again
// every frame until the terrain under every vertex is loaded, and again after every move of the entity.
//
// Main thread only.
#include "engine/core/Vector.h"
#include "engine/scene/Component.h"

#include <cstdint>

class MeshGrounder : public Component
{
    ZEL_COMPONENT_TYPE(MeshGrounder, Component)
    ZEK_POOLED_CLASS(MeshGrounder)

public:
    MeshGrounder();
    ~MeshGrounder() override = default;

    void OnTransformChanged() override { grounded = false; }
    void OnAddedToScene() override { MakeCopy(); }
    void Update(float dt) override;

    // Gives the mesh component its copy, named after the mesh + "_grounder_" + serial.
    void MakeCopy();
    // Moves the copy's vertices onto the terrain; grounded stays false while some terrain is missing.
    void Ground();

    int32_t serial = 0;
    bool copyMade = false;
    bool grounded = false;
};

// The nearest terrain height sample under the point's x and z, -1 where the terrain is not loaded.
float Scene_GetHeightAt(const Zek::Vector3& point);

bool RegisterMeshGrounderType(int reserve);
