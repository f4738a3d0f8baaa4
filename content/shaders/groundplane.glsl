// The environment probe's ground: the tee zone's world texture repeated over a large flat square.
//! #include "common.glsl"

uniform mat4 _Mvp;
uniform vec4 _AlbedoColor;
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
    gl_FragColor = texture2D(_AlbedoMap, vUv) * _AlbedoColor;
}
#endif
