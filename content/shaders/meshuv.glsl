// The vertex stage of meshes drawn with their first texture coordinate alone: the position through _Mvp,
// the coordinate handed on in vUv.

uniform mat4 _Mvp;
varying vec2 vUv;

#ifdef _VERTEX_
attribute vec3 a_position;
attribute vec2 a_tc0;

void main()
{
    vUv = a_tc0;
    gl_Position = _Mvp * vec4(a_position, 1.0);
}
#endif
