// The flag marker: bright bands across the arrow that move with its scrolled texture coordinate, so the
// marker stands out over a distant pin.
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
    float band = smoothstep(0.35, 0.5, abs(fract(vUv.y * 2.0) - 0.5) * 2.0);
    vec3 colour = mix(_AlbedoColor.rgb, vec3(1.0), band);
    gl_FragColor = vec4(colour, _AlbedoColor.a);
}
#endif
