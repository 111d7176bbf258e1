# duvavev: the utility library (static, 32-bit x86) in three builds:
# build/libduvavev.a (release, installed with its header and duvavev.pc),
# build/san/libduvavev.a (sanitizers) and build/fuzz/libduvavev.a (fuzz).
# Each duvavev/tests/NAME_test.cpp is the suite duvavev_NAME, linked with
# the sanitizer build; duvavev/tests/readall_big.cpp is the one suite
# linked with the release library (a 1 GiB read in a 32-bit address space,
# which the sanitizers' reallocation cannot do).

DUVAVEV_SRC   = $(wildcard duvavev/*.cpp)
DUVAVEV_TESTS = $(patsubst duvavev/tests/%_test.cpp,%,$(wildcard duvavev/tests/*_test.cpp))

ALL      += $(B)/libduvavev.a
LIBS     += $(B)/libduvavev.a
HEADERS  += duvavev/duvavev.h:duvavev.h
PCFILES  += duvavev/duvavev.pc.in
SANBUILD += $(B)/san/libduvavev.a $(DUVAVEV_TESTS:%=$(B)/tests/duvavev_%_test)

$(B)/obj/duvavev/%.o $(B)/san/duvavev/%.o $(B)/fuzz/duvavev/%.o: INC = -Iduvavev

$(B)/libduvavev.a: $(DUVAVEV_SRC:%.cpp=$(B)/obj/%.o)
	$(call archive,$^)

$(B)/san/libduvavev.a: $(DUVAVEV_SRC:%.cpp=$(B)/san/%.o)
	$(call archive,$^)

$(B)/fuzz/libduvavev.a: $(DUVAVEV_SRC:%.cpp=$(B)/fuzz/%.o)
	$(call archive,$^)

$(B)/tests/duvavev_%_test: $(B)/san/duvavev/tests/%_test.o $(DOCTEST_MAIN) $(B)/san/libduvavev.a | $(B)/tests
	$(LINK_SAN) -o $@ $^

$(foreach t,$(DUVAVEV_TESTS),$(eval $(call suite,duvavev_$(t),$(B)/tests/duvavev_$(t)_test,$(B)/tests/duvavev_$(t)_test)))

$(B)/tests/duvavev_readall_big: $(B)/obj/duvavev/tests/readall_big.o $(DOCTEST_MAIN_REL) $(B)/libduvavev.a | $(B)/tests
	$(LINK_CXX) -o $@ $^

$(eval $(call suite,duvavev_readall_big,$(B)/tests/duvavev_readall_big,$(B)/tests/duvavev_readall_big))
