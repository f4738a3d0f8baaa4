// Screen-space shadow mask: each pixel's world position is rebuilt from the depth pre-pass, looked up in
// the first cascade that holds it, and filtered over a square of shadow-map texels (2x2 .. 7x7).
// Output: 1 lit, 0 in shadow. The cascades sit side by side in one depth texture, four wide.

uniform mat4 _ViewProj;
uniform mat4 _ShadowMatrix[4];
uniform float _BiasLinear;
uniform sampler2D _DepthMap;
uniform sampler2D _ShadowMap;

//! #include "fullscreen.glsl"

#ifdef _FRAGMENT_
#if defined(SHADOW_FILTER_2x2)
const int kRadius = 1;
#elif defined(SHADOW_FILTER_3x3)
const int kRadius = 1;
#elif defined(SHADOW_FILTER_5x5)
const int kRadius = 2;
#else
const int kRadius = 3;
#endif

float Lit(vec2 uv, float depth)
{
    return texture2D(_ShadowMap, uv).r + _BiasLinear >= depth ? 1.0 : 0.0;
}

void main()
{
    float depth = texture2D(_DepthMap, vUv).r;
    if (depth >= 1.0)
    {
        gl_FragColor = vec4(1.0);
        return;
    }
    vec4 world = inverse(_ViewProj) * vec4(vec3(vUv, depth) * 2.0 - 1.0, 1.0);
    world /= world.w;
    vec2 texel = 1.0 / vec2(textureSize(_ShadowMap, 0));
    for (int i = 0; i < 4; ++i)
    {
        vec4 p = _ShadowMatrix[i] * world;
        vec3 s = p.xyz / p.w * 0.5 + 0.5;
        if (any(lessThan(s, vec3(0.0))) || any(greaterThan(s, vec3(1.0))))
            continue;
        vec2 uv = vec2((s.x + float(i)) * 0.25, s.y);
        float sum = 0.0;
        float count = 0.0;
#ifdef SHADOW_FILTER_2x2
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
#else
        for (int y = -kRadius; y <= kRadius; ++y)
            for (int x = -kRadius; x <= kRadius; ++x)
#endif
            {
                sum += Lit(uv + vec2(x, y) * texel, s.z);
                count += 1.0;
            }
        gl_FragColor = vec4(sum / count);
        return;
    }
    gl_FragColor = vec4(1.0);
}
#endif
