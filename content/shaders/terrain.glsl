// Terrain patches: the zone's world colour under its baked light, with up to four detail layers blended
// in near the camera, and the course's fog.
//! #include "common.glsl"

uniform mat4 _ViewProj;
uniform vec3 _Viewer;
uniform vec2 _DetailBlend;   // 1 / detail distance, world mix factor
uniform vec2 patchCenter;
uniform float detailTile;
uniform vec4 _WorldToMask;
uniform vec4 _ZoneMad;
uniform vec4 _DetailAvg[4];
uniform vec2 _TerrainSpecular;
uniform sampler2D _WorldMap;
uniform sampler2D _LightMap;
uniform sampler2D _DetailMaskMap;
uniform sampler2D _DetailMap0;
uniform sampler2D _DetailMap1;
uniform sampler2D _DetailMap2;
uniform sampler2D _DetailMap3;

#ifdef _VERTEX_
attribute vec3 a_position;
attribute vec3 a_normal;
varying vec3 vWorld;
varying vec3 vNormal;

void main()
{
    vWorld = a_position;
    vNormal = a_normal;
    gl_Position = _ViewProj * vec4(a_position, 1.0);
}
#endif

#ifdef _FRAGMENT_
varying vec3 vWorld;
varying vec3 vNormal;

vec3 DetailRatio(sampler2D map, vec2 uv, vec4 average)
{
    return texture2D(map, uv).rgb / max(average.rgb, vec3(0.05));
}

void main()
{
    vec2 uv = vWorld.xz * _ZoneMad.xy + _ZoneMad.zw;
    vec3 world = GammaToLinear(texture2D(_WorldMap, uv).rgb);
    vec3 light = texture2D(_LightMap, uv).rgb;
    float dist = length(vWorld - _Viewer);
#if DETAIL_LAYERS > 0
    vec4 mask = texture2D(_DetailMaskMap, vWorld.xz * _WorldToMask.xy + _WorldToMask.zw);
    vec2 tuv = vWorld.xz * detailTile;
    vec3 ratio = DetailRatio(_DetailMap0, tuv, _DetailAvg[0]) * mask.r;
    float weight = mask.r;
#if DETAIL_LAYERS > 1
    ratio += DetailRatio(_DetailMap1, tuv, _DetailAvg[1]) * mask.g;
    weight += mask.g;
#endif
#if DETAIL_LAYERS > 2
    ratio += DetailRatio(_DetailMap2, tuv, _DetailAvg[2]) * mask.b;
    weight += mask.b;
#endif
#if DETAIL_LAYERS > 3
    ratio += DetailRatio(_DetailMap3, tuv, _DetailAvg[3]) * mask.a;
    weight += mask.a;
#endif
    ratio = weight > 0.001 ? ratio / weight : vec3(1.0);
    float near = clamp(1.0 - dist * _DetailBlend.x, 0.0, 1.0) * _DetailBlend.y;
    world *= mix(vec3(1.0), clamp(ratio, vec3(0.5), vec3(1.6)), near);
#endif
    vec3 colour = world * light * 1.15;
    float fog = 1.0 - exp(-dist * sqrt(max(_Ambient.w, 0.0)));
    colour = mix(colour, _Ambient.rgb, clamp(fog, 0.0, 1.0));
    gl_FragColor = vec4(LinearToGamma(colour), 1.0);
}
#endif
