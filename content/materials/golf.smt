<Materials>
  <!-- The golf play's materials: the ball, its soft shadow, its path tube, the flag markers, the pin's
       flag, the rings around the pin and the sand effect. -->
  <Shader Name="BallShadow" Class="Unlit" File="content/shaders/ballshadow.glsl"/>
  <Shader Name="FlagMarker" Class="Unlit" File="content/shaders/flagmarker.glsl"/>

  <!-- A glossy white ball. -->
  <Mat Name="golfball" Diffuse="250 250 248 255" Smoothness="0.85" Specular="true"/>
  <!-- Never written into the depth buffer, so it lies flat on the ground without fighting it. -->
  <Mat Name="golfball_shadow" Shader="BallShadow" Diffuse="0 0 0 140" Blend="Blend" WriteDepth="false" TwoSided="true"/>
  <!-- Each path takes a copy in its player's colour. -->
  <Mat Name="ballpath_tube" Diffuse="255 255 255 255" Smoothness="0.4"/>
  <Mat Name="flag_marker" Shader="FlagMarker" Diffuse="230 40 30 220" Blend="Blend" WriteDepth="false" TwoSided="true"/>
  <!-- The driving range's marker: yellow, so a target flag is told apart from a course pin. -->
  <Mat Name="Flag_marker_alt" Shader="FlagMarker" Diffuse="250 210 30 220" Blend="Blend" WriteDepth="false" TwoSided="true"/>

  <!-- Rings laid on the ground around the pin: decals, drawn with the decal program over the scene. -->
  <Mat Name="DecalRedRing" Prog="Decal" WriteDepth="false" Blend="Blend" SortOrderTranslucent="-1">
    <Textures Count="1">
      <Tex Type="Albedo" Name="content_parvane/textures/decal_redring.tga" Tile="false" GenMipMaps="true"/>
    </Textures>
  </Mat>
  <Mat Name="DecalBlueRing" Prog="Decal" WriteDepth="false" Blend="Blend" SortOrderTranslucent="-1">
    <Textures Count="1">
      <Tex Type="Albedo" Name="content_parvane/textures/decal_bluering.tga" Tile="false" GenMipMaps="true"/>
    </Textures>
  </Mat>

  <!-- The flag on the pin, named by the demo course's "FlagMaterial". -->
  <Mat Name="golf_flag" TwoSided="true" Diffuse="255 255 255 255">
    <Textures Count="1">
      <Tex Type="Albedo" Name="content_parvane/textures/pin_flag.tga" GenMipMaps="true"/>
    </Textures>
  </Mat>

  <!-- The sand thrown up by a ball played from a bunker (the course's sand effect). -->
  <Mat Name="fx_sand" Prog="Particle" TwoSided="true" WriteDepth="false" Blend="Blend">
    <Textures Count="1">
      <Tex Type="Albedo" Name="content_parvane/textures/fx_sand.tga" Tile="false"/>
    </Textures>
  </Mat>
</Materials>
