// Depth-only passes (shadow maps): position, and the albedo alpha for alpha-tested materials.
//! #include "common.glsl"
//! #include "meshuv.glsl"

uniform vec2 _Alpha;  // diffuse alpha, alpha reference
uniform sampler2D _AlbedoMap;

#ifdef _FRAGMENT_
void main()
{
#if defined(ALPHATEST) && defined(ALBEDOMAP)
    if (texture2D(_AlbedoMap, vUv).a * _Alpha.x < _Alpha.y)
        discard;
#endif
    gl_FragColor = vec4(1.0);
}
#endif
