#pragma once
// The parsed glTF file as the renderer's glTF sources see it. Only GltfAdapter.cpp and Gltf.cpp include
// this header, so tinygltf's own header stays out of everything else that uses the importer.

#include <tiny_gltf.h>

#include "engine/core/CourseBudget.h"

// The parsed file with its buffers loaded.
struct GltfData
{
    tinygltf::Model model;
    // A course's model: the piece it is and what its buffers hold of the course's budget.
    Zek::CoursePiece piece;
    Zek::CourseCharge charge;
};
