# zozaravi: the numeric and curve module.  lib.cpp is the module; zoom.cpp
# holds the scale variables that a program compiling the module in (varok)
# supplies itself.  The release objects are built without PIC and without
# C++ runtime references, so that lib.o serves both the deliverable
# build/zozaravi.o (one relocatable i386 object whose only undefined
# symbols are maths functions) and varok, a non-PIE program over it.

ZOZ_SRC = zozaravi/lib.cpp
ZOZ_LIB = $(ZOZ_SRC:%.cpp=$(B)/obj/%.o)		# release, for varok
ZOZ_SAN = $(B)/san/libzozaravi.a		# sanitizers
ZOZ_FUZZ = $(B)/fuzz/libzozaravi.a		# fuzz

ALL      += $(B)/zozaravi.o $(B)/zozaravi-demo
LIBS     += $(B)/zozaravi.o
HEADERS  += zozaravi/lib.h:zozaravi.h
SANBUILD += $(B)/tests/zozaravi_test

$(B)/obj/zozaravi/lib.o $(B)/obj/zozaravi/zoom.o: REL_NEED = -fno-pic -fno-exceptions -fno-rtti \
	-fno-stack-protector -fno-threadsafe-statics
# conversions of doubles to int are checked too
$(B)/san/zozaravi/%.o: SAN_NEED = -fsanitize=float-cast-overflow
$(B)/san/zozaravi/%.o $(B)/obj/zozaravi/%.o: INC = -Izozaravi

$(B)/zozaravi.o: $(ZOZ_LIB) $(B)/obj/zozaravi/zoom.o
	ld -m elf_i386 -r -o $@ $^

$(ZOZ_SAN): $(ZOZ_SRC:%.cpp=$(B)/san/%.o)
	$(call archive,$^)

$(ZOZ_FUZZ): $(ZOZ_SRC:%.cpp=$(B)/fuzz/%.o)
	$(call archive,$^)

# C programs over the object: non-PIC code goes into a non-PIE program
$(B)/zozaravi-demo: $(B)/obj/zozaravi/demo.o $(B)/zozaravi.o
	$(LINK_C) -no-pie -o $@ $^ -lm

$(B)/tests/zozaravi_c_api: $(B)/obj/zozaravi/tests/c_api.o $(B)/zozaravi.o | $(B)/tests
	$(LINK_C) -no-pie -o $@ $^ -lm

$(B)/tests/zozaravi_test: $(B)/san/zozaravi/tests/lib_test.o $(DOCTEST_MAIN) $(B)/san/zozaravi/zoom.o $(ZOZ_SAN) | $(B)/tests
	$(LINK_SAN) -fsanitize=float-cast-overflow -o $@ $^

$(eval $(call suite,zozaravi_object,zozaravi/tests/object.sh,$(B)/zozaravi.o))
$(eval $(call suite,zozaravi_c_api,$(B)/tests/zozaravi_c_api,$(B)/tests/zozaravi_c_api))
$(eval $(call suite,zozaravi,$(B)/tests/zozaravi_test,$(B)/tests/zozaravi_test))
