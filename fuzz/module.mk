# Coverage-guided fuzz harnesses (clang, libFuzzer, 32-bit x86).
#
# Each harness fuzz/NAME.cpp defines LLVMFuzzerTestOneInput; its build rule
# lives in the fuzz/*.mk of its area and adds $(B)/fuzz/NAME to FUZZERS.
# Seeds are in fuzz/corpus/NAME/, inputs that once found a fault in
# fuzz/regress/NAME/.
#
#   make fuzz [FUZZTIME=60]   run every harness for FUZZTIME seconds each
#   make check                replays every corpus and regression input

FUZZCXX   = clang++-14
FUZZFLAGS = -m32 -msse2 -mfpmath=sse -std=c++20 -g -O1 -Wall -Wextra \
            -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
FUZZTIME  = 60
FUZZERS   =

include $(filter-out fuzz/module.mk,$(wildcard fuzz/*.mk))

CHECKDEP += $(FUZZERS)
SUITES   += fuzz/replay.sh

$(B)/fuzz:
	mkdir -p $@

fuzz: $(FUZZERS)
	sh fuzz/run.sh $(FUZZTIME) $(FUZZERS)

.PHONY: fuzz
