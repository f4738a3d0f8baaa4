// Screen-space ambient occlusion from the depth pre-pass. Each pixel's view-space position comes from
// the depth and the projection; its normal from the position's screen derivatives (the pre-pass keeps no
// normals). The 16 kernel vectors, turned by the tiled noise, sample the hemisphere around the normal; a
// sample hidden behind the depth buffer counts as occluded, weighted down when the occluder lies far
// outside the radius. Output: 1 open, toward 0 occluded, raised to _Power.

uniform sampler2D _DepthMap;
uniform sampler2D _NoiseMap;
uniform mat4 _ProjMat;
uniform vec2 _PixelUvSize;
uniform float _PixelWorldSizeFactor;
uniform vec2 _NoiseScale;
uniform vec3 _Hemisphere[16];
uniform vec2 _Radius;  // smallest radius in metres, largest radius in metres
uniform float _Bias;
uniform vec2 _CamSetup;  // vertical field of view in radians, aspect
uniform float _Power;

//! #include "fullscreen.glsl"

#ifdef _FRAGMENT_
vec3 ViewPosition(vec2 uv)
{
    float depth = texture(_DepthMap, uv).r;
    vec4 p = inverse(_ProjMat) * vec4(vec3(uv, depth) * 2.0 - 1.0, 1.0);
    return p.xyz / p.w;
}

void main()
{
    float depth = texture(_DepthMap, vUv).r;
    if (depth >= 1.0)
    {
        gl_FragColor = vec4(1.0);
        return;
    }
    vec3 p = ViewPosition(vUv);
    vec3 n = normalize(cross(dFdx(p), dFdy(p)));
    if (dot(n, p) > 0.0)
        n = -n;
    // Farther pixels cover more ground: the radius grows with the size of a pixel there.
    float radius = clamp(-p.z * _PixelWorldSizeFactor * 24.0, _Radius.x, _Radius.y);
    vec3 r = vec3(texture(_NoiseMap, vUv * _NoiseScale).xy * 2.0 - 1.0, 0.0);
    vec3 t = normalize(r - n * dot(r, n) + vec3(1e-4, 0.0, 0.0));
    mat3 basis = mat3(t, cross(n, t), n);
    float occlusion = 0.0;
    for (int i = 0; i < 16; ++i)
    {
        vec3 s = p + basis * _Hemisphere[i] * radius;
        vec4 clip = _ProjMat * vec4(s, 1.0);
        vec2 uv = clip.xy / clip.w * 0.5 + 0.5;
        float sceneZ = ViewPosition(uv).z;
        float range = smoothstep(0.0, 1.0, radius / max(abs(p.z - sceneZ), 1e-4));
        occlusion += (sceneZ >= s.z + _Bias ? 1.0 : 0.0) * range;
    }
    gl_FragColor = vec4(pow(1.0 - occlusion / 16.0, _Power));
}
#endif
