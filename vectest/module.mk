# vectest: the vector module built for 32-bit ARM (soft-float), run under qemu.

ALL    += $(B)/vectest
SUITES += vectest/tests/run.sh

$(B)/vectest: vectest/rivo-zari.cpp varok/vec.cpp varok/vec.h | $(B)
	$(ARMCXX) $(ARMCXXFLAGS) -Ivarok -o $@ vectest/rivo-zari.cpp varok/vec.cpp -lm
