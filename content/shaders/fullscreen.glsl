// The vertex stage of the full-screen passes: one triangle covering the screen, made from the vertex index
// alone (no vertex buffer), with the screen's 0..1 coordinates in vUv.

varying vec2 vUv;

#ifdef _VERTEX_
void main()
{
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
#endif
