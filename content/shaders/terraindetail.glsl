// The terrain's detail layers: up to four textures blended by the tile's mask, each taken as its light and
// shade around the layer's mean colour, so that they vary the zone's world colour without tinting it.

uniform vec4 _WorldToMask;
uniform float detailTile;
uniform vec4 _DetailAvg[4];
uniform sampler2D _DetailMaskMap;
uniform sampler2D _DetailMap0;
uniform sampler2D _DetailMap1;
uniform sampler2D _DetailMap2;
uniform sampler2D _DetailMap3;

#ifdef _FRAGMENT_
// A layer's texel against the layer's mean colour.
vec3 DetailRatio(sampler2D map, vec2 uv, vec4 average)
{
    return texture2D(map, uv).rgb / max(average.rgb, vec3(0.05));
}

#if DETAIL_LAYERS > 0
// What the layers make of the world colour at a world position (x, z): a factor in 0.5..1.6.
vec3 DetailLayersAt(vec2 world)
{
    vec4 mask = texture2D(_DetailMaskMap, world * _WorldToMask.xy + _WorldToMask.zw);
    vec2 tuv = world * detailTile;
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
    return clamp(ratio, vec3(0.5), vec3(1.6));
}
#endif
#endif
