#version 440
// A picture cut to the circle inscribed in the item, with a pixel of
// antialiasing on its edge.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    // The item's size in pixels.
    vec2 itemSize;
};

layout(binding = 1) uniform sampler2D picture;

void main()
{
    vec2 p = (qt_TexCoord0 - vec2(0.5)) * itemSize;
    float radius = 0.5 * min(itemSize.x, itemSize.y);
    float inside = clamp(radius - length(p) + 0.5, 0.0, 1.0);
    fragColor = texture(picture, qt_TexCoord0) * inside * qt_Opacity;
}
