#pragma once

#include <cstdint>
#include <cstring>

// The hysteresis step is long; the compiler must still fold all of it into its sample loop.
#if defined (_MSC_VER)
 #define CRUNDEL_ALWAYS_INLINE __forceinline
 #define CRUNDEL_LAMBDA_ALWAYS_INLINE
#else
 #define CRUNDEL_ALWAYS_INLINE inline __attribute__ ((always_inline))
 #define CRUNDEL_LAMBDA_ALWAYS_INLINE __attribute__ ((always_inline))
#endif

#if defined (__SSE2__) || defined (_M_X64) || (defined (_M_IX86_FP) && _M_IX86_FP >= 2)
 #define CRUNDEL_DOUBLE2_SSE2 1
 #include <emmintrin.h>
#elif (defined (__ARM_NEON) || defined (_M_ARM64)) && (defined (__aarch64__) || defined (_M_ARM64))
 #define CRUNDEL_DOUBLE2_NEON 1
 #include <arm_neon.h>
#endif

/**
    Two doubles that step together, one per lane: the left and right channel of a
    machine's hysteresis. It maps to one SSE2 register on x86-64 and one NEON register on
    arm64; elsewhere (or with CRUNDEL_DOUBLE2_SCALAR defined) it is two plain doubles.

    Only what the hysteresis needs is here: IEEE arithmetic lane by lane (no fused
    multiply-add, no approximate reciprocal), comparisons that give lane masks, selection
    by a mask, sign handling and a power-of-two scale. Every operation rounds exactly as
    the same scalar operation does, so each lane computes bit for bit what a scalar loop
    would.
*/
struct Double2
{
   #if CRUNDEL_DOUBLE2_SCALAR
    struct Native { double lane[2]; };
   #elif CRUNDEL_DOUBLE2_SSE2
    using Native = __m128d;
   #elif CRUNDEL_DOUBLE2_NEON
    using Native = float64x2_t;
   #else
    #define CRUNDEL_DOUBLE2_SCALAR 1
    struct Native { double lane[2]; };
   #endif

    Native v;

    /** A lane mask: all bits set where a comparison holds, all clear where it does not. */
    struct Mask { Native v; };

    Double2() noexcept = default;

    /** Both lanes set to one value. */
    Double2 (double x) noexcept   : v (broadcast (x)) {}

    /** Lane 0 and lane 1. */
    static Double2 fromLanes (double lane0, double lane1) noexcept
    {
        Double2 r;
       #if CRUNDEL_DOUBLE2_SCALAR
        r.v = { { lane0, lane1 } };
       #elif CRUNDEL_DOUBLE2_SSE2
        r.v = _mm_set_pd (lane1, lane0);
       #else
        r.v = vsetq_lane_f64 (lane1, vdupq_n_f64 (lane0), 1);
       #endif
        return r;
    }

    /** Returns one lane (0 or 1). */
    double get (int lane) const noexcept
    {
        double lanes[2];
        std::memcpy (lanes, &v, sizeof (lanes));
        return lanes[lane];
    }

private:
    static Native broadcast (double x) noexcept
    {
       #if CRUNDEL_DOUBLE2_SCALAR
        return { { x, x } };
       #elif CRUNDEL_DOUBLE2_SSE2
        return _mm_set1_pd (x);
       #else
        return vdupq_n_f64 (x);
       #endif
    }
};

namespace Double2Ops
{
   #if CRUNDEL_DOUBLE2_SCALAR
    inline std::uint64_t bitsOf (double x) noexcept          { std::uint64_t b; std::memcpy (&b, &x, sizeof (b)); return b; }
    inline double fromBits (std::uint64_t b) noexcept         { double x; std::memcpy (&x, &b, sizeof (x)); return x; }
    inline double maskOf (bool holds) noexcept                { return fromBits (holds ? ~std::uint64_t { 0 } : 0); }

    template <typename Function>
    inline Double2::Native eachLane (const Double2::Native& a, const Double2::Native& b, Function f) noexcept
    {
        return { { f (a.lane[0], b.lane[0]), f (a.lane[1], b.lane[1]) } };
    }

    template <typename Function>
    inline Double2::Native eachLaneBits (const Double2::Native& a, const Double2::Native& b, Function f) noexcept
    {
        return eachLane (a, b, [f] (double x, double y) { return fromBits (f (bitsOf (x), bitsOf (y))); });
    }
   #endif
}

//==============================================================================
/** Lane-wise sum. */
inline Double2 operator+ (Double2 a, Double2 b) noexcept
{
    Double2 r;
   #if CRUNDEL_DOUBLE2_SCALAR
    r.v = Double2Ops::eachLane (a.v, b.v, [] (double x, double y) { return x + y; });
   #elif CRUNDEL_DOUBLE2_SSE2
    r.v = _mm_add_pd (a.v, b.v);
   #else
    r.v = vaddq_f64 (a.v, b.v);
   #endif
    return r;
}

/** Lane-wise difference. */
inline Double2 operator- (Double2 a, Double2 b) noexcept
{
    Double2 r;
   #if CRUNDEL_DOUBLE2_SCALAR
    r.v = Double2Ops::eachLane (a.v, b.v, [] (double x, double y) { return x - y; });
   #elif CRUNDEL_DOUBLE2_SSE2
    r.v = _mm_sub_pd (a.v, b.v);
   #else
    r.v = vsubq_f64 (a.v, b.v);
   #endif
    return r;
}

/** Lane-wise product. */
inline Double2 operator* (Double2 a, Double2 b) noexcept
{
    Double2 r;
   #if CRUNDEL_DOUBLE2_SCALAR
    r.v = Double2Ops::eachLane (a.v, b.v, [] (double x, double y) { return x * y; });
   #elif CRUNDEL_DOUBLE2_SSE2
    r.v = _mm_mul_pd (a.v, b.v);
   #else
    r.v = vmulq_f64 (a.v, b.v);
   #endif
    return r;
}

/** Lane-wise quotient, correctly rounded. */
inline Double2 operator/ (Double2 a, Double2 b) noexcept
{
    Double2 r;
   #if CRUNDEL_DOUBLE2_SCALAR
    r.v = Double2Ops::eachLane (a.v, b.v, [] (double x, double y) { return x / y; });
   #elif CRUNDEL_DOUBLE2_SSE2
    r.v = _mm_div_pd (a.v, b.v);
   #else
    r.v = vdivq_f64 (a.v, b.v);
   #endif
    return r;
}

/** Lane-wise negation. */
inline Double2 operator- (Double2 a) noexcept     { return Double2 (0.0) - a; }

//==============================================================================
/** Lanes where a < b (false where either is not a number). */
inline Double2::Mask operator< (Double2 a, Double2 b) noexcept
{
    Double2::Mask m;
   #if CRUNDEL_DOUBLE2_SCALAR
    m.v = Double2Ops::eachLane (a.v, b.v, [] (double x, double y) { return Double2Ops::maskOf (x < y); });
   #elif CRUNDEL_DOUBLE2_SSE2
    m.v = _mm_cmplt_pd (a.v, b.v);
   #else
    m.v = vreinterpretq_f64_u64 (vcltq_f64 (a.v, b.v));
   #endif
    return m;
}

/** Lanes where a <= b (false where either is not a number). */
inline Double2::Mask operator<= (Double2 a, Double2 b) noexcept
{
    Double2::Mask m;
   #if CRUNDEL_DOUBLE2_SCALAR
    m.v = Double2Ops::eachLane (a.v, b.v, [] (double x, double y) { return Double2Ops::maskOf (x <= y); });
   #elif CRUNDEL_DOUBLE2_SSE2
    m.v = _mm_cmple_pd (a.v, b.v);
   #else
    m.v = vreinterpretq_f64_u64 (vcleq_f64 (a.v, b.v));
   #endif
    return m;
}

/** Lanes where a > b (false where either is not a number). */
inline Double2::Mask operator> (Double2 a, Double2 b) noexcept     { return b < a; }

/** Lanes where a >= b (false where either is not a number). */
inline Double2::Mask operator>= (Double2 a, Double2 b) noexcept    { return b <= a; }

/** Lanes where a == b (false where either is not a number). */
inline Double2::Mask operator== (Double2 a, Double2 b) noexcept
{
    Double2::Mask m;
   #if CRUNDEL_DOUBLE2_SCALAR
    m.v = Double2Ops::eachLane (a.v, b.v, [] (double x, double y) { return Double2Ops::maskOf (x == y); });
   #elif CRUNDEL_DOUBLE2_SSE2
    m.v = _mm_cmpeq_pd (a.v, b.v);
   #else
    m.v = vreinterpretq_f64_u64 (vceqq_f64 (a.v, b.v));
   #endif
    return m;
}

/** Lanes where both masks hold. */
inline Double2::Mask operator&& (Double2::Mask a, Double2::Mask b) noexcept
{
    Double2::Mask m;
   #if CRUNDEL_DOUBLE2_SCALAR
    m.v = Double2Ops::eachLaneBits (a.v, b.v, [] (std::uint64_t x, std::uint64_t y) { return x & y; });
   #elif CRUNDEL_DOUBLE2_SSE2
    m.v = _mm_and_pd (a.v, b.v);
   #else
    m.v = vreinterpretq_f64_u64 (vandq_u64 (vreinterpretq_u64_f64 (a.v), vreinterpretq_u64_f64 (b.v)));
   #endif
    return m;
}

/** Lanes where either mask holds. */
inline Double2::Mask operator|| (Double2::Mask a, Double2::Mask b) noexcept
{
    Double2::Mask m;
   #if CRUNDEL_DOUBLE2_SCALAR
    m.v = Double2Ops::eachLaneBits (a.v, b.v, [] (std::uint64_t x, std::uint64_t y) { return x | y; });
   #elif CRUNDEL_DOUBLE2_SSE2
    m.v = _mm_or_pd (a.v, b.v);
   #else
    m.v = vreinterpretq_f64_u64 (vorrq_u64 (vreinterpretq_u64_f64 (a.v), vreinterpretq_u64_f64 (b.v)));
   #endif
    return m;
}

/** Lanes where the mask does not hold. */
inline Double2::Mask operator! (Double2::Mask a) noexcept
{
    Double2::Mask m;
   #if CRUNDEL_DOUBLE2_SCALAR
    m.v = Double2Ops::eachLaneBits (a.v, a.v, [] (std::uint64_t x, std::uint64_t) { return ~x; });
   #elif CRUNDEL_DOUBLE2_SSE2
    m.v = _mm_castsi128_pd (_mm_xor_si128 (_mm_castpd_si128 (a.v), _mm_set1_epi32 (-1)));
   #else
    m.v = vreinterpretq_f64_u64 (vreinterpretq_u64_u32 (vmvnq_u32 (vreinterpretq_u32_f64 (a.v))));
   #endif
    return m;
}

/** Lanes where the first mask holds and the second does not. */
inline Double2::Mask andNot (Double2::Mask a, Double2::Mask b) noexcept
{
    Double2::Mask m;
   #if CRUNDEL_DOUBLE2_SCALAR
    m.v = Double2Ops::eachLaneBits (a.v, b.v, [] (std::uint64_t x, std::uint64_t y) { return x & ~y; });
   #elif CRUNDEL_DOUBLE2_SSE2
    m.v = _mm_andnot_pd (b.v, a.v);
   #else
    m.v = vreinterpretq_f64_u64 (vbicq_u64 (vreinterpretq_u64_f64 (a.v), vreinterpretq_u64_f64 (b.v)));
   #endif
    return m;
}

/** Whether the mask holds in a lane (0 or 1). */
inline bool holds (Double2::Mask m, int lane) noexcept
{
    std::uint64_t bits[2];
    std::memcpy (bits, &m.v, sizeof (bits));
    return bits[lane] != 0;
}

/** Whether the mask holds in both lanes. */
inline bool allOf (Double2::Mask m) noexcept
{
   #if CRUNDEL_DOUBLE2_SSE2 && ! CRUNDEL_DOUBLE2_SCALAR
    return _mm_movemask_pd (m.v) == 3;
   #else
    return holds (m, 0) && holds (m, 1);
   #endif
}

//==============================================================================
/** Per lane: a where the mask holds, b where it does not. */
inline Double2 select (Double2::Mask m, Double2 a, Double2 b) noexcept
{
    Double2 r;
   #if CRUNDEL_DOUBLE2_SCALAR
    for (int lane = 0; lane < 2; ++lane)
    {
        const auto mask = Double2Ops::bitsOf (m.v.lane[lane]);
        r.v.lane[lane] = Double2Ops::fromBits ((mask & Double2Ops::bitsOf (a.v.lane[lane]))
                                               | (~mask & Double2Ops::bitsOf (b.v.lane[lane])));
    }
   #elif CRUNDEL_DOUBLE2_SSE2
    r.v = _mm_or_pd (_mm_and_pd (m.v, a.v), _mm_andnot_pd (m.v, b.v));
   #else
    r.v = vbslq_f64 (vreinterpretq_u64_f64 (m.v), a.v, b.v);
   #endif
    return r;
}

/** Per lane: x where the mask holds, +0 where it does not. */
inline Double2 keepWhere (Double2::Mask m, Double2 x) noexcept
{
    Double2 r;
   #if CRUNDEL_DOUBLE2_SCALAR
    r.v = Double2Ops::eachLaneBits (m.v, x.v, [] (std::uint64_t mask, std::uint64_t y) { return mask & y; });
   #elif CRUNDEL_DOUBLE2_SSE2
    r.v = _mm_and_pd (m.v, x.v);
   #else
    r.v = vreinterpretq_f64_u64 (vandq_u64 (vreinterpretq_u64_f64 (m.v), vreinterpretq_u64_f64 (x.v)));
   #endif
    return r;
}

/** Lane-wise magnitude (clears the sign bit, also of not-a-number). */
inline Double2 abs (Double2 x) noexcept
{
    Double2 r;
   #if CRUNDEL_DOUBLE2_SCALAR
    r.v = Double2Ops::eachLaneBits (x.v, x.v, [] (std::uint64_t a, std::uint64_t) { return a & ~(std::uint64_t { 1 } << 63); });
   #elif CRUNDEL_DOUBLE2_SSE2
    r.v = _mm_andnot_pd (_mm_set1_pd (-0.0), x.v);
   #else
    r.v = vabsq_f64 (x.v);
   #endif
    return r;
}

/** Per lane: a magnitude (with its sign bit clear) given the sign bit of another value. */
inline Double2 withSignOf (Double2 magnitude, Double2 signSource) noexcept
{
    Double2 r;
   #if CRUNDEL_DOUBLE2_SCALAR
    r.v = Double2Ops::eachLaneBits (magnitude.v, signSource.v,
                                    [] (std::uint64_t m, std::uint64_t s) { return m | (s & (std::uint64_t { 1 } << 63)); });
   #elif CRUNDEL_DOUBLE2_SSE2
    r.v = _mm_or_pd (magnitude.v, _mm_and_pd (_mm_set1_pd (-0.0), signSource.v));
   #else
    r.v = vreinterpretq_f64_u64 (vorrq_u64 (vreinterpretq_u64_f64 (magnitude.v),
                                            vandq_u64 (vreinterpretq_u64_f64 (signSource.v),
                                                       vreinterpretq_u64_f64 (vdupq_n_f64 (-0.0)))));
   #endif
    return r;
}

/**
    Per lane: x times 2^n, for an integral n held as a double that keeps the result a
    normal number (the exponent field is added to directly). n must also lie within
    +-2^51; a lane of n that is not a number must not reach here.
*/
inline Double2 scaleByPowerOfTwo (Double2 x, Double2 n) noexcept
{
    // n + 1.5 * 2^52 holds n in the low bits of its mantissa, offset by the constant's own bits.
    constexpr double shifter = 6755399441055744.0;
    const auto shifted = n + Double2 (shifter);
    Double2 r;
   #if CRUNDEL_DOUBLE2_SCALAR
    const auto offset = Double2Ops::bitsOf (shifter);
    r.v = Double2Ops::eachLaneBits (x.v, shifted.v, [offset] (std::uint64_t a, std::uint64_t s) { return a + ((s - offset) << 52); });
   #elif CRUNDEL_DOUBLE2_SSE2
    const auto exponent = _mm_slli_epi64 (_mm_sub_epi64 (_mm_castpd_si128 (shifted.v), _mm_castpd_si128 (_mm_set1_pd (shifter))), 52);
    r.v = _mm_castsi128_pd (_mm_add_epi64 (_mm_castpd_si128 (x.v), exponent));
   #else
    const auto exponent = vshlq_n_s64 (vsubq_s64 (vreinterpretq_s64_f64 (shifted.v), vreinterpretq_s64_f64 (vdupq_n_f64 (shifter))), 52);
    r.v = vreinterpretq_f64_s64 (vaddq_s64 (vreinterpretq_s64_f64 (x.v), exponent));
   #endif
    return r;
}
