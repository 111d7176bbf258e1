# varok: the box scene viewer (32-bit x86, SDL2).

# the vector module and rotation, tested without SDL
VEC_SAN = $(B)/san/varok/vec.o $(B)/san/varok/scene/geom.o $(B)/san/varok/scene/rotate.o
SUITES += $(B)/tests/varok_vec_test

$(B)/tests/varok_vec_test: varok/tests/vec_test.cpp $(VEC_SAN) | $(B)/tests
	$(CXX) $(TESTFLAGS) -Ivarok -o $@ $< $(VEC_SAN)
