#version 150 compatibility
// Textured meshes: the texture (while showVertexColor is on) or the model
// colour, lit per pixel; back faces in the back colour while its alpha is
// above 0; isShowWireframe and the clip as for meshes.
uniform sampler2D texture0;
uniform bool showBackColor;
uniform vec4 backColor;
uniform vec4 lightColor;
uniform bool showVertexColor;
uniform bool isLineClipMode;
uniform int isShowWireframe;
uniform vec4 u_lights[5];

in vec4 gColor;
in vec3 gEyePos;
in vec3 gEyeNormal;
in vec2 gTexCoord;
in float gClip;
in vec3 gBary;

void main()
{
    if (isLineClipMode && gClip < 0.0) {
        discard;
    }
    float edge = min(min(gBary.x, gBary.y), gBary.z);
    bool onEdge = edge < fwidth(edge) * 1.5;
    if (isShowWireframe == 1 && !onEdge) {
        discard;
    }
    vec3 n = normalize(gEyeNormal);
    bool back = !gl_FrontFacing;
    if (back) {
        n = -n;
    }
    vec4 base = showVertexColor ? texture(texture0, gTexCoord) : lightColor;
    if (back && showBackColor && backColor.a > 0.0) {
        base = backColor;
    }
    vec3 toLight = u_lights[0].xyz - gEyePos;
    vec3 l = length(toLight) > 0.0 ? normalize(toLight) : vec3(0.0, 0.0, 1.0);
    float diffuse = max(dot(n, l), 0.0);
    vec3 rgb = base.rgb * (u_lights[1].rgb + u_lights[2].rgb * diffuse);
    if (isShowWireframe == 2 && onEdge) {
        rgb = mix(rgb, vec3(0.1, 0.1, 0.1), 0.8);
    }
    gl_FragColor = vec4(clamp(rgb, 0.0, 1.0), 1.0);
}
