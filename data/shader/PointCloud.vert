#version 150 compatibility
// Point clouds: positions, normals and colours from the built-in attributes.
uniform float pointSize;
uniform vec3 normalOfPlane;
uniform vec3 pOnPlane;

out vec4 vColor;
out vec3 vEyePos;
out vec3 vEyeNormal;
out float vClip;

void main()
{
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    vEyePos = eye.xyz;
    // Normalised per fragment: a missing (zero) normal stays zero here.
    vEyeNormal = gl_NormalMatrix * gl_Normal;
    vColor = gl_Color;
    vClip = dot(gl_Vertex.xyz - pOnPlane, normalOfPlane);
    gl_PointSize = pointSize;
    gl_Position = gl_ProjectionMatrix * eye;
}
