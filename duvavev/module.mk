# duvavev: the utility library (static, 32-bit x86), its unit tests
# (each duvavev/tests/*_test.cpp is one suite, linked against a sanitizer
# build of the library).

DUVAVEV_SRC   = $(wildcard duvavev/*.cpp)
DUVAVEV_OBJ   = $(DUVAVEV_SRC:%.cpp=$(B)/obj/%.o)
DUVAVEV_SAN   = $(DUVAVEV_SRC:%.cpp=$(B)/san/%.o)
DUVAVEV_TESTS = $(patsubst duvavev/tests/%.cpp,$(B)/tests/duvavev_%,$(wildcard duvavev/tests/*_test.cpp))

ALL    += $(B)/libduvavev.a
LIBS   += $(B)/libduvavev.a
SUITES += $(DUVAVEV_TESTS)

$(B)/libduvavev.a: $(DUVAVEV_OBJ)
	rm -f $@
	ar rcs $@ $^

$(B)/tests/duvavev_%: duvavev/tests/%.cpp $(DUVAVEV_SAN) | $(B)/tests
	$(CXX) $(TESTFLAGS) -Iduvavev -o $@ $< $(DUVAVEV_SAN)
