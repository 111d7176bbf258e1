# Harnesses for the text filters: each runs its filter in-process on the
# input (the filter's main left out) and checks the output.  hexline and
# z80norm get their input in pieces (fuzz/filter_feed.h); tablook is built
# with 16-byte buffers.

FILTERS_FUZZ = filter_hexline filter_z80norm filter_tablook
FUZZERS += $(FILTERS_FUZZ:%=$(B)/fuzz/%)

$(B)/fuzz/filters/%.o: FUZZ_NEED = -DFILTER_NO_MAIN
$(B)/fuzz/filters/tablook.o: FUZZ_NEED = -DFILTER_NO_MAIN -DTABLOOK_BUFSZ=16
$(FILTERS_FUZZ:%=$(B)/fuzz/fuzz/%.o): INC = -Iduvavev

$(B)/fuzz/filter_hexline: $(B)/fuzz/fuzz/filter_hexline.o $(B)/fuzz/filters/hexline.o
	$(LINK_FUZZ) -o $@ $^

$(B)/fuzz/filter_z80norm $(B)/fuzz/filter_tablook: $(B)/fuzz/filter_%: $(B)/fuzz/fuzz/filter_%.o \
		$(B)/fuzz/filters/%.o $(B)/fuzz/libduvavev.a
	$(LINK_FUZZ) -o $@ $^
