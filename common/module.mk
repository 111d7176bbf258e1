# common: header-only pieces shared by programs that link no library of
# the system, their unit tests, and a probe of the processor detection
# (common/simd.h) for the processor-model suite (filters/module.mk).

# unit tests: each common/tests/NAME_test.cpp is the doctest suite
# common_NAME, built with the sanitizers
COMMON_TESTS = $(patsubst common/tests/%_test.cpp,%,$(wildcard common/tests/*_test.cpp))
SANBUILD += $(COMMON_TESTS:%=$(B)/tests/common_%_test)

$(B)/tests/common_%_test: $(B)/san/common/tests/%_test.o $(DOCTEST_MAIN) | $(B)/tests
	$(LINK_SAN) -o $@ $^

$(foreach t,$(COMMON_TESTS),$(eval $(call suite,common_$(t),$(B)/tests/common_$(t)_test,$(B)/tests/common_$(t)_test)))

$(B)/tests/simd_probe: $(B)/obj/common/tests/simd_probe.o | $(B)/tests
	$(LINK_CXX) -o $@ $^
