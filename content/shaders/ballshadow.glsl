// The ball's shadow: a dark disc on a flat quad, soft toward its rim.
//! #include "common.glsl"
//! #include "meshuv.glsl"

uniform vec4 _AlbedoColor;

#ifdef _FRAGMENT_
void main()
{
    float r = length(vUv - vec2(0.5)) * 2.0;
    float a = 1.0 - smoothstep(0.3, 1.0, r);
    gl_FragColor = vec4(_AlbedoColor.rgb, _AlbedoColor.a * a);
}
#endif
