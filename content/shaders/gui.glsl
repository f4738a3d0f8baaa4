// Screen-space quads of the GUI and the batcher: texture times vertex colour.
//! #include "common.glsl"

uniform mat4 _Mvp;
uniform sampler2D _AlbedoMap;

#ifdef _VERTEX_
attribute vec2 a_position;
attribute vec4 a_color;
attribute vec2 a_tc0;
varying vec4 vColor;
varying vec2 vUv;

void main()
{
    vColor = a_color;
    vUv = a_tc0;
    gl_Position = _Mvp * vec4(a_position, 0.0, 1.0);
}
#endif

#ifdef _FRAGMENT_
varying vec4 vColor;
varying vec2 vUv;

void main()
{
    gl_FragColor = texture2D(_AlbedoMap, vUv) * vColor;
}
#endif
