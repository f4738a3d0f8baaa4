// Particle quads: built in world space by the effect, tinted and faded by their vertex colour.
//! #include "common.glsl"

uniform mat4 _Mvp;
uniform sampler2D _AlbedoMap;

#ifdef _VERTEX_
attribute vec3 a_position;
attribute vec4 a_color;
attribute vec2 a_tc0;
varying vec2 vUv;
varying vec4 vColor;

void main()
{
    vUv = a_tc0;
    vColor = a_color;
    gl_Position = _Mvp * vec4(a_position, 1.0);
}
#endif

#ifdef _FRAGMENT_
varying vec2 vUv;
varying vec4 vColor;

void main()
{
    gl_FragColor = texture2D(_AlbedoMap, vUv) * vColor;
}
#endif
