// Sun and ambient light of the lighting block for a world-space normal.

vec3 SunAndAmbient(vec3 normal)
{
    float sun = max(dot(normal, normalize(-_SunDirection.xyz + vec3(0.0, 1e-6, 0.0))), 0.0);
    return _SunColor.rgb * sun + _Ambient.rgb;
}
