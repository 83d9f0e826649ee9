// Writes the SiLU table of the activation step as C++ source:
// entry i = silu(t) = t / (1 + e^-t) at t = -10 + i / 1000, to six decimals.
#include <cmath>
#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.cpp>\n", argv[0]);
        return 2;
    }
    std::FILE *out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    constexpr int kEntries = 20000;
    std::fprintf(out, "// Generated at build time; do not edit.\n");
    std::fprintf(out, "#include \"nuvra_cnn/activation.h\"\n\n");
    std::fprintf(out, "const float SILU_TABLE[SILU_TABLE_SIZE] = {\n");
    for (int i = 0; i < kEntries; ++i) {
        const double t = -10.0 + double(i) / 1000.0;
        const double silu = t / (1.0 + std::exp(-t));
        // Rounded to six decimals; the compiler takes the nearest float.
        char text[32];
        std::snprintf(text, sizeof text, "%.6f", silu);
        // -0.000000 and 0.000000 are the same entry.
        const bool negativeZero = std::strcmp(text, "-0.000000") == 0;
        std::fprintf(out, "    %sf,\n", negativeZero ? "0.000000" : text);
    }
    std::fprintf(out, "};\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
