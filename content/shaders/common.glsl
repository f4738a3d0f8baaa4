// Given to every program between the renderer's prologue and the stage text.

// Sun and ambient light of the frame (std140, 144 bytes, binding 0).
layout(std140) uniform LightingBlock {
    vec4 _SunColor;       // linear rgb times intensity
    vec4 _SunDirection;   // as the scene stores it
    vec4 _AmbientCube[6]; // w: cube scale
    vec4 _Ambient;        // linear rgb, w: intensity squared
};

vec3 GammaToLinear(vec3 c)
{
    return pow(max(c, vec3(0.0)), vec3(2.2));
}

vec3 LinearToGamma(vec3 c)
{
    return pow(max(c, vec3(0.0)), vec3(1.0 / 2.2));
}
