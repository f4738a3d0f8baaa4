#include "engine/scene/RenderPipeline.h"

void CScene_RenderToTexture(CCamera*, Texture*, int, bool, bool) {}
