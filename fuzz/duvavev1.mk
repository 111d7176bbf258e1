# Harnesses for duvavev's printable codecs: the decoders over any text,
# and the round trips of both codec pairs with tables from the input.

DV1_FUZZ = duvavev_printable_unescape duvavev_printable_roundtrip
FUZZERS += $(DV1_FUZZ:%=$(B)/fuzz/%)

DV1_SRC = duvavev/printable.cpp duvavev/str.cpp duvavev/list.cpp duvavev/alloc.cpp

$(DV1_FUZZ:%=$(B)/fuzz/%): $(B)/fuzz/%: fuzz/%.cpp $(DV1_SRC) duvavev/duvavev.h | $(B)/fuzz
	$(FUZZCXX) $(FUZZFLAGS) -Iduvavev -o $@ $< $(DV1_SRC)
