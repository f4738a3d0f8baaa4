// Tone mapping of the resolved frame into the output, with an exposure factor. One curve per define:
// linear (clamp), gamma (clamp, then 1/2.2), exponential (1 - e^-x) and the filmic "Unreal" curve.

uniform float _Exposure;
uniform sampler2D _Source;

//! #include "fullscreen.glsl"

#ifdef _FRAGMENT_
void main()
{
    vec3 c = texture2D(_Source, vUv).rgb * _Exposure;
#if defined(TONEMAP_LINEAR)
    c = clamp(c, 0.0, 1.0);
#elif defined(TONEMAP_GAMMA)
    c = LinearToGamma(clamp(c, 0.0, 1.0));
#elif defined(TONEMAP_EXPONENTIAL)
    c = 1.0 - exp(-c);
#elif defined(TONEMAP_UNREAL)
    // Filmic curve with the display gamma folded in.
    c = c / (c + 0.155) * 1.019;
#endif
    gl_FragColor = vec4(c, 1.0);
}
#endif
