<Materials>
  <!-- The trees' programs: branches, fronds and cards, each in its colour, fading, blended and depth forms. -->
  <Program Name="TreeBranch" Shader="content/shaders/tree.glsl" Macro="#define BRANCH 1"/>
  <Program Name="TreeBranch_Fade" Shader="content/shaders/tree.glsl" Macro="#define BRANCH 1\n#define FADE 1"/>
  <Program Name="TreeBranch_Blend" Shader="content/shaders/tree.glsl" Macro="#define BRANCH 1\n#define BLEND 1"/>
  <Program Name="TreeBranch_Depth" Shader="content/shaders/tree.glsl" Macro="#define BRANCH 1\n#define DEPTH_ONLY 1"/>
  <Program Name="TreeBranch_DepthFade" Shader="content/shaders/tree.glsl"
           Macro="#define BRANCH 1\n#define DEPTH_ONLY 1\n#define FADE 1"/>
  <Program Name="TreeLeaf" Shader="content/shaders/tree.glsl" Macro="#define LEAF 1"/>
  <Program Name="TreeLeaf_Blend" Shader="content/shaders/tree.glsl" Macro="#define LEAF 1\n#define BLEND 1"/>
  <Program Name="TreeLeaf_Depth" Shader="content/shaders/tree.glsl" Macro="#define LEAF 1\n#define DEPTH_ONLY 1"/>
  <Program Name="TreeCard" Shader="content/shaders/tree.glsl" Macro="#define CARD 1"/>
  <Program Name="TreeCard_Depth" Shader="content/shaders/tree.glsl" Macro="#define CARD 1\n#define DEPTH_ONLY 1"/>

  <Mat Name="TreeBranch" Prog="TreeBranch"/>
  <Mat Name="TreeBranch_AlphaTest" Prog="TreeBranch_Fade"/>
  <Mat Name="TreeBranch_AlphaBlend" Prog="TreeBranch_Blend" Blend="Blend" WriteDepth="false"/>
  <Mat Name="TreeBranch_DepthOnly" Prog="TreeBranch_Depth"/>
  <Mat Name="TreeBranch_DepthOnly_AlphaTest" Prog="TreeBranch_DepthFade"/>
  <Mat Name="TreeLeaf_AlphaTest" Prog="TreeLeaf" TwoSided="true"/>
  <Mat Name="TreeLeaf_AlphaBlend" Prog="TreeLeaf_Blend" TwoSided="true" Blend="Blend" WriteDepth="false"/>
  <Mat Name="TreeLeaf_DepthOnly_AlphaTest" Prog="TreeLeaf_Depth" TwoSided="true"/>
  <Mat Name="TreeLeaf_A2C" Prog="TreeLeaf" TwoSided="true" AlphaToCoverage="true"/>
  <Mat Name="TreeCard" Prog="TreeCard" TwoSided="true"/>
  <Mat Name="TreeCard_AlphaTest" Prog="TreeCard" TwoSided="true"/>
  <Mat Name="TreeCard_DepthOnly_AlphaTest" Prog="TreeCard_Depth" TwoSided="true"/>
  <Mat Name="Cast_TreeCard" Prog="TreeCard_Depth" TwoSided="true"/>
</Materials>
