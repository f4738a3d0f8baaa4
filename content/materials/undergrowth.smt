<Materials>
  <!-- The grass of the undergrowth: both faces of every blade, alpha-tested in the shader. -->
  <Program Name="Undergrowth" Shader="content/shaders/grass.glsl"/>
  <Program Name="Undergrowth_Depth" Shader="content/shaders/grass.glsl" Macro="#define DEPTH_ONLY 1"/>
  <Mat Name="Undergrowth" Prog="Undergrowth" TwoSided="true"/>
  <Mat Name="Undergrowth_Depth" Prog="Undergrowth_Depth" TwoSided="true"/>
</Materials>
