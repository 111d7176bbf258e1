# Harnesses for the line readers, field cutting, path normalisation and
# separator codecs of duvavev; each is compiled with the whole library.

DUVAVEV2_FUZZ   = duvavev_cut duvavev_pair duvavev_lines duvavev_sepdec \
                  duvavev_seprt duvavev_normpath
DUVAVEV2_FUZZDV = $(wildcard duvavev/*.cpp)
FUZZERS += $(DUVAVEV2_FUZZ:%=$(B)/fuzz/%)

$(DUVAVEV2_FUZZ:%=$(B)/fuzz/%): $(B)/fuzz/%: fuzz/%.cpp $(DUVAVEV2_FUZZDV) duvavev/duvavev.h | $(B)/fuzz
	$(FUZZCXX) $(FUZZFLAGS) -Iduvavev -o $@ $(filter %.cpp,$^)
