# filters: the text filters tablook, z80norm (both on libduvavev.a) and
# hexline (no library).  The end-to-end suites filters_NAME run every case
# against the release programs and against builds with the sanitizers
# (build/tests/san/).

FILTERS      = tablook z80norm hexline
FILTERS_BIN  = $(FILTERS:%=$(B)/%)
FILTERS_SANB = $(FILTERS:%=$(B)/tests/san/%)

ALL      += $(FILTERS_BIN)
BIN      += $(FILTERS_BIN)
MAN1     += $(FILTERS:%=filters/%.1)
SANBUILD += $(FILTERS_SANB)

$(B)/obj/filters/%.o $(B)/san/filters/%.o $(B)/fuzz/filters/%.o: INC = -Iduvavev

$(B)/tablook $(B)/z80norm: $(B)/%: $(B)/obj/filters/%.o $(B)/libduvavev.a
	$(LINK_CXX) -o $@ $^

$(B)/hexline: $(B)/obj/filters/hexline.o
	$(LINK_CXX) -o $@ $^

$(B)/tests/san/tablook $(B)/tests/san/z80norm: $(B)/tests/san/%: $(B)/san/filters/%.o $(B)/san/libduvavev.a
	@mkdir -p $(@D)
	$(LINK_SAN) -o $@ $^

$(B)/tests/san/hexline: $(B)/san/filters/hexline.o
	@mkdir -p $(@D)
	$(LINK_SAN) -o $@ $^

$(foreach f,$(FILTERS),$(eval $(call suite,filters_$(f),filters/tests/$(f).py,$(B)/$(f) $(B)/tests/san/$(f))))

.PHONY: filters
filters: $(FILTERS_BIN) $(FILTERS_SANB)
