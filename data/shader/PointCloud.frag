#version 150 compatibility
// Point clouds: the model colour or the points' own colours, lit from the
// light position in eye space (u_lights[0]; ambient, diffuse, specular and
// shininess in elements 1 to 4); a point without a normal faces the
// viewer. A colour with alpha -1 marks a selected point, drawn red. With the
// clip mode on, points where dot(normalOfPlane, v - pOnPlane) < 0 are
// hidden, the side a crop cuts away; a zero normal hides nothing. With
// roundPoints set, each point is a disc: the fragments of its point sprite
// outside the disc are dropped.
uniform vec4 lightColor;
uniform bool showVertexColor;
uniform bool lightOn;
uniform bool hasColorNeedLight;
uniform bool showBackColor;
uniform vec4 backColor;
uniform bool isLineClipMode;
uniform vec4 u_lights[5];
uniform bool roundPoints;

in vec4 vColor;
in vec3 vEyePos;
in vec3 vEyeNormal;
in float vClip;

vec3 shade(vec3 base, vec3 n, vec3 p)
{
    vec3 toLight = u_lights[0].xyz - p;
    vec3 l = length(toLight) > 0.0 ? normalize(toLight) : vec3(0.0, 0.0, 1.0);
    vec3 v = length(p) > 0.0 ? normalize(-p) : vec3(0.0, 0.0, 1.0);
    float diffuse = abs(dot(n, l));
    float specular = pow(max(dot(n, normalize(l + v)), 0.0), max(u_lights[4].x, 1.0));
    return base * (u_lights[1].rgb + u_lights[2].rgb * diffuse) + u_lights[3].rgb * specular;
}

void main()
{
    vec2 fromCentre = gl_PointCoord - vec2(0.5);
    if (roundPoints && dot(fromCentre, fromCentre) > 0.25) {
        discard;
    }
    if (isLineClipMode && vClip < 0.0) {
        discard;
    }
    if (vColor.a < 0.0) {
        gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0);
        return;
    }
    // A point without a normal (zero) is lit as one facing the viewer.
    vec3 n = dot(vEyeNormal, vEyeNormal) > 0.0 ? normalize(vEyeNormal) : vec3(0.0, 0.0, 1.0);
    bool back = dot(n, -vEyePos) < 0.0;
    vec4 base = showVertexColor ? vec4(vColor.rgb, 1.0) : lightColor;
    bool lit = lightOn && (!showVertexColor || hasColorNeedLight);
    if (back && showBackColor && backColor.a > 0.0) {
        base = backColor;
    }
    vec3 rgb = lit ? shade(base.rgb, n, vEyePos) : base.rgb;
    gl_FragColor = vec4(clamp(rgb, 0.0, 1.0), 1.0);
}
