// Four floats operated on lane by lane, for the per-frame passes over the
// vertex arrays: SSE2 where the target has it (x86-64, and the 32-bit build,
// which compiles with SSE2 maths), plain loops otherwise. Every lane gets
// exactly the IEEE single-precision operation the scalar code would do
// (additions, products, quotients and square roots are correctly rounded
// either way; nothing fused or approximate is used), so a pass written with
// these gives the scalar pass's results bit for bit as long as it keeps each
// value's operations and their order.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define QX_FLOAT4_SSE2 1
#include <emmintrin.h>
#endif

namespace qx {

#if QX_FLOAT4_SSE2

struct Float4 {
    __m128 v;
};

inline Float4 load4(const float* p) { return {_mm_loadu_ps(p)}; }
inline void store4(float* p, Float4 a) { _mm_storeu_ps(p, a.v); }
// Writes lanes 0..2 only; p[3] keeps its value.
inline void store3(float* p, Float4 a) {
    _mm_storel_pi(reinterpret_cast<__m64*>(p), a.v);
    _mm_store_ss(p + 2, _mm_movehl_ps(a.v, a.v));
}
inline Float4 splat4(float x) { return {_mm_set1_ps(x)}; }
inline Float4 zero4() { return {_mm_setzero_ps()}; }
inline Float4 operator+(Float4 a, Float4 b) { return {_mm_add_ps(a.v, b.v)}; }
inline Float4 operator-(Float4 a, Float4 b) { return {_mm_sub_ps(a.v, b.v)}; }
inline Float4 operator*(Float4 a, Float4 b) { return {_mm_mul_ps(a.v, b.v)}; }
inline Float4 operator/(Float4 a, Float4 b) { return {_mm_div_ps(a.v, b.v)}; }
inline Float4 sqrt4(Float4 a) { return {_mm_sqrt_ps(a.v)}; }
// Lane masks: all ones where the comparison holds (false for NaN).
inline Float4 greater4(Float4 a, Float4 b) { return {_mm_cmpgt_ps(a.v, b.v)}; }
inline Float4 less4(Float4 a, Float4 b) { return {_mm_cmplt_ps(a.v, b.v)}; }
// Per lane: mask ? a : b.
inline Float4 select4(Float4 mask, Float4 a, Float4 b) {
    return {_mm_or_ps(_mm_and_ps(mask.v, a.v), _mm_andnot_ps(mask.v, b.v))};
}
inline bool anyLane(Float4 mask) { return _mm_movemask_ps(mask.v) != 0; }
// (y, z, x, w) and (z, x, y, w).
inline Float4 rotateYzx(Float4 a) { return {_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(3, 0, 2, 1))}; }
inline Float4 rotateZxy(Float4 a) { return {_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(3, 1, 0, 2))}; }
inline float lane0(Float4 a) { return _mm_cvtss_f32(a.v); }
// Rows a..d become columns: a = lanes 0 of all four, and so on.
inline void transpose4(Float4& a, Float4& b, Float4& c, Float4& d) { _MM_TRANSPOSE4_PS(a.v, b.v, c.v, d.v); }

#else

struct Float4 {
    float v[4];
};

inline Float4 load4(const float* p) {
    Float4 r;
    std::memcpy(r.v, p, sizeof r.v);
    return r;
}
inline void store4(float* p, Float4 a) { std::memcpy(p, a.v, sizeof a.v); }
inline void store3(float* p, Float4 a) { std::memcpy(p, a.v, 3 * sizeof(float)); }
inline Float4 splat4(float x) { return {{x, x, x, x}}; }
inline Float4 zero4() { return {{0.0f, 0.0f, 0.0f, 0.0f}}; }

#define QX_FLOAT4_LANEWISE(expression) \
    Float4 r;                          \
    for (int i = 0; i < 4; ++i) r.v[i] = (expression); \
    return r

inline Float4 operator+(Float4 a, Float4 b) { QX_FLOAT4_LANEWISE(a.v[i] + b.v[i]); }
inline Float4 operator-(Float4 a, Float4 b) { QX_FLOAT4_LANEWISE(a.v[i] - b.v[i]); }
inline Float4 operator*(Float4 a, Float4 b) { QX_FLOAT4_LANEWISE(a.v[i] * b.v[i]); }
inline Float4 operator/(Float4 a, Float4 b) { QX_FLOAT4_LANEWISE(a.v[i] / b.v[i]); }
inline Float4 sqrt4(Float4 a) { QX_FLOAT4_LANEWISE(std::sqrt(a.v[i])); }

inline float maskLane(bool set) {
    const uint32_t bits = set ? 0xffffffffu : 0u;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
inline bool laneSet(float mask) {
    uint32_t bits;
    std::memcpy(&bits, &mask, sizeof bits);
    return bits != 0;
}
inline Float4 greater4(Float4 a, Float4 b) { QX_FLOAT4_LANEWISE(maskLane(a.v[i] > b.v[i])); }
inline Float4 less4(Float4 a, Float4 b) { QX_FLOAT4_LANEWISE(maskLane(a.v[i] < b.v[i])); }
inline Float4 select4(Float4 mask, Float4 a, Float4 b) { QX_FLOAT4_LANEWISE(laneSet(mask.v[i]) ? a.v[i] : b.v[i]); }
inline bool anyLane(Float4 mask) {
    return laneSet(mask.v[0]) || laneSet(mask.v[1]) || laneSet(mask.v[2]) || laneSet(mask.v[3]);
}

#undef QX_FLOAT4_LANEWISE

inline Float4 rotateYzx(Float4 a) { return {{a.v[1], a.v[2], a.v[0], a.v[3]}}; }
inline Float4 rotateZxy(Float4 a) { return {{a.v[2], a.v[0], a.v[1], a.v[3]}}; }
inline float lane0(Float4 a) { return a.v[0]; }
inline void transpose4(Float4& a, Float4& b, Float4& c, Float4& d) {
    const Float4 r[4] = {a, b, c, d};
    for (int i = 0; i < 4; ++i) {
        a.v[i] = r[i].v[0];
        b.v[i] = r[i].v[1];
        c.v[i] = r[i].v[2];
        d.v[i] = r[i].v[3];
    }
}

#endif

}  // namespace qx
