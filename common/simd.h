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
 *	 4  AVX-512: its foundation, byte and word instructions, 128- and
 *	    256-bit lengths, both byte-permute sets (VBMI, VBMI2: the byte
 *	    compress) and BMI2, beside all of tier 3; 32-bit code has eight
 *	    vector registers of it and the eight mask registers
 *
 * A kernel family keeps its tiers in one table of SIMD_TIERS records,
 * indexed by tier, whose first field is a function (a null one for a tier
 * the family does not have), and takes its record for a run from it
 * once, at the start, with SIMD_CHOOSE.  A family need not have every
 * tier: simd_pick() gives the highest tier the family has, not above what
 * was asked and not above what the processor runs.  A test build pins the
 * tier with -DSIMD_PIN=K, which becomes every switch's initial value
 * (SIMD_DEFAULT); the programs take no setting from the environment.
 *
 * The functions of a tier are compiled for it with its SIMD_TARGET_
 * macro, the only place the build names an instruction set beyond its
 * baseline, -msse2: the SSE2 tier needs none. */
#ifndef COMMON_SIMD_H
#define COMMON_SIMD_H

enum {
	SIMD_AUTO = -1,
	SIMD_SCALAR = 0,
	SIMD_SSE2 = 1,
	SIMD_SSSE3 = 2,
	SIMD_AVX2 = 3,
	SIMD_AVX512 = 4
};

enum { SIMD_TIERS = 5 };

/* the bit of tier K in a kernel's set of tiers */
#define SIMD_HAS(k) (1u << (k))

/* the compiler's target for the functions of each tier */
#define SIMD_TARGET_SSE2
#define SIMD_TARGET_SSSE3 __attribute__((target("ssse3")))
#define SIMD_TARGET_AVX2 __attribute__((target("avx2,bmi,popcnt")))
#define SIMD_TARGET_AVX512 __attribute__((target("avx512f,avx512bw," \
	"avx512vl,avx512vbmi,avx512vbmi2,avx2,bmi,bmi2,popcnt")))

/* the set of tiers of a family's table: the records whose first field,
 * FIRST, is not null (a constant expression for a constexpr table) */
#define SIMD_HAVE(table, first) \
	(((table)[0].first ? SIMD_HAS(0) : 0u) \
	| ((table)[1].first ? SIMD_HAS(1) : 0u) \
	| ((table)[2].first ? SIMD_HAS(2) : 0u) \
	| ((table)[3].first ? SIMD_HAS(3) : 0u) \
	| ((table)[4].first ? SIMD_HAS(4) : 0u))

/* the record of the table to run, for the tier asked (SIMD_AUTO for the
 * best one) */
#define SIMD_CHOOSE(table, first, asked) \
	(&(table)[simd_pick((asked), SIMD_HAVE(table, first))])

/* a tier's name, as `make tiers` prints it */
static inline const char *
simd_name(int k)
{
	static const char *const name[SIMD_TIERS] = {
		"scalar", "SSE2", "SSSE3", "AVX2", "AVX-512"
	};

	return k >= 0 && k < SIMD_TIERS ? name[k] : "?";
}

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
	/* (the library's answers for AVX-512 include the system's support
	 * for saving its registers) */
	if (__builtin_cpu_supports("avx512f")
	    && __builtin_cpu_supports("avx512bw")
	    && __builtin_cpu_supports("avx512vl")
	    && __builtin_cpu_supports("avx512vbmi")
	    && __builtin_cpu_supports("avx512vbmi2")
	    && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi")
	    && __builtin_cpu_supports("bmi2")
	    && __builtin_cpu_supports("popcnt"))
		return SIMD_AVX512;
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
