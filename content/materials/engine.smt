<Materials>
  <!-- Programs of the engine's own drawing: GUI and batcher quads, glyphs, thick lines, vertex colour. -->
  <Program Name="Gui" Shader="content/shaders/gui.glsl"/>
  <Program Name="Font" Shader="content/shaders/font.glsl"/>
  <Program Name="Line" Shader="content/shaders/line.glsl"/>
  <Program Name="Colored" Shader="content/shaders/colored.glsl"/>
  <Program Name="Particle" Shader="content/shaders/particle.glsl"/>
  <Program Name="Decal" Shader="content/shaders/decal.glsl"/>

  <!-- Shader declarations of the standard mesh materials; a "Mat" without Shader or Prog uses "Legacy". Their
       depth pre-pass and shadow-map variants write depth only. -->
  <Shader Name="DepthOnly" File="content/shaders/depth.glsl"/>
  <Shader Name="Legacy" File="content/shaders/lit.glsl" Depth="DepthOnly" Shadow="DepthOnly"/>
  <Shader Name="Pbr" File="content/shaders/lit.glsl" Depth="DepthOnly" Shadow="DepthOnly" Macro="#define PBR 1"/>
  <Shader Name="Unlit" File="content/shaders/unlit.glsl" Depth="DepthOnly" Shadow="DepthOnly"/>

  <!-- What a missing material falls back on: the magenta-checked built-in texture, unlit. -->
  <Mat Name="$default" Unlit="true">
    <Textures Count="1">
      <Tex Type="Albedo" Name="$default" Filter="nearest"/>
    </Textures>
  </Mat>

  <!-- The batcher's materials: screen space, no depth, both faces. -->
  <Mat Name="Gui" Prog="Gui" TwoSided="true" ReadDepth="false" WriteDepth="false"/>
  <Mat Name="Gui_Blend" Prog="Gui" TwoSided="true" ReadDepth="false" WriteDepth="false" Blend="Blend"/>
  <Mat Name="Gui_BlendAdd" Prog="Gui" TwoSided="true" ReadDepth="false" WriteDepth="false" Blend="Add"/>
  <Mat Name="Gui_BlendMul" Prog="Gui" TwoSided="true" ReadDepth="false" WriteDepth="false" Blend="Mul"/>
  <Mat Name="Line" Prog="Line" TwoSided="true" ReadDepth="false" WriteDepth="false" Blend="Blend"/>
  <Mat Name="VertexColor" Prog="Colored" TwoSided="true" ReadDepth="false" WriteDepth="false" Blend="Blend"/>
  <Mat Name="Font" Prog="Font" TwoSided="true" ReadDepth="false" WriteDepth="false" Blend="Blend"/>

  <!-- Scene components: particles when their own material is missing, the shared decal material, cloth
       without a material of its own, and the pins' flag. -->
  <Mat Name="$Particle" Prog="Particle" TwoSided="true" WriteDepth="false" Blend="Blend">
    <Textures Count="1">
      <Tex Type="Albedo" Name="$white"/>
    </Textures>
  </Mat>
  <Mat Name="DecalDummy" Prog="Decal" WriteDepth="false" Blend="Blend" SortOrderTranslucent="-1">
    <Textures Count="1">
      <Tex Type="Albedo" Name="$white"/>
    </Textures>
  </Mat>
  <Mat Name="Default Material" TwoSided="true"/>
  <Mat Name="redflag" TwoSided="true" Diffuse="204 12 12 255"/>

  <!-- Debug lines in the scene: tested against the scene's depth, never written into it. -->
  <Mat Name="EngineColored" Prog="Colored" TwoSided="true" WriteDepth="false"/>
</Materials>
