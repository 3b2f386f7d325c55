/*
 * Four public float channels defaulting to opaque black, with channel indexing, scaling, addition
 * and exact comparison.
 */
#pragma once
// An RGBA colour of floats.
class MColor {
  public:
    MColor() = default;
    MColor(float rr, float gg, float bb = 0.0f, float aa = 1.0f) : r(rr), g(gg), b(bb), a(aa) {}
    // Index 0, 1 and 2 give r, g and b; any other index gives a.
    float operator[](unsigned i) const { return i == 0 ? r : (i == 1 ? g : (i == 2 ? b : a)); }
    float& operator[](unsigned i) { return i == 0 ? r : (i == 1 ? g : (i == 2 ? b : a)); }
    // Scaling and addition act on r, g and b only and keep this colour's alpha; e.g. (1, 2, 3,
    // 0.5) * 2 gives (2, 4, 6, 0.5).
    MColor operator*(float s) const { return {r * s, g * s, b * s, a}; }
    MColor operator+(const MColor& o) const { return {r + o.r, g + o.g, b + o.b, a}; }
    bool operator==(const MColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const MColor& o) const { return !(*this == o); }
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
};
