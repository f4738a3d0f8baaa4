// The ortho detail texture: terrain tiles seen from straight above, the zone's world colour with the
// tile's detail layers laid over it as the terrain shows them next to the camera. The grass takes its
// ground colour from this picture.
//! #include "common.glsl"
//! #include "terraindetail.glsl"

uniform mat4 _ViewProj;
uniform vec4 _ZoneMad;
uniform sampler2D _WorldMap;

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

void main()
{
    vec3 world = GammaToLinear(texture2D(_WorldMap, vWorld * _ZoneMad.xy + _ZoneMad.zw).rgb);
#if DETAIL_LAYERS > 0
    world *= DetailLayersAt(vWorld);
#endif
    gl_FragColor = vec4(LinearToGamma(world), 1.0);
}
#endif
