# Harnesses for the text filters: each runs its filter in-process on the
# input (the filter's main left out) and checks the output.  hexline and
# z80norm get their input in pieces (fuzz/filter_feed.h); tablook is built
# with 16-byte buffers.

FILTERS_FUZZ   = filter_hexline filter_z80norm filter_tablook
FILTERS_FUZZDV = $(wildcard duvavev/*.cpp)
FUZZERS += $(FILTERS_FUZZ:%=$(B)/fuzz/%)

$(B)/fuzz/filter_hexline: fuzz/filter_hexline.cpp filters/hexline.cpp fuzz/filter_feed.h | $(B)/fuzz
	$(FUZZCXX) $(FUZZFLAGS) -DFILTER_NO_MAIN -o $@ $(filter %.cpp,$^)

$(B)/fuzz/filter_z80norm: fuzz/filter_z80norm.cpp filters/z80norm.cpp $(FILTERS_FUZZDV) duvavev/duvavev.h fuzz/filter_feed.h | $(B)/fuzz
	$(FUZZCXX) $(FUZZFLAGS) -DFILTER_NO_MAIN -Iduvavev -o $@ $(filter %.cpp,$^)

$(B)/fuzz/filter_tablook: fuzz/filter_tablook.cpp filters/tablook.cpp $(FILTERS_FUZZDV) duvavev/duvavev.h | $(B)/fuzz
	$(FUZZCXX) $(FUZZFLAGS) -DFILTER_NO_MAIN -DTABLOOK_BUFSZ=16 -Iduvavev -o $@ $(filter %.cpp,$^)
