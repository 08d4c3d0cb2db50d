#version 150 compatibility
// Textured meshes: texture coordinates of set 0.
uniform vec3 normalOfPlane;
uniform vec3 pOnPlane;

out vec4 vColor;
out vec3 vEyePos;
out vec3 vEyeNormal;
out vec2 vTexCoord;
out float vClip;

void main()
{
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    vEyePos = eye.xyz;
    vEyeNormal = normalize(gl_NormalMatrix * gl_Normal);
    vColor = gl_Color;
    vTexCoord = gl_MultiTexCoord0.st;
    vClip = dot(gl_Vertex.xyz - pOnPlane, normalOfPlane);
    gl_Position = gl_ProjectionMatrix * eye;
}
