// Kawase blur step: four bilinear taps at the diagonal offsets, each a 2x2 average of the source, written
// into a level half the size of the one before.

uniform vec2 _PixelOffset;
uniform sampler2D _Source;

//! #include "fullscreen.glsl"

#ifdef _FRAGMENT_
void main()
{
#ifdef KAWASE
    vec4 c = texture2D(_Source, vUv + vec2(-_PixelOffset.x, -_PixelOffset.y));
    c += texture2D(_Source, vUv + vec2(_PixelOffset.x, -_PixelOffset.y));
    c += texture2D(_Source, vUv + vec2(-_PixelOffset.x, _PixelOffset.y));
    c += texture2D(_Source, vUv + vec2(_PixelOffset.x, _PixelOffset.y));
    gl_FragColor = c * 0.25;
#else
    gl_FragColor = texture2D(_Source, vUv);
#endif
}
#endif
