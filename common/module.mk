# common: header-only pieces shared by programs that link no library of
# the system, their unit tests, and the suite cpu_models: the filter
# suites and the box loader's test under qemu-i386 as
# processors without AVX2 and without SSSE3.  qemu-user runs no sanitizer
# build, so that suite takes the release programs, a release build of the
# box-file test (build/tests/rel/) and a probe of the processor detection.

# unit tests: each common/tests/NAME_test.cpp is the doctest suite
# common_NAME, built with the sanitizers
COMMON_TESTS = $(patsubst common/tests/%_test.cpp,%,$(wildcard common/tests/*_test.cpp))
SANBUILD += $(COMMON_TESTS:%=$(B)/tests/common_%_test)

$(B)/tests/common_%_test: $(B)/san/common/tests/%_test.o $(DOCTEST_MAIN) | $(B)/tests
	$(LINK_SAN) -o $@ $^

$(foreach t,$(COMMON_TESTS),$(eval $(call suite,common_$(t),$(B)/tests/common_$(t)_test,$(B)/tests/common_$(t)_test)))

CPU_MODELS_NEED = $(B)/tablook $(B)/z80norm $(B)/hexline \
	$(B)/tests/rel/varok_boxfile_test $(B)/tests/simd_probe

$(B)/tests/simd_probe: $(B)/obj/common/tests/simd_probe.o | $(B)/tests
	$(LINK_CXX) -o $@ $^

$(B)/tests/rel/varok_boxfile_test: $(B)/obj/varok/tests/boxfile_test.o $(DOCTEST_MAIN_REL) \
		$(VAROK_OBJ) $(ZOZ_LIB)
	@mkdir -p $(@D)
	$(LINK_CXX) $(VAROK_LTO) -no-pie -o $@ $^ $(VAROK_LIBS)

$(eval $(call suite,cpu_models,common/tests/cpu_models.sh,$(CPU_MODELS_NEED)))
