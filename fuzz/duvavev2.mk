# Harnesses for the line readers, field cutting, path normalisation and
# separator codecs of duvavev; each is linked with the library.

DUVAVEV2_FUZZ = duvavev_cut duvavev_pair duvavev_lines duvavev_sepdec \
                duvavev_seprt duvavev_normpath
FUZZERS += $(DUVAVEV2_FUZZ:%=$(B)/fuzz/%)

$(DUVAVEV2_FUZZ:%=$(B)/fuzz/fuzz/%.o): INC = -Iduvavev

$(DUVAVEV2_FUZZ:%=$(B)/fuzz/%): $(B)/fuzz/%: $(B)/fuzz/fuzz/%.o $(B)/fuzz/libduvavev.a
	$(LINK_FUZZ) -o $@ $^
