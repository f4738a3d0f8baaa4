// Grass blades of the undergrowth: crossed quads whose corners carry their grass type, coloured from the
// grass atlas and tinted by the zone's world texture under them. DEPTH_ONLY: depth and shadow passes.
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
    p.xz += a_normal.y * 0.06 * vec2(sin(phase), cos(phase * 0.8));
    vWorldUv = p.xz * _ZoneMad.xy + _ZoneMad.zw;
    vDetailUv = p.xz * _DetailMad.xy + _DetailMad.zw;
    // Blades thin out towards the edge of the grass window so its border never shows as a line.
    float d = length(p.xz - _Viewer.xz);
    vFade = clamp((96.0 - d) / 24.0, 0.0, 1.0);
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
flat varying uint vType;

void main()
{
    vec4 albedo = texture2D(_AlbedoMap, vUv);
    if (albedo.a < 0.5 || vFade <= 0.0)
        discard;
#ifdef DEPTH_ONLY
    gl_FragColor = vec4(1.0);
#else
    vec2 ramp = _GrassColorRamp[vType];
    vec3 ground = GammaToLinear(texture2D(_WorldMap, vWorldUv).rgb);
    if (vDetail > 0.0)
        ground = mix(ground, GammaToLinear(texture2D(_DetailMap, vDetailUv).rgb), vDetail);
    vec3 blade = GammaToLinear(albedo.rgb);
    // The blade takes the ground's hue at its foot and its own at the tip.
    vec3 base = mix(ground * 1.1, blade * ground * 2.2, clamp(mix(ramp.x, ramp.y, vHeight), 0.0, 1.0));
    float light = texture2D(_LightMap, vWorldUv).r;
    vec3 colour = base * (_SunColor.rgb * max(-_SunDirection.y, 0.2) * mix(0.6, 1.0, light) + _Ambient.rgb);
    gl_FragColor = vec4(LinearToGamma(colour), 1.0);
#endif
}
#endif
