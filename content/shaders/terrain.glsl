// Terrain patches: the zone's world colour under its baked light, with up to four detail layers blended
// in near the camera, and the course's fog.
//! #include "common.glsl"
//! #include "terraindetail.glsl"

uniform mat4 _ViewProj;
uniform vec3 _Viewer;
uniform vec2 _DetailBlend;   // 1 / detail distance, world mix factor
uniform vec2 patchCenter;
uniform vec4 _ZoneMad;
uniform vec2 _TerrainSpecular;
uniform sampler2D _WorldMap;
uniform sampler2D _LightMap;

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

void main()
{
    vec2 uv = vWorld.xz * _ZoneMad.xy + _ZoneMad.zw;
    vec3 world = GammaToLinear(texture2D(_WorldMap, uv).rgb);
    vec3 light = texture2D(_LightMap, uv).rgb;
    float dist = length(vWorld - _Viewer);
#if DETAIL_LAYERS > 0
    float near = clamp(1.0 - dist * _DetailBlend.x, 0.0, 1.0) * _DetailBlend.y;
    world *= mix(vec3(1.0), DetailLayersAt(vWorld.xz), near);
#endif
    vec3 colour = world * light * 1.15;
    float fog = 1.0 - exp(-dist * sqrt(max(_Ambient.w, 0.0)));
    colour = mix(colour, _Ambient.rgb, clamp(fog, 0.0, 1.0));
    gl_FragColor = vec4(LinearToGamma(colour), 1.0);
}
#endif
