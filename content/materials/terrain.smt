<Materials>
  <!-- Terrain patches: one colour program per number of detail layers, depth and shadow-cast programs. -->
  <Program Name="Terrain_0" Shader="content/shaders/terrain.glsl" Macro="#define DETAIL_LAYERS 0"/>
  <Program Name="Terrain_1" Shader="content/shaders/terrain.glsl" Macro="#define DETAIL_LAYERS 1"/>
  <Program Name="Terrain_2" Shader="content/shaders/terrain.glsl" Macro="#define DETAIL_LAYERS 2"/>
  <Program Name="Terrain_3" Shader="content/shaders/terrain.glsl" Macro="#define DETAIL_LAYERS 3"/>
  <Program Name="Terrain_4" Shader="content/shaders/terrain.glsl" Macro="#define DETAIL_LAYERS 4"/>
  <Program Name="Terrain_DepthOnly" Shader="content/shaders/terrain_depth.glsl"/>
  <Program Name="ShadowCast_World" Shader="content/shaders/terrain_depth.glsl"/>

  <!-- The ortho detail texture: the terrain's colouring seen from above, one program per layer count. -->
  <Program Name="Terrain_OrthoDetail_0" Shader="content/shaders/terrain_ortho.glsl" Macro="#define DETAIL_LAYERS 0"/>
  <Program Name="Terrain_OrthoDetail_1" Shader="content/shaders/terrain_ortho.glsl" Macro="#define DETAIL_LAYERS 1"/>
  <Program Name="Terrain_OrthoDetail_2" Shader="content/shaders/terrain_ortho.glsl" Macro="#define DETAIL_LAYERS 2"/>
  <Program Name="Terrain_OrthoDetail_3" Shader="content/shaders/terrain_ortho.glsl" Macro="#define DETAIL_LAYERS 3"/>
  <Program Name="Terrain_OrthoDetail_4" Shader="content/shaders/terrain_ortho.glsl" Macro="#define DETAIL_LAYERS 4"/>

  <!-- The environment probe's ground plane and prefilter, and flat-coloured debug geometry. -->
  <Program Name="GroundPlane" Shader="content/shaders/groundplane.glsl"/>
  <Program Name="PbrPrefilter" Shader="content/shaders/prefilter.glsl"/>
  <Program Name="UniformColor" Shader="content/shaders/uniformcolor.glsl"/>

  <Mat Name="Terrain_0" Prog="Terrain_0"/>
  <Mat Name="Terrain_1" Prog="Terrain_1"/>
  <Mat Name="Terrain_2" Prog="Terrain_2"/>
  <Mat Name="Terrain_3" Prog="Terrain_3"/>
  <Mat Name="Terrain_4" Prog="Terrain_4"/>
  <Mat Name="Terrain_DepthOnly" Prog="Terrain_DepthOnly"/>
  <Mat Name="ShadowCast_World" Prog="ShadowCast_World"/>
  <Mat Name="Terrain_OrthoDetail_0" Prog="Terrain_OrthoDetail_0" TwoSided="true" ReadDepth="false" WriteDepth="false"/>
  <Mat Name="Terrain_OrthoDetail_1" Prog="Terrain_OrthoDetail_1" TwoSided="true" ReadDepth="false" WriteDepth="false"/>
  <Mat Name="Terrain_OrthoDetail_2" Prog="Terrain_OrthoDetail_2" TwoSided="true" ReadDepth="false" WriteDepth="false"/>
  <Mat Name="Terrain_OrthoDetail_3" Prog="Terrain_OrthoDetail_3" TwoSided="true" ReadDepth="false" WriteDepth="false"/>
  <Mat Name="Terrain_OrthoDetail_4" Prog="Terrain_OrthoDetail_4" TwoSided="true" ReadDepth="false" WriteDepth="false"/>
  <Mat Name="GroundPlane" Prog="GroundPlane" TwoSided="true"/>
  <Mat Name="PbrPrefilter" Prog="PbrPrefilter" TwoSided="true" ReadDepth="false" WriteDepth="false"/>
  <Mat Name="UniformColor" Prog="UniformColor" TwoSided="true"/>
</Materials>
