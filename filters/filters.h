/* The three filters as functions, for the programs' main and for the
 * harnesses that run them in-process (built with -DFILTER_NO_MAIN).
 *
 * NAME_run is the whole program: the arguments as main has them, input
 * read from in, output written to out, messages to err; it returns the
 * exit status.  Each keeps its state in file-scope variables and sets it
 * up at the start of every run, so runs may follow one another.
 *
 * NAME_simd is the tier each run takes (common/simd.h: -1 the best this
 * processor runs, the initial value; 0 the reference; SIMD_PIN in a test
 * build), NAME_tiers the set of tiers the filter has. */
#ifndef FILTERS_H
#define FILTERS_H

extern "C" {

int tablook_run(int argc, char **argv, int in, int out, int err);
int z80norm_run(int argc, char **argv, int in, int out, int err);
int hexline_run(int argc, char **argv, int in, int out, int err);

extern int tablook_simd, z80norm_simd, hexline_simd;
extern const unsigned tablook_tiers, z80norm_tiers, hexline_tiers;

/* z80norm's AVX2 tier has three kernels: 0 chooses by the text (the
 * program's way), 1 takes the one for few operands, 2 the one for many,
 * 3 the one for short operands close together */
extern int z80norm_kernel;

}

#endif
