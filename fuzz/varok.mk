# Harnesses for varok: the box file loader and parser, the projection and
# drawing with arbitrary coordinates into an offscreen software renderer,
# number text, and the directory control files.  Each links the fuzz
# build of the viewer without its main and of the numeric module.

VAROK_FUZZERS = varok_boxfile varok_draw varok_base varok_sortfm varok_followfm
FUZZERS += $(VAROK_FUZZERS:%=$(B)/fuzz/%)

$(VAROK_FUZZERS:%=$(B)/fuzz/fuzz/%.o): INC = $(VAROK_INC)

$(VAROK_FUZZERS:%=$(B)/fuzz/%): $(B)/fuzz/%: $(B)/fuzz/fuzz/%.o $(VAROK_FUZZ) $(ZOZ_FUZZ)
	$(LINK_FUZZ) -o $@ $< -Wl,--start-group $(VAROK_FUZZ) $(ZOZ_FUZZ) -Wl,--end-group \
		$(VAROK_LIBS) $(VAROK_FUZZ_WRAP)

# the drawing harness checks what reaches SDL and leaves the band out
$(B)/fuzz/varok_draw: VAROK_FUZZ_WRAP = $(VAROK_WRAP_RENDER) -Wl,--wrap=draw_c
