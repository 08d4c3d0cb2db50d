#version 150 compatibility
// Passes each triangle on with barycentric coordinates for the edge display.
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;

in vec4 vColor[];
in vec3 vEyePos[];
in vec3 vEyeNormal[];
in vec2 vTexCoord[];
in float vClip[];

out vec4 gColor;
out vec3 gEyePos;
out vec3 gEyeNormal;
out vec2 gTexCoord;
out float gClip;
out vec3 gBary;

void main()
{
    for (int i = 0; i < 3; ++i) {
        gColor = vColor[i];
        gEyePos = vEyePos[i];
        gEyeNormal = vEyeNormal[i];
        gTexCoord = vTexCoord[i];
        gClip = vClip[i];
        gBary = vec3(i == 0 ? 1.0 : 0.0, i == 1 ? 1.0 : 0.0, i == 2 ? 1.0 : 0.0);
        gl_Position = gl_in[i].gl_Position;
        EmitVertex();
    }
    EndPrimitive();
}
