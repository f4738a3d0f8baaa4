// Grass blades of the undergrowth: crossed quads whose corners carry their grass type. The blade takes the
// colour of the ground under it (the zone's world texture and baked light, the same terms the terrain
// uses), shaded by the grass picture read as a tint around mid grey: ColorRamp gives how much of that tint
// shows at the foot (x) and at the tip (y). Blades thin out and merge into the ground towards the edge of
// the grass window and when seen from steeply above, so neither the window's border nor the crossed cards
// show. DEPTH_ONLY: depth and shadow passes.
//! #include "common.glsl"
//! #include "lighting.glsl"

uniform mat4 _ViewProj;
uniform vec3 _Viewer;
uniform float _Time;
uniform vec4 _ZoneMad;
uniform vec4 _DetailMad;
uniform vec2 _DetailBlend;
uniform vec2 _TerrainSpecular;
uniform vec2 _GrassUv[128];
uniform vec2 _GrassColorRamp[32];
uniform sampler2D _AlbedoMap;
uniform sampler2D _WorldMap;
uniform sampler2D _LightMap;
uniform sampler2D _DetailMap;

// The grass window reaches at least 96 m from the camera in every direction.
const float kFadeStart = 55.0;
const float kFadeEnd = 90.0;

#ifdef _VERTEX_
attribute vec3 a_position;
attribute vec3 a_normal;
attribute uvec4 a_tc0;
varying vec2 vUv;
varying vec2 vWorldUv;
varying vec2 vDetailUv;
varying float vDetail;
varying float vHeight;
varying float vFade;
varying float vDistance;
flat varying uint vType;

void main()
{
    uint type = a_tc0.x;
    uint corner = a_tc0.y;
    vUv = _GrassUv[type * 4u + corner];
    vType = type;
    vHeight = a_normal.y;
    vec3 p = a_position;
    // A slow sway of the tips; the feet stay planted.
    float phase = dot(p.xz, vec2(0.37, 0.23)) + _Time * 1.7;
    p.xz += a_normal.y * 0.04 * vec2(sin(phase), cos(phase * 0.8));
    vWorldUv = p.xz * _ZoneMad.xy + _ZoneMad.zw;
    vDetailUv = p.xz * _DetailMad.xy + _DetailMad.zw;
    float d = length(p.xz - _Viewer.xz);
    vDistance = length(p - _Viewer);
    // Seen from steeply above a blade is a thin line: there the ground alone shows the grass.
    float steep = abs(p.y - _Viewer.y) / max(vDistance, 0.001);
    vFade = clamp((kFadeEnd - d) / (kFadeEnd - kFadeStart), 0.0, 1.0) * (1.0 - smoothstep(0.75, 0.97, steep));
    // Near the camera the ground colour comes from the terrain's detail texture, farther out from the zone's.
    vDetail = clamp(1.0 - d * _DetailBlend.x, 0.0, 1.0) * _DetailBlend.y;
    gl_Position = _ViewProj * vec4(p, 1.0);
}
#endif

#ifdef _FRAGMENT_
varying vec2 vUv;
varying vec2 vWorldUv;
varying vec2 vDetailUv;
varying float vDetail;
varying float vHeight;
varying float vFade;
varying float vDistance;
flat varying uint vType;

void main()
{
    vec4 albedo = texture2D(_AlbedoMap, vUv);
    // A fading blade keeps only its core, narrowing until nothing passes.
    if (albedo.a < mix(1.01, 0.5, vFade))
        discard;
#ifdef DEPTH_ONLY
    gl_FragColor = vec4(1.0);
#else
    vec3 ground = GammaToLinear(texture2D(_WorldMap, vWorldUv).rgb);
    if (vDetail > 0.0)
        ground = mix(ground, GammaToLinear(texture2D(_DetailMap, vDetailUv).rgb), vDetail);
    vec2 ramp = _GrassColorRamp[vType];
    // Mid grey (0.5, linear 0.214) leaves the ground colour as it is.
    vec3 tint = GammaToLinear(albedo.rgb) / 0.214;
    float amount = clamp(mix(ramp.x, ramp.y, vHeight), 0.0, 1.0) * vFade;
    vec3 colour = ground * mix(vec3(1.0), tint, amount);
    colour *= texture2D(_LightMap, vWorldUv).rgb * 1.15;
    float fog = 1.0 - exp(-vDistance * sqrt(max(_Ambient.w, 0.0)));
    colour = mix(colour, _Ambient.rgb, clamp(fog, 0.0, 1.0));
    gl_FragColor = vec4(LinearToGamma(colour), 1.0);
#endif
}
#endif
