# filters: the text filters tablook, z80norm (both on libduvavev.a) and
# hexline (no library).  The end-to-end suites run every case against the
# release programs and against builds with the sanitizers (build/tests/san/).

FILTERS      = tablook z80norm hexline
FILTERS_BIN  = $(FILTERS:%=$(B)/%)
FILTERS_SANB = $(FILTERS:%=$(B)/tests/san/%)
FILTERS_DV_SAN = $(patsubst %.cpp,$(B)/san/%.o,$(wildcard duvavev/*.cpp))

ALL      += $(FILTERS_BIN)
BIN      += $(FILTERS_BIN)
MAN1     += $(FILTERS:%=filters/%.1)
SUITES   += $(FILTERS:%=filters/tests/%.py)
CHECKDEP += $(FILTERS_SANB)

$(B)/obj/filters/%.o: CXXFLAGS += -Iduvavev
$(B)/san/filters/%.o: TESTFLAGS += -Iduvavev

$(B)/tablook $(B)/z80norm: $(B)/%: $(B)/obj/filters/%.o $(B)/libduvavev.a
	$(CXX) $(LDFLAGS) -o $@ $< $(B)/libduvavev.a

$(B)/hexline: $(B)/obj/filters/hexline.o
	$(CXX) $(LDFLAGS) -o $@ $<

$(B)/tests/san/tablook $(B)/tests/san/z80norm: $(B)/tests/san/%: $(B)/san/filters/%.o $(FILTERS_DV_SAN)
	@mkdir -p $(@D)
	$(CXX) $(TESTFLAGS) -o $@ $^

$(B)/tests/san/hexline: $(B)/san/filters/hexline.o
	@mkdir -p $(@D)
	$(CXX) $(TESTFLAGS) -o $@ $^

.PHONY: filters
filters: $(FILTERS_BIN) $(FILTERS_SANB)
