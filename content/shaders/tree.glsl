// Trees: branch meshes (BRANCH), frond meshes (LEAF) and billboard cards (CARD). DEPTH_ONLY draws depth
// and shadow passes, FADE dithers a model in or out with the ordered-dither matrix, BLEND writes the fade
// as alpha for the translucent pass.
//! #include "common.glsl"
//! #include "lighting.glsl"

uniform mat4 _ViewProj;
uniform vec3 _Viewer;
uniform mat3 model;
uniform vec3 origo;
uniform vec3 wind;  // x, z bend per metre of height, time in seconds
uniform float alpha_ref;
uniform vec3 _CamRight;
uniform float _Bayer4x4[16];
#if defined(CARD)
uniform vec4 transition;  // LOD start, LOD range, 1 / range, farthest LOD distance
#elif defined(LEAF)
uniform vec2 transition;  // fade-out, fade-in
#else
uniform float transition;
#endif
uniform sampler2D _AlbedoMap;
uniform sampler2D _NormalMap;

#ifdef _VERTEX_
attribute vec3 a_position;
attribute vec3 a_normal;
attribute vec2 a_tc0;
#ifdef CARD
attribute vec2 a_tc1;      // corner offset across and up, metres
attribute vec2 a_tangent;  // card size, wind factor
#endif
varying vec2 vUv;
varying vec3 vNormal;
varying float vFade;

vec2 Sway(float height, float phase)
{
    return wind.xy * height * height * (1.0 + 0.35 * sin(wind.z * 1.3 + phase));
}

void main()
{
    vUv = a_tc0;
#ifdef CARD
    float lod = min(transition.w, transition.x * a_tangent.x + transition.y);
    float d = length(a_position.xz - _Viewer.xz);
    // The card comes in over the first half of the cross-fade band, while its model is still whole; the
    // model goes over the second half, behind a whole card. A card's outline never matches its model's
    // exactly, so a tree with both half-dithered at once would show holes where only one of them covers.
    vFade = clamp(2.0 * (d - (lod - transition.y)) * transition.z, 0.0, 1.0);
    vec3 p = a_position + _CamRight * a_tc1.x + vec3(0.0, a_tc1.y, 0.0);
    p.xz += Sway(max(a_tc1.y, 0.0), a_position.x * 0.1) * a_tangent.y;
    vNormal = normalize(vec3(0.0, 0.6, 0.0) - cross(_CamRight, vec3(0.0, 1.0, 0.0)));
#else
    vec3 local = model * a_position;
    vec3 p = origo + local;
    p.xz += Sway(max(local.y, 0.0), origo.x * 0.1 + origo.z * 0.07);
    vNormal = normalize(model * a_normal);
#if defined(LEAF)
    vFade = clamp(2.0 * transition.x, 0.0, 1.0) * clamp(transition.y, 0.0, 1.0);
#elif defined(BLEND)
    vFade = clamp(transition, 0.0, 1.0);
#elif defined(FADE)
    vFade = clamp(2.0 * transition, 0.0, 1.0);
#else
    vFade = 1.0;
#endif
#endif
    gl_Position = _ViewProj * vec4(p, 1.0);
}
#endif

#ifdef _FRAGMENT_
varying vec2 vUv;
varying vec3 vNormal;
varying float vFade;

bool Dithered(float fade)
{
    ivec2 c = ivec2(gl_FragCoord.xy) & 3;
    return fade < _Bayer4x4[c.y * 4 + c.x];
}

void main()
{
    vec4 albedo = texture2D(_AlbedoMap, vUv);
#if defined(LEAF)
    if (albedo.a < alpha_ref)
        discard;
#elif defined(CARD)
    if (albedo.a < 0.5)
        discard;
#endif
#if !defined(BLEND)
#if defined(FADE) || defined(LEAF)
    if (Dithered(vFade))
        discard;
#elif defined(CARD)
    // A fading card takes the pixels its fading model leaves, never the same ones.
    if (!Dithered(1.0 - vFade))
        discard;
#endif
#endif
#ifdef DEPTH_ONLY
    gl_FragColor = vec4(1.0);
#else
    vec3 n = normalize(vNormal);
#if defined(LEAF)
    if (!gl_FrontFacing)
        n = -n;
#endif
    vec3 base = GammaToLinear(albedo.rgb);
    // The lighting block holds the direction toward the sun.
    vec3 sunDir = normalize(_SunDirection.xyz + vec3(0.0, 1e-6, 0.0));
    float sun = max(dot(n, sunDir), 0.0);
#if defined(LEAF) || defined(CARD)
    // Light through the leaves: the sun's side never goes fully dark.
    sun = 0.35 + 0.65 * sun;
#endif
    vec3 colour = base * (_SunColor.rgb * sun + _Ambient.rgb);
#ifdef BLEND
    gl_FragColor = vec4(LinearToGamma(colour), vFade);
#else
    gl_FragColor = vec4(LinearToGamma(colour), 1.0);
#endif
#endif
}
#endif
