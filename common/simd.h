/* Run-time choice of a vector path.  Header-only, so any program can use
 * it without linking a library of the system.
 *
 * Every kernel that has vector paths has one switch, an int named
 * NAME_simd, with one encoding:
 *
 *	-1  auto: the best tier this processor runs (the default)
 *	 0  scalar: plain C++, no intrinsics; the reference every other tier
 *	    must match byte for byte
 *	 1  SSE2
 *	 2  SSSE3
 *	 3  AVX2 (with BMI1 and POPCNT, which every AVX2 processor has)
 *
 * A kernel need not have every tier: simd_pick() gives the highest tier
 * the kernel has, not above what was asked and not above what the
 * processor runs.  A test build pins the tier with -DSIMD_PIN=K, which
 * becomes every switch's initial value (SIMD_DEFAULT); the programs take
 * no setting from the environment. */
#ifndef COMMON_SIMD_H
#define COMMON_SIMD_H

enum {
	SIMD_AUTO = -1,
	SIMD_SCALAR = 0,
	SIMD_SSE2 = 1,
	SIMD_SSSE3 = 2,
	SIMD_AVX2 = 3
};

/* the bit of tier K in a kernel's set of tiers */
#define SIMD_HAS(k) (1u << (k))

#ifdef SIMD_PIN
#define SIMD_DEFAULT (SIMD_PIN)
#else
#define SIMD_DEFAULT SIMD_AUTO
#endif

/* the highest tier this processor runs */
static inline int
simd_cpu(void)
{
#if defined(__i386__) || defined(__x86_64__)
	__builtin_cpu_init();
	if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi")
	    && __builtin_cpu_supports("popcnt"))
		return SIMD_AVX2;
	if (__builtin_cpu_supports("ssse3"))
		return SIMD_SSSE3;
	if (__builtin_cpu_supports("sse2"))
		return SIMD_SSE2;
#endif
	return SIMD_SCALAR;
}

/* the tier to run: asked (-1 for auto) limited by the processor, then
 * the highest one in have (a set of SIMD_HAS bits; scalar is always
 * there) */
static inline int
simd_pick(int asked, unsigned have)
{
	int k = simd_cpu();

	if (asked >= 0 && asked < k)
		k = asked;
	while (k > 0 && !(have & SIMD_HAS(k)))
		k--;
	return k;
}

#endif
