// The ball's shadow: a dark disc on a flat quad, soft toward its rim.
//! #include "common.glsl"

uniform mat4 _Mvp;
uniform vec4 _AlbedoColor;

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
    float r = length(vUv - vec2(0.5)) * 2.0;
    float a = 1.0 - smoothstep(0.3, 1.0, r);
    gl_FragColor = vec4(_AlbedoColor.rgb, _AlbedoColor.a * a);
}
#endif
