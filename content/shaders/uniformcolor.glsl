// Flat-coloured debug geometry.
//! #include "common.glsl"

uniform mat4 _Mvp;
uniform vec4 _Color;

#ifdef _VERTEX_
attribute vec3 a_position;

void main()
{
    gl_Position = _Mvp * vec4(a_position, 1.0);
}
#endif

#ifdef _FRAGMENT_
void main()
{
    gl_FragColor = _Color;
}
#endif
