// Sun and ambient light of the lighting block for a world-space normal. The block holds the direction
// toward the sun. Lit materials darken the sun by the screen-space shadow mask (unit 11) and the ambient
// light by the ambient occlusion (unit 8); both are white where the passes did not run.

uniform sampler2D _ShadowMask;
uniform sampler2D _SsaoMap;

vec3 SunAndAmbient(vec3 normal, float shadow, float occlusion)
{
    float sun = max(dot(normal, normalize(_SunDirection.xyz + vec3(0.0, 1e-6, 0.0))), 0.0);
    return _SunColor.rgb * sun * shadow + _Ambient.rgb * occlusion;
}

vec3 SunAndAmbient(vec3 normal)
{
    return SunAndAmbient(normal, 1.0, 1.0);
}

#ifdef _FRAGMENT_
// The screen-space terms of this pixel.
float ScreenShadow()
{
    return texture(_ShadowMask, gl_FragCoord.xy / vec2(textureSize(_ShadowMask, 0))).r;
}

float ScreenOcclusion()
{
    return texture(_SsaoMap, gl_FragCoord.xy / vec2(textureSize(_SsaoMap, 0))).r;
}
#endif
