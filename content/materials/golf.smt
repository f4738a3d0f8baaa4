<Materials>
  <!-- The golf play's materials: the ball, its soft shadow, its path tube and the flag marker. -->
  <Shader Name="BallShadow" Class="Unlit" File="content/shaders/ballshadow.glsl"/>
  <Shader Name="FlagMarker" Class="Unlit" File="content/shaders/flagmarker.glsl"/>

  <!-- A glossy white ball. -->
  <Mat Name="golfball" Diffuse="250 250 248 255" Smoothness="0.85" Specular="true"/>
  <!-- Never written into the depth buffer, so it lies flat on the ground without fighting it. -->
  <Mat Name="golfball_shadow" Shader="BallShadow" Diffuse="0 0 0 140" Blend="Blend" WriteDepth="false" TwoSided="true"/>
  <!-- Each path takes a copy in its player's colour. -->
  <Mat Name="ballpath_tube" Diffuse="255 255 255 255" Smoothness="0.4"/>
  <Mat Name="flag_marker" Shader="FlagMarker" Diffuse="230 40 30 220" Blend="Blend" WriteDepth="false" TwoSided="true"/>
</Materials>
