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
#   make check-fuzz_replay    replays every corpus and regression input

FUZZTIME  = 60
FUZZERS   =

include $(filter-out fuzz/module.mk,$(wildcard fuzz/*.mk))

$(eval $(call suite,fuzz_replay,fuzz/replay.sh,$(FUZZERS)))

fuzzers: $(FUZZERS)

fuzz: $(FUZZERS)
	sh fuzz/run.sh $(FUZZTIME) $(FUZZERS)

.PHONY: fuzz fuzzers
