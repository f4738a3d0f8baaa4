// Glyph quads: the one-channel glyph atlas gives coverage, the vertex colour the rest.
//! #include "common.glsl"

uniform mat4 _Mvp;
uniform sampler2D _AlbedoMap;

#ifdef _VERTEX_
attribute vec2 a_position;
attribute vec4 a_color;
attribute vec2 a_tc0;
varying vec4 vColor;
varying vec2 vUv;

void main()
{
    vColor = a_color;
    vUv = a_tc0;
    gl_Position = _Mvp * vec4(a_position, 0.0, 1.0);
}
#endif

#ifdef _FRAGMENT_
varying vec4 vColor;
varying vec2 vUv;

void main()
{
    gl_FragColor = vec4(vColor.rgb, vColor.a * texture2D(_AlbedoMap, vUv).r);
}
#endif
