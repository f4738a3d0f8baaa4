// Screen-space shadow mask: each pixel's world position is rebuilt from the depth pre-pass, looked up in
// the first cascade that holds it, and filtered over a square of shadow-map texels (2x2 .. 7x7) with the
// hardware depth comparison. Output: 1 lit, 0 in shadow. The cascades sit side by side in one depth
// texture, four wide.

uniform mat4 _ViewProj;
uniform vec3 _Viewer;
uniform mat4 _ShadowMatrix[4];
uniform float _BiasLinear;
uniform sampler2D _DepthMap;
uniform sampler2DShadow _ShadowMap;

//! #include "fullscreen.glsl"

#ifdef _FRAGMENT_
#if defined(SHADOW_FILTER_2x2)
const int kFirst = 0;
const int kLast = 1;
#elif defined(SHADOW_FILTER_3x3)
const int kFirst = -1;
const int kLast = 1;
#elif defined(SHADOW_FILTER_5x5)
const int kFirst = -2;
const int kLast = 2;
#else
const int kFirst = -3;
const int kLast = 3;
#endif

void main()
{
    float depth = texture(_DepthMap, vUv).r;
    if (depth >= 1.0)
    {
        gl_FragColor = vec4(1.0);
        return;
    }
    vec4 world = inverse(_ViewProj) * vec4(vec3(vUv, depth) * 2.0 - 1.0, 1.0);
    world /= world.w;
    // The surface normal from the rebuilt positions, turned toward the viewer; each lookup starts a texel
    // or two off the surface along it, so a surface never shadows itself (acne) at grazing sun.
    vec3 n = cross(dFdx(world.xyz), dFdy(world.xyz));
    n = dot(n, n) > 0.0 ? normalize(n) : vec3(0.0, 1.0, 0.0);
    if (dot(n, _Viewer - world.xyz) < 0.0)
        n = -n;
    vec2 texel = 1.0 / vec2(textureSize(_ShadowMap, 0));
    float cascadeTexels = float(textureSize(_ShadowMap, 0).y);
    for (int i = 0; i < 4; ++i)
    {
        // The light camera's width in metres is 2 over the length of its view-projection's first row.
        float texelMetres = 2.0 / length(vec3(_ShadowMatrix[i][0][0], _ShadowMatrix[i][1][0], _ShadowMatrix[i][2][0]))
                            / cascadeTexels;
        vec4 p = _ShadowMatrix[i] * vec4(world.xyz + n * texelMetres * 2.0, 1.0);
        vec3 s = p.xyz / p.w * 0.5 + 0.5;
        // A margin of the filter's width keeps the kernel inside this cascade's square.
        float margin = 4.0 * texel.x * 4.0;
        if (any(lessThan(s.xy, vec2(margin))) || any(greaterThan(s.xy, vec2(1.0 - margin))) || s.z > 1.0)
            continue;
        vec2 uv = vec2((s.x + float(i)) * 0.25, s.y);
        float sum = 0.0;
        float count = 0.0;
        for (int y = kFirst; y <= kLast; ++y)
            for (int x = kFirst; x <= kLast; ++x)
            {
                sum += texture(_ShadowMap, vec3(uv + vec2(x, y) * texel, s.z - _BiasLinear));
                count += 1.0;
            }
        gl_FragColor = vec4(sum / count);
        return;
    }
    gl_FragColor = vec4(1.0);
}
#endif
