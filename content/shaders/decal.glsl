// Decals: the unit box is drawn at the decal; each pixel takes the scene point behind it from the depth
// map, brings it into the box with _DecalMatrix and shows the albedo map projected along the box's z axis
// (the picture lies in the box's xy plane, so a decal laid on the ground is turned -90 degrees about x).
// Points outside the box (and everything without a depth pass, where the depth map reads 1) are dropped.
//! #include "common.glsl"

uniform mat4 _Mvp;
uniform mat4 _ViewProj;
uniform mat4 _DecalMatrix;
uniform vec3 camPos;
uniform vec2 vpRatio;
uniform sampler2D _AlbedoMap;
uniform sampler2D _DepthMap;

#ifdef _VERTEX_
attribute vec3 a_position;
varying vec4 vClip;

void main()
{
    vClip = _Mvp * vec4(a_position, 1.0);
    gl_Position = vClip;
}
#endif

#ifdef _FRAGMENT_
varying vec4 vClip;

void main()
{
    vec2 ndc = vClip.xy / vClip.w;
    float depth = texture2D(_DepthMap, (ndc * 0.5 + 0.5) * vpRatio).r;
    if (depth >= 1.0)
        discard;
    vec4 world = inverse(_ViewProj) * vec4(ndc, depth * 2.0 - 1.0, 1.0);
    vec3 local = (_DecalMatrix * vec4(world.xyz / world.w, 1.0)).xyz;
    if (any(greaterThan(abs(local), vec3(0.5))))
        discard;
    gl_FragColor = texture2D(_AlbedoMap, local.xy + 0.5);
}
#endif
