# zozaravi: the numeric and curve module, delivered as one relocatable
# i386 object whose only undefined symbols are maths functions.  The
# module's objects are built apart from build/obj so that programs that
# compile lib.cpp in keep their own (position-independent) flags.

ZOZ_FLAGS = $(ARCH) -std=c++20 -O2 $(WARN) -fno-pic -fno-exceptions -fno-rtti \
	-fno-stack-protector -fno-threadsafe-statics
ZOZ_OBJ   = $(B)/mod/zozaravi/lib.o $(B)/mod/zozaravi/zoom.o
ZOZ_SAN   = $(B)/san/zozaravi/lib.o $(B)/san/zozaravi/zoom.o

ALL    += $(B)/zozaravi.o $(B)/zozaravi-demo
LIBS   += $(B)/zozaravi.o
SUITES += zozaravi/tests/object.sh $(B)/tests/zozaravi_c_api $(B)/tests/zozaravi_test

# conversions of doubles to int are checked too
$(B)/san/zozaravi/%.o: TESTFLAGS += -fsanitize=float-cast-overflow

$(B)/mod/zozaravi/%.o: zozaravi/%.cpp
	@mkdir -p $(@D)
	$(CXX) $(ZOZ_FLAGS) -MMD -MP -c -o $@ $<

$(B)/zozaravi.o: $(ZOZ_OBJ)
	ld -m elf_i386 -r -o $@ $(ZOZ_OBJ)

# C programs over the object: non-PIC code goes into a non-PIE program
$(B)/zozaravi-demo: zozaravi/demo.c zozaravi/lib.h $(B)/zozaravi.o
	$(CC) $(CFLAGS) -no-pie -o $@ zozaravi/demo.c $(B)/zozaravi.o -lm

$(B)/tests/zozaravi_c_api: zozaravi/tests/c_api.c zozaravi/lib.h $(B)/zozaravi.o | $(B)/tests
	$(CC) $(CFLAGS) -no-pie -Izozaravi -o $@ zozaravi/tests/c_api.c $(B)/zozaravi.o -lm

$(B)/tests/zozaravi_test: zozaravi/tests/lib_test.cpp zozaravi/lib.h $(ZOZ_SAN) | $(B)/tests
	$(CXX) $(TESTFLAGS) -fsanitize=float-cast-overflow -Izozaravi -o $@ zozaravi/tests/lib_test.cpp $(ZOZ_SAN)
