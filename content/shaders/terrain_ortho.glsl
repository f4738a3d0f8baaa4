// The ortho detail texture: terrain tiles seen from straight above, the zone's world colour with the
// tile's detail layers laid over it as the terrain shows them next to the camera. The grass takes its
// ground colour from this picture.
//! #include "common.glsl"

uniform mat4 _ViewProj;
uniform vec4 _ZoneMad;
uniform vec4 _WorldToMask;
uniform float detailTile;
uniform vec4 _DetailAvg[4];
uniform sampler2D _WorldMap;
uniform sampler2D _DetailMaskMap;
uniform sampler2D _DetailMap0;
uniform sampler2D _DetailMap1;
uniform sampler2D _DetailMap2;
uniform sampler2D _DetailMap3;

#ifdef _VERTEX_
attribute vec2 a_position;
varying vec2 vWorld;

void main()
{
    vWorld = a_position;
    // The projection looks straight down with world z as its vertical axis, top at the region's low z. A
    // render target's first row is its bottom, so the picture is turned over to put low z at v = 0, where
    // the grass's uvTransform expects it.
    gl_Position = _ViewProj * vec4(a_position.x, a_position.y, -1.0, 1.0);
    gl_Position.y = -gl_Position.y;
}
#endif

#ifdef _FRAGMENT_
varying vec2 vWorld;

// A layer's texel against the layer's mean colour: the detail's light and shade around the world colour.
vec3 DetailRatio(sampler2D map, vec2 uv, vec4 average)
{
    return texture2D(map, uv).rgb / max(average.rgb, vec3(0.05));
}

void main()
{
    vec3 world = GammaToLinear(texture2D(_WorldMap, vWorld * _ZoneMad.xy + _ZoneMad.zw).rgb);
#if DETAIL_LAYERS > 0
    vec4 mask = texture2D(_DetailMaskMap, vWorld * _WorldToMask.xy + _WorldToMask.zw);
    vec2 tuv = vWorld * detailTile;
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
    world *= clamp(ratio, vec3(0.5), vec3(1.6));
#endif
    gl_FragColor = vec4(LinearToGamma(world), 1.0);
}
#endif
