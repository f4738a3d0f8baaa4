// Meshes without lighting: albedo colour, optional albedo map and vertex colour, optional alpha test.
//! #include "common.glsl"

uniform mat4 _Mvp;
uniform vec4 _AlbedoColor;
uniform float _AlphaRef;
uniform sampler2D _AlbedoMap;

#ifdef _VERTEX_
attribute vec3 a_position;
attribute vec2 a_tc0;
#ifdef VERTEXCOLOR
attribute vec4 a_color;
#endif
varying vec2 vUv;
varying vec4 vColor;

void main()
{
    vUv = a_tc0;
#ifdef VERTEXCOLOR
    vColor = a_color;
#else
    vColor = vec4(1.0);
#endif
    gl_Position = _Mvp * vec4(a_position, 1.0);
}
#endif

#ifdef _FRAGMENT_
varying vec2 vUv;
varying vec4 vColor;

void main()
{
    vec4 colour = _AlbedoColor * vColor;
#ifdef ALBEDOMAP
    colour *= texture2D(_AlbedoMap, vUv);
#endif
#ifdef ALPHATEST
    if (colour.a < _AlphaRef)
        discard;
#endif
    gl_FragColor = colour;
}
#endif
