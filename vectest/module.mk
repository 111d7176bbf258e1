# vectest: the vector module built for 32-bit ARM (soft-float), run under qemu.

ALL += $(B)/vectest

$(B)/vectest: vectest/rivo-zari.cpp varok/vec.cpp varok/vec.h | $(B)
	$(ARMCXX) $(ARM_CXXFLAGS) $(ARM_NEED) -Ivarok -o $@ vectest/rivo-zari.cpp varok/vec.cpp -lm

$(eval $(call suite,vectest,vectest/tests/run.sh,$(B)/vectest))
