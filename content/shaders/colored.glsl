// Vertex colour only: debug lines in the scene and untextured shapes. A two-component position gets
// z = 0 from the vertex fetch.
//! #include "common.glsl"

uniform mat4 _Mvp;

#ifdef _VERTEX_
attribute vec3 a_position;
attribute vec4 a_color;
varying vec4 vColor;

void main()
{
    vColor = a_color;
    gl_Position = _Mvp * vec4(a_position, 1.0);
}
#endif

#ifdef _FRAGMENT_
varying vec4 vColor;

void main()
{
    gl_FragColor = vColor;
}
#endif
