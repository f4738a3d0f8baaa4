// Debug views of the pre-pass depth on unit 0: the depth made linear between the camera's planes (times
// _DepthScale), or (WORLD_POSITION) the world position rebuilt through the inverse view-projection, shown
// as the fractions of its metres.

uniform mat4 _ViewProj;
uniform vec4 _ZBuffer;
uniform float _DepthScale;
uniform sampler2D _DepthMap;

//! #include "fullscreen.glsl"

#ifdef _FRAGMENT_
void main()
{
    float z = texture(_DepthMap, vUv).r;
#ifdef WORLD_POSITION
    vec4 world = inverse(_ViewProj) * vec4(vec3(vUv, z) * 2.0 - 1.0, 1.0);
    gl_FragColor = vec4(fract(world.xyz / world.w), 1.0);
#else
    float linear = 1.0 / max(_ZBuffer.x * z + _ZBuffer.y, 1e-6);
    gl_FragColor = vec4(vec3(clamp(linear * _DepthScale, 0.0, 1.0)), 1.0);
#endif
}
#endif
