#version 440
// A card of frosted glass in one pass: the backdrop under the card, blurred
// and clipped to the card's rounded shape, under a veil, over the card's
// soft shadow. One pipeline where a chain of effects would each need their
// own passes and shaders.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    // The item's size: the card and a margin all round for its shadow.
    vec2 itemSize;
    vec2 cardSize;
    float margin;
    float cornerRadius;
    // Spacing of the blur's taps in the backdrop's texture coordinates.
    vec2 blurStep;
    vec4 veilColor;
    vec4 shadowColor;
    vec2 shadowOffset;
    // Standard deviation of the shadow's softness, in pixels.
    float shadowSigma;
};

// The backdrop under the card, its texture spanning the card.
layout(binding = 1) uniform sampler2D backdrop;

// Signed distance from p (relative to the box's centre) to a box of the
// given half size with rounded corners: negative inside.
float roundedBoxDistance(vec2 p, vec2 halfSize, float radius)
{
    vec2 d = abs(p) - halfSize + vec2(radius);
    return length(max(d, vec2(0.0))) + min(max(d.x, d.y), 0.0) - radius;
}

void main()
{
    vec2 halfSize = cardSize * 0.5;
    vec2 p = qt_TexCoord0 * itemSize - vec2(margin) - halfSize;
    float radius = min(cornerRadius, min(halfSize.x, halfSize.y));

    // One pixel of antialiasing on the card's edge.
    float inside = clamp(0.5 - roundedBoxDistance(p, halfSize, radius), 0.0, 1.0);

    // Four taps between texels: with linear filtering each averages four,
    // together a tent over the 4 x 4 texels around the point.
    vec2 uv = (p + halfSize) / cardSize;
    vec4 blurred = (texture(backdrop, uv + blurStep) + texture(backdrop, uv - blurStep)
                    + texture(backdrop, uv + vec2(blurStep.x, -blurStep.y))
                    + texture(backdrop, uv + vec2(-blurStep.x, blurStep.y))) * 0.25;
    // Colours arrive premultiplied: the veil lies over the blurred backdrop.
    vec4 glass = veilColor + blurred * (1.0 - veilColor.a);

    // A Gaussian blur of the card's shape, taken across its edge: the
    // normal distribution's tail, with erf(x) close to tanh(1.2 x).
    float shadowDistance = roundedBoxDistance(p - shadowOffset, halfSize, radius);
    float shadow = 0.5 - 0.5 * tanh(1.2 * shadowDistance / (shadowSigma * 1.41421356));

    fragColor = (glass * inside + shadowColor * shadow * (1.0 - inside)) * qt_Opacity;
}
