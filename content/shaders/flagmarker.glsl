// The flag marker: bright bands across the arrow that move with its scrolled texture coordinate, so the
// marker stands out over a distant pin.
//! #include "common.glsl"
//! #include "meshuv.glsl"

uniform vec4 _AlbedoColor;

#ifdef _FRAGMENT_
void main()
{
    float band = smoothstep(0.35, 0.5, abs(fract(vUv.y * 2.0) - 0.5) * 2.0);
    vec3 colour = mix(_AlbedoColor.rgb, vec3(1.0), band);
    gl_FragColor = vec4(colour, _AlbedoColor.a);
}
#endif
