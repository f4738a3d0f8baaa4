// Prefilters an environment cube map: rougher levels average a wider cone around each direction.
//! #include "common.glsl"

uniform mat4 _Mvp;
uniform float _Roughness;
uniform samplerCube _EnvMap;

#ifdef _VERTEX_
attribute vec3 a_position;
varying vec3 vDirection;

void main()
{
    vDirection = a_position;
    gl_Position = _Mvp * vec4(a_position, 1.0);
}
#endif

#ifdef _FRAGMENT_
varying vec3 vDirection;

void main()
{
    vec3 n = normalize(vDirection);
    vec3 up = abs(n.y) < 0.99 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
    vec3 t = normalize(cross(up, n));
    vec3 b = cross(n, t);
    float spread = _Roughness * _Roughness * 1.2;
    vec3 sum = vec3(0.0);
    float weight = 0.0;
    for (int i = -3; i <= 3; ++i)
    {
        for (int j = -3; j <= 3; ++j)
        {
            vec3 d = normalize(n + (t * float(i) + b * float(j)) * spread / 3.0);
            float w = max(dot(d, n), 0.0);
            sum += textureLod(_EnvMap, d, _Roughness * 6.0).rgb * w;
            weight += w;
        }
    }
    gl_FragColor = vec4(sum / max(weight, 1e-4), 1.0);
}
#endif
