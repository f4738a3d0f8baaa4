// Depth-aware blur of a single-channel image (the ambient occlusion): a 4x4 box around the pixel where
// each tap counts only when its depth lies within _DepthAwareThreshold (relative) of the centre's, so
// occlusion does not bleed across silhouettes.

uniform sampler2D _Source;
uniform sampler2D _DepthMap;
uniform vec2 _PixelSize;
uniform float _DepthAwareThreshold;
uniform vec4 _ZBuffer;

//! #include "fullscreen.glsl"

#ifdef _FRAGMENT_
float LinearDepth(vec2 uv)
{
    float z = texture(_DepthMap, uv).r;
    return 1.0 / max(_ZBuffer.x * z + _ZBuffer.y, 1e-6);
}

void main()
{
    float centre = LinearDepth(vUv);
    float sum = 0.0;
    float weight = 0.0;
    for (int y = -2; y < 2; ++y)
        for (int x = -2; x < 2; ++x)
        {
            vec2 uv = vUv + (vec2(x, y) + 0.5) * _PixelSize;
            float w = abs(LinearDepth(uv) - centre) <= centre * _DepthAwareThreshold ? 1.0 : 0.0;
            sum += texture(_Source, uv).r * w;
            weight += w;
        }
    gl_FragColor = vec4(weight > 0.0 ? sum / weight : texture(_Source, vUv).r);
}
#endif
