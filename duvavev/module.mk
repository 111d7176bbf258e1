# duvavev: the utility library (static, 32-bit x86), its unit tests
# (each duvavev/tests/*_test.cpp is one suite, linked against a sanitizer
# build of the library) and duvavev/tests/readall_big.cpp, the one suite
# linked against the release library (a 1 GiB read in a 32-bit address
# space, which the sanitizers' reallocation cannot do).

DUVAVEV_SRC   = $(wildcard duvavev/*.cpp)
DUVAVEV_OBJ   = $(DUVAVEV_SRC:%.cpp=$(B)/obj/%.o)
DUVAVEV_SAN   = $(DUVAVEV_SRC:%.cpp=$(B)/san/%.o)
DUVAVEV_TESTS = $(patsubst duvavev/tests/%.cpp,$(B)/tests/duvavev_%,$(wildcard duvavev/tests/*_test.cpp))

ALL    += $(B)/libduvavev.a
LIBS   += $(B)/libduvavev.a
SUITES += $(DUVAVEV_TESTS) $(B)/tests/duvavev_readall_big

$(B)/libduvavev.a: $(DUVAVEV_OBJ)
	rm -f $@
	ar rcs $@ $^

$(B)/tests/duvavev_%: duvavev/tests/%.cpp $(DUVAVEV_SAN) | $(B)/tests
	$(CXX) $(TESTFLAGS) -Iduvavev -o $@ $< $(DUVAVEV_SAN)

$(B)/tests/duvavev_readall_big: duvavev/tests/readall_big.cpp $(B)/libduvavev.a | $(B)/tests
	$(CXX) $(CXXFLAGS) -Iduvavev -o $@ $< $(B)/libduvavev.a
