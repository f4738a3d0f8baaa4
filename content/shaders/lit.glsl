// Lit meshes of the "Legacy" and "Pbr" classes: albedo, sun (with its shadows) and ambient light (with its
// occlusion), emissive colour.
//! #include "common.glsl"
//! #include "lighting.glsl"

uniform mat4 _Mvp;
uniform mat3 _ModelRotation;
uniform vec4 _AlbedoColor;
uniform vec3 _EmissiveColor;
uniform float _AlphaRef;
#ifdef PBR
uniform vec2 _MetallicRoughness;
#else
uniform vec2 _MetallicSmoothness;
#endif
uniform sampler2D _AlbedoMap;
uniform sampler2D _EmissiveMap;

#ifdef _VERTEX_
attribute vec3 a_position;
attribute vec3 a_normal;
attribute vec2 a_tc0;
#ifdef VERTEXCOLOR
attribute vec4 a_color;
#endif
varying vec3 vNormal;
varying vec2 vUv;
varying vec4 vColor;

void main()
{
    vNormal = _ModelRotation * a_normal;
    vUv = a_tc0;
#ifdef VERTEXCOLOR
    vColor = a_color;
#else
    vColor = vec4(1.0);
#endif
    gl_Position = _Mvp * vec4(a_position, 1.0);
}
#endif

#ifdef _FRAGMENT_
varying vec3 vNormal;
varying vec2 vUv;
varying vec4 vColor;

void main()
{
    vec4 albedo = _AlbedoColor * vColor;
#ifdef ALBEDOMAP
    albedo *= texture2D(_AlbedoMap, vUv);
#endif
#ifdef ALPHATEST
    if (albedo.a < _AlphaRef)
        discard;
#endif
#ifdef PBR
    float shine = 1.0 - _MetallicRoughness.y;
#else
    float shine = _MetallicSmoothness.y;
#endif
    vec3 colour = albedo.rgb * SunAndAmbient(normalize(vNormal), ScreenShadow(), ScreenOcclusion()) * (0.75 + 0.25 * shine);
#ifdef EMISSIVECOL
    colour += _EmissiveColor;
#endif
#ifdef EMISSIVEMAP
    colour += texture2D(_EmissiveMap, vUv).rgb;
#endif
    gl_FragColor = vec4(LinearToGamma(colour), albedo.a);
}
#endif
