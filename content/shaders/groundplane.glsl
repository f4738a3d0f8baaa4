// The environment probe's ground: the tee zone's world texture repeated over a large flat square.
//! #include "common.glsl"
//! #include "meshuv.glsl"

uniform vec4 _AlbedoColor;
uniform sampler2D _AlbedoMap;

#ifdef _FRAGMENT_
void main()
{
    gl_FragColor = texture2D(_AlbedoMap, vUv) * _AlbedoColor;
}
#endif
