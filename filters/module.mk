# filters: the text filters tablook, z80norm (both on libduvavev.a) and
# hexline (no library).  The end-to-end suites filters_NAME run every case
# against the release programs, against builds with the sanitizers
# (build/tests/san/) and against a build of each tier of the vector paths
# (build/tests/tier/K/, the release flags and -DSIMD_PIN=K; common/simd.h).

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

# the tiers each filter has
TIERS.tablook = 0 1 3 4
TIERS.z80norm = 0 1 3 4
TIERS.hexline = 0 1 3 4
FILTERS_LIB.tablook = $(B)/libduvavev.a
FILTERS_LIB.z80norm = $(B)/libduvavev.a

$(B)/tier/%.o: INC = -Iduvavev

# $(call filter_tier,NAME,K): the build of filter NAME pinned to tier K
define filter_tier
$(B)/tier/$(2)/filters/$(1).o: filters/$(1).cpp $(B)/flags/obj
	@mkdir -p $$(@D)
	$$(COMPILE_CXX) -DSIMD_PIN=$(2) -MMD -MP -c -o $$@ $$<

$(B)/tests/tier/$(2)/$(1): $(B)/tier/$(2)/filters/$(1).o $(FILTERS_LIB.$(1))
	@mkdir -p $$(@D)
	$$(LINK_CXX) -o $$@ $$^
endef
FILTERS_TIERB = $(foreach f,$(FILTERS),$(foreach k,$(TIERS.$(f)),$(B)/tests/tier/$(k)/$(f)))
$(foreach f,$(FILTERS),$(foreach k,$(TIERS.$(f)),$(eval $(call filter_tier,$(f),$(k)))))

$(foreach f,$(FILTERS),$(eval $(call suite,filters_$(f),filters/tests/$(f).py,$(B)/$(f) $(B)/tests/san/$(f) \
	$(foreach k,$(TIERS.$(f)),$(B)/tests/tier/$(k)/$(f)))))

.PHONY: filters
filters: $(FILTERS_BIN) $(FILTERS_SANB) $(FILTERS_TIERB)

# Each filter's fuzz harness (fuzz/filter_NAME.cpp: every tier gives the
# reference's bytes) as a release program over the inputs it is given
# (filters/tests/tier_replay.cpp), on a build of the filter without its
# main, for the processor-model suite
$(B)/nomain/filters/%.o: filters/%.cpp $(B)/flags/obj
	@mkdir -p $(@D)
	$(COMPILE_CXX) -DFILTER_NO_MAIN $(NOMAIN_NEED) -MMD -MP -c -o $@ $<

$(B)/nomain/filters/%.o: INC = -Iduvavev
# as its fuzz build is: lines and CR LF pairs fall across reads
$(B)/nomain/filters/tablook.o: NOMAIN_NEED = -DTABLOOK_BUFSZ=16

define filter_replay
$(B)/tests/rel/filter_$(1): $(B)/obj/fuzz/filter_$(1).o $(B)/nomain/filters/$(1).o \
		$(B)/obj/filters/tests/tier_replay.o $(FILTERS_LIB.$(1))
	@mkdir -p $$(@D)
	$$(LINK_CXX) -o $$@ $$^
endef
FILTERS_REPLAY = $(FILTERS:%=$(B)/tests/rel/filter_%)
$(foreach f,$(FILTERS),$(eval $(call filter_replay,$(f))))

# make tiers: the tier each kernel family takes on this processor
$(B)/obj/filters/tests/tiers.o: INC = $(VAROK_INC)
$(B)/obj/filters/tests/tiers.o: REL_NEED = $(VAROK_LTO)

$(B)/tests/tiers: $(B)/obj/filters/tests/tiers.o $(FILTERS:%=$(B)/nomain/filters/%.o) \
		$(B)/libduvavev.a $(VAROK_OBJ) $(ZOZ_LIB)
	@mkdir -p $(@D)
	$(LINK_CXX) $(VAROK_LTO) -no-pie -o $@ $^ $(VAROK_LIBS)

tiers: $(B)/tests/tiers
	@$(B)/tests/tiers

.PHONY: tiers

# The suite cpu_models (filters/tests/cpu_models.sh): the filter suites,
# the harnesses above and the box loader's cases of the box-file test
# under qemu-i386 as processors without AVX2 and without SSSE3.
# qemu-user runs no sanitizer build, so it takes the release programs and
# harnesses, a release build of the box-file test (varok/module.mk), a
# probe of the processor detection (common/module.mk) and the program of
# `make tiers`.
CPU_MODELS_NEED = $(FILTERS_BIN) $(FILTERS_REPLAY) $(VAROK_BOXFILE_REL) \
	$(B)/tests/simd_probe $(B)/tests/tiers

$(eval $(call suite,cpu_models,filters/tests/cpu_models.sh,$(CPU_MODELS_NEED)))
