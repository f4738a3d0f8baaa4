// Terrain patches in the depth pre-pass and the shadow-map passes: position only.
//! #include "common.glsl"

uniform mat4 _Mvp;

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
    gl_FragColor = vec4(1.0);
}
#endif
