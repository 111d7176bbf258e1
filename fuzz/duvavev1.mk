# Harnesses for duvavev's printable codecs: the decoders over any text,
# and the round trips of both codec pairs with tables from the input.

DV1_FUZZ = duvavev_printable_unescape duvavev_printable_roundtrip
FUZZERS += $(DV1_FUZZ:%=$(B)/fuzz/%)

$(DV1_FUZZ:%=$(B)/fuzz/fuzz/%.o): INC = -Iduvavev

$(DV1_FUZZ:%=$(B)/fuzz/%): $(B)/fuzz/%: $(B)/fuzz/fuzz/%.o $(B)/fuzz/libduvavev.a
	$(LINK_FUZZ) -o $@ $^
