// Thick anti-aliased 2D lines: u is the signed distance from the centre line, v the half width, both in
// GUI units; the last unit towards the edge fades out.
//! #include "common.glsl"

uniform mat4 _Mvp;

#ifdef _VERTEX_
attribute vec2 a_position;
attribute vec4 a_color;
attribute vec2 a_tc0;
varying vec4 vColor;
varying vec2 vDistance;

void main()
{
    vColor = a_color;
    vDistance = a_tc0;
    gl_Position = _Mvp * vec4(a_position, 0.0, 1.0);
}
#endif

#ifdef _FRAGMENT_
varying vec4 vColor;
varying vec2 vDistance;

void main()
{
    float coverage = clamp(vDistance.y + 0.5 - abs(vDistance.x), 0.0, 1.0);
    gl_FragColor = vec4(vColor.rgb, vColor.a * coverage);
}
#endif
