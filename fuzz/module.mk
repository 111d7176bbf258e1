# Coverage-guided fuzz harnesses (clang, libFuzzer, 32-bit x86).
#
# Each harness fuzz/NAME.cpp defines LLVMFuzzerTestOneInput; its build rule
# lives in the fuzz/*.mk of its area and adds $(B)/fuzz/NAME to FUZZERS.
# The harnesses link the fuzz build of the components they test
# (build/fuzz/libduvavev.a, build/fuzz/libvarok.a, ...).  Seeds are in
# fuzz/corpus/NAME/, inputs that once found a fault in fuzz/regress/NAME/.
#
#   make fuzzers              build every harness (the fuzz build alone)
#   make fuzz [FUZZTIME=60]   run every harness for FUZZTIME seconds each
#   make fuzz FUZZERS='filter_hexline build/fuzz/filter_tablook'
#                             run those alone, by name or by path
#   make check-fuzz_replay    replays every corpus and regression input

FUZZTIME  = 60

# FUZZERS given on the command line picks the harnesses "make fuzz" runs;
# the rules below still fill FUZZERS with every harness there is
ifeq ($(origin FUZZERS),command line)
FUZZ_PICK := $(FUZZERS)
override undefine FUZZERS
endif
FUZZERS   =

include $(filter-out fuzz/module.mk,$(wildcard fuzz/*.mk))

$(eval $(call suite,fuzz_replay,fuzz/replay.sh,$(FUZZERS)))

fuzzers: $(FUZZERS)

# Both knobs are checked while the Makefile is read, so that a wrong one
# is refused in one line before anything is built or run.
FUZZ_NAMES = $(notdir $(FUZZERS))
FUZZ_RUN   = $(if $(FUZZ_PICK),$(addprefix $(B)/fuzz/,$(notdir $(FUZZ_PICK))),$(FUZZERS))
# $(call no_digits,TEXT): what is left of TEXT without its digits
no_digits = $(strip $(subst 0,,$(subst 1,,$(subst 2,,$(subst 3,,$(subst 4,,$(subst 5,,$(subst 6,,\
	$(subst 7,,$(subst 8,,$(subst 9,,$(1))))))))))))
# not empty when FUZZTIME is not one positive whole number
FUZZ_BADTIME = $(or $(word 2,$(FUZZTIME)),$(call no_digits,$(FUZZTIME)),$(if $(subst 0,,$(strip $(FUZZTIME))),,0))
ifneq ($(filter fuzz,$(MAKECMDGOALS)),)
ifneq ($(FUZZ_BADTIME),)
$(error FUZZTIME must be a positive whole number of seconds, not '$(FUZZTIME)')
endif
ifneq ($(filter-out $(FUZZ_NAMES),$(notdir $(FUZZ_PICK))),)
$(error FUZZERS: no harness named $(filter-out $(FUZZ_NAMES),$(notdir $(FUZZ_PICK))); the harnesses are $(sort $(FUZZ_NAMES)))
endif
endif

fuzz: $(FUZZ_RUN)
	sh fuzz/run.sh $(FUZZTIME) $(FUZZ_RUN)

.PHONY: fuzz fuzzers
