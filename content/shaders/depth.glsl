// Depth-only passes (shadow maps): position, and the albedo alpha for alpha-tested materials.
//! #include "common.glsl"

uniform mat4 _Mvp;
uniform vec2 _Alpha;  // diffuse alpha, alpha reference
uniform sampler2D _AlbedoMap;

#ifdef _VERTEX_
attribute vec3 a_position;
attribute vec2 a_tc0;
varying vec2 vUv;

void main()
{
    vUv = a_tc0;
    gl_Position = _Mvp * vec4(a_position, 1.0);
}
#endif

#ifdef _FRAGMENT_
varying vec2 vUv;

void main()
{
#if defined(ALPHATEST) && defined(ALBEDOMAP)
    if (texture2D(_AlbedoMap, vUv).a * _Alpha.x < _Alpha.y)
        discard;
#endif
    gl_FragColor = vec4(1.0);
}
#endif
