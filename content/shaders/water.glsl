// Water of the sea (OCEAN: the fine rings, OCEAN_FAR: the squares to the horizon) and of lakes and ponds
// (WATER_MESH). The sea's vertices carry a weight in y (1 in the middle, 0 from 128 m out) that fades the
// waves toward the horizon. Two scrolling layers of the normal map and two long swells (_Waves: direction,
// wavelength in metres, slope) make the surface normal; the reflection is looked up in the mirrored view,
// the refraction in the copy of the frame, both shifted by the normal; the depth of the ground below the
// surface (from the pre-pass) tints the refraction toward the water colour and raises foam at the shore.

uniform mat4 _ViewProj;
uniform mat4 _Model;
uniform vec3 _Viewer;
uniform vec4 _BumpOffsetFine;
uniform vec4 _BumpOffsetLarge;
uniform vec4 _BumpScale;
uniform vec2 _BumpStrength;
uniform vec3 rpParams;  // reflection distortion, refraction distortion, specular exponent
uniform vec2 _Foam;     // 1 / foam depth, foam tiling
uniform vec4 _StartColor;
uniform vec4 _RefractionColor;
uniform vec4 _WaterColor;
uniform vec4 _ColorDepths;  // 1 / depth of the start colour, 1 / depth of the water colour, overall depth scale
uniform float _OceanRadiusInv;
uniform vec4 _Waves[2];
uniform vec4 _ZBuffer;
uniform sampler2D _FoamMap;
uniform sampler2D _NormalMap;
uniform sampler2D _ReflectionMap;
uniform sampler2D _DepthMap;
uniform sampler2D _RefractionMap;

#ifdef _VERTEX_
attribute vec3 a_position;
varying vec3 vWorld;
varying float vWeight;
varying vec4 vClip;

void main()
{
#ifdef WATER_MESH
    vWeight = 1.0;
    vec4 world = _Model * vec4(a_position, 1.0);
#else
    vWeight = a_position.y;
    vec4 world = _Model * vec4(a_position.x, 0.0, a_position.z, 1.0);
#endif
    vWorld = world.xyz;
    vClip = _ViewProj * world;
    gl_Position = vClip;
}
#endif

#ifdef _FRAGMENT_
varying vec3 vWorld;
varying float vWeight;
varying vec4 vClip;

vec3 Bump(vec2 uv)
{
    return texture(_NormalMap, uv).xyz * 2.0 - 1.0;
}

float LinearDepth(float z)
{
    return 1.0 / max(_ZBuffer.z * z + _ZBuffer.w, 1e-6);
}

void main()
{
    vec2 p = vWorld.xz;
    vec3 b = Bump(p * _BumpScale.x + _BumpOffsetFine.xy) + Bump(p * _BumpScale.y + _BumpOffsetFine.zw);
    vec3 l = Bump(p * _BumpScale.z + _BumpOffsetLarge.xy) + Bump(p * _BumpScale.w + _BumpOffsetLarge.zw);
    vec2 slope = b.xy * _BumpStrength.x * 0.15 + l.xy * _BumpStrength.y * 0.15;
#ifndef WATER_MESH
    for (int i = 0; i < 2; ++i)
    {
        float k = 6.2831853 / _Waves[i].z;
        slope += _Waves[i].xy * cos(dot(_Waves[i].xy, p) * k + _BumpOffsetFine.x * 6.2831853) * _Waves[i].w * k * 4.0;
    }
#endif
    // Far from the camera the detail would only shimmer.
    float fade = mix(0.35, 1.0, vWeight);
    vec3 n = normalize(vec3(-slope.x * fade, 1.0, -slope.y * fade));

    vec3 toEye = _Viewer - vWorld;
    float distance = length(toEye);
    vec3 v = toEye / max(distance, 1e-4);
    vec2 screen = vClip.xy / vClip.w * 0.5 + 0.5;

    vec3 reflection = texture(_ReflectionMap, screen + n.xz * rpParams.x).rgb;
    vec2 refractUv = screen + n.xz * rpParams.y;
    vec3 refraction = texture(_RefractionMap, refractUv).rgb;

    // Water thickness along the view ray: the ground behind the surface minus the surface itself.
    float ground = LinearDepth(texture(_DepthMap, screen).r);
    float thickness = max(ground - LinearDepth(gl_FragCoord.z), 0.0) * (1.0 + _ColorDepths.z);
    float nearTint = 1.0 - exp(-thickness * _ColorDepths.x);
    float deepTint = 1.0 - exp(-thickness * _ColorDepths.y);
    vec3 under = refraction * _RefractionColor.rgb;
    under = mix(under, _StartColor.rgb, nearTint);
    under = mix(under, _WaterColor.rgb, deepTint);
#ifdef OCEAN_FAR
    under = _WaterColor.rgb;
#endif

    float fresnel = 0.02 + 0.98 * pow(1.0 - max(dot(n, v), 0.0), 5.0);
    fresnel = clamp(fresnel * 1.4 + 0.15, 0.0, 1.0);
    vec3 colour = mix(under, reflection, fresnel);

    vec3 h = normalize(v + normalize(_SunDirection.xyz));
    colour += _SunColor.rgb * pow(max(dot(n, h), 0.0), max(rpParams.z, 1.0)) * 0.8;

    // Foam only along the very edge, where the water thins out.
    float foam = pow(clamp(1.0 - thickness * _Foam.x, 0.0, 1.0), 4.0);
    colour = mix(colour, texture(_FoamMap, p * _Foam.y).rgb, foam * 0.5 * step(0.001, _Foam.y));
    gl_FragColor = vec4(colour, 1.0);
}
#endif
