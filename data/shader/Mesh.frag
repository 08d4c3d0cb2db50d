#version 150 compatibility
// Meshes without texture: the model colour or the vertex colours, lit per
// pixel; back faces in the back colour while its alpha is above 0; vertex
// colour alpha -1 (selected) drawn red; isShowWireframe 0 faces, 1 edges
// only, 2 faces with edges. With the clip mode on, the fragments where
// dot(normalOfPlane, v - pOnPlane) < 0 are hidden, the side a crop cuts
// away; a zero normal hides nothing.
uniform vec4 lightColor;
uniform bool showVertexColor;
uniform bool lightOn;
uniform bool hasColorNeedLight;
uniform bool showBackColor;
uniform vec4 backColor;
uniform bool isLineClipMode;
uniform int isShowWireframe;
uniform vec4 u_lights[5];

in vec4 gColor;
in vec3 gEyePos;
in vec3 gEyeNormal;
in float gClip;
in vec3 gBary;

vec3 shade(vec3 base, vec3 n, vec3 p)
{
    vec3 toLight = u_lights[0].xyz - p;
    vec3 l = length(toLight) > 0.0 ? normalize(toLight) : vec3(0.0, 0.0, 1.0);
    vec3 v = length(p) > 0.0 ? normalize(-p) : vec3(0.0, 0.0, 1.0);
    float diffuse = max(dot(n, l), 0.0);
    float specular = pow(max(dot(n, normalize(l + v)), 0.0), max(u_lights[4].x, 1.0));
    return base * (u_lights[1].rgb + u_lights[2].rgb * diffuse) + u_lights[3].rgb * specular;
}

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
    if (gColor.a < 0.0) {
        gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0);
        return;
    }
    vec3 n = normalize(gEyeNormal);
    bool back = !gl_FrontFacing;
    if (back) {
        n = -n;
    }
    vec4 base = showVertexColor ? vec4(gColor.rgb, 1.0) : lightColor;
    bool lit = lightOn && (!showVertexColor || hasColorNeedLight);
    if (back && showBackColor && backColor.a > 0.0) {
        base = backColor;
    }
    vec3 rgb = lit ? shade(base.rgb, n, gEyePos) : base.rgb;
    if (isShowWireframe == 2 && onEdge) {
        rgb = mix(rgb, vec3(0.1, 0.1, 0.1), 0.8);
    }
    gl_FragColor = vec4(clamp(rgb, 0.0, 1.0), 1.0);
}
