<Materials>
  <!-- The scene's own materials: water, the sky, the occlusion blur and the depth debug views. -->

  <!-- Water: the sea's fine rings and far squares, and lakes and ponds. Their programs take the water
       block of the time of day, the wave offsets and the pipeline's textures once per frame. -->
  <Program Name="Ocean" Shader="content/shaders/water.glsl" SortBin="Water" Macro="#define OCEAN"/>
  <Program Name="OceanFar" Shader="content/shaders/water.glsl" SortBin="Water" Macro="#define OCEAN_FAR"/>
  <Program Name="OceanMesh" Shader="content/shaders/water.glsl" SortBin="Water" Macro="#define WATER_MESH"/>
  <Mat Name="Ocean" Prog="Ocean" TwoSided="true"/>
  <Mat Name="OceanFar" Prog="OceanFar" TwoSided="true"/>
  <Mat Name="OceanMesh" Prog="OceanMesh" TwoSided="true"/>

  <!-- The sky box: drawn after the opaque scene at the far plane, never writing depth. -->
  <Shader Name="SkyLast" File="content/shaders/sky.glsl" SortBin="Skybox"/>
  <Mat Name="Sky_Day" Shader="SkyLast" TwoSided="true" WriteDepth="false"/>

  <!-- The depth-aware blur of the ambient occlusion. -->
  <Program Name="BlurGrayscale" Shader="content/shaders/blurgray.glsl"/>
  <Mat Name="Blur_Grayscale_Simple" Prog="BlurGrayscale" TwoSided="true" ReadDepth="false" WriteDepth="false"/>

  <!-- Debug views of the pre-pass depth: linear depth, and the world position rebuilt from it. -->
  <Program Name="VisualizeDepth" Shader="content/shaders/visualizedepth.glsl"/>
  <Program Name="VisualizeWorldPosition" Shader="content/shaders/visualizedepth.glsl" Macro="#define WORLD_POSITION"/>
  <Mat Name="VisualizeNonLinearDepth" Prog="VisualizeDepth" TwoSided="true" ReadDepth="false" WriteDepth="false"/>
  <Mat Name="VisualizeWorldPositionFromNonLinearDepth" Prog="VisualizeWorldPosition" TwoSided="true"
       ReadDepth="false" WriteDepth="false"/>
</Materials>
