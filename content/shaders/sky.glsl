// The daytime sky on the sky box around the camera: a gradient from a pale horizon to a deep zenith, a
// haze below the horizon, the sun's disc with its glow toward _SunDirection, and the time of day's fog
// over it all by _FogOnSkyBox. The box is drawn at the far plane so everything else stays in front.
//! #include "common.glsl"

uniform mat4 _Mvp;
uniform float _FogOnSkyBox;

#ifdef _VERTEX_
attribute vec3 a_position;
varying vec3 vDirection;

void main()
{
    vDirection = a_position;
    vec4 p = _Mvp * vec4(a_position, 1.0);
    gl_Position = p.xyww * vec4(1.0, 1.0, 0.99999, 1.0);
}
#endif

#ifdef _FRAGMENT_
varying vec3 vDirection;

void main()
{
    vec3 d = normalize(vDirection);
    vec3 sun = normalize(_SunDirection.xyz + vec3(0.0, 1e-6, 0.0));
    vec3 zenith = vec3(0.16, 0.36, 0.72);
    vec3 horizon = vec3(0.70, 0.82, 0.95);
    vec3 ground = vec3(0.55, 0.60, 0.62);
    float up = max(d.y, 0.0);
    vec3 colour = d.y >= 0.0 ? mix(horizon, zenith, pow(up, 0.45)) : mix(horizon, ground, min(-d.y * 4.0, 1.0));
    float towardSun = max(dot(d, sun), 0.0);
    colour += vec3(1.0, 0.85, 0.6) * pow(towardSun, 12.0) * 0.25;
    colour += vec3(1.0, 0.95, 0.85) * smoothstep(0.9994, 0.9997, towardSun) * 2.0;
    vec3 fog = _Ambient.rgb / max(max(_Ambient.r, max(_Ambient.g, _Ambient.b)), 1e-3);
    colour = mix(colour, fog * 0.8, clamp(_FogOnSkyBox, 0.0, 1.0));
    gl_FragColor = vec4(colour, 1.0);
}
#endif
