# varok: the box scene viewer (32-bit x86, SDL2).

# the vector module and rotation, tested without SDL
VEC_SAN = $(B)/san/varok/vec.o $(B)/san/varok/scene/geom.o $(B)/san/varok/scene/rotate.o
SUITES += $(B)/tests/varok_vec_test

$(B)/tests/varok_vec_test: varok/tests/vec_test.cpp $(VEC_SAN) | $(B)/tests
	$(CXX) $(TESTFLAGS) -Ivarok -o $@ $< $(VEC_SAN)

# The program: every source of varok/ and varok/scene/ and the numeric
# module.  main() is alone in main.cpp so that test binaries can link the
# rest.
VAROK_SRC  = $(filter-out varok/main.cpp,$(wildcard varok/*.cpp varok/scene/*.cpp)) \
             $(wildcard zozaravi/lib.cpp)
VAROK_OBJ  = $(VAROK_SRC:%.cpp=$(B)/obj/%.o)
VAROK_SAN  = $(VAROK_SRC:%.cpp=$(B)/san/%.o)
VAROK_LIBS = $(SDL_LIBS) -lm

# link-time optimisation lets the small vector functions inline into
# the projection, which runs for every corner of every box in a frame
VAROK_LTO = -flto=auto
$(B)/obj/varok/%.o: CXXFLAGS += $(SDL_CFLAGS) -Izozaravi $(VAROK_LTO)
$(B)/san/varok/%.o: TESTFLAGS += $(SDL_CFLAGS) -Izozaravi -fsanitize=float-cast-overflow

$(B)/varok: $(B)/obj/varok/main.o $(VAROK_OBJ)
	$(CXX) $(CXXFLAGS) $(VAROK_LTO) $(LDFLAGS) -o $@ $^ $(VAROK_LIBS)

ALL  += $(B)/varok
BIN  += $(B)/varok
MAN1 += varok/varok.1

# Unit tests: every varok/tests/*_test.cpp but the vector test is one
# doctest binary linked with all of varok except main().
VAROK_TESTS = $(filter-out varok/tests/vec_test.cpp,$(wildcard varok/tests/*_test.cpp))
VAROK_TBIN  = $(VAROK_TESTS:varok/tests/%.cpp=$(B)/tests/varok_%)
SUITES += $(VAROK_TBIN)

$(B)/tests/varok_%: varok/tests/%.cpp $(VAROK_SAN) | $(B)/tests
	$(CXX) $(TESTFLAGS) $(SDL_CFLAGS) -Ivarok -Izozaravi -MMD -MP -o $@ $< $(VAROK_SAN) $(VAROK_LIBS) $(VAROK_WRAP)

# the scene test records the line and rectangle calls that reach SDL
$(B)/tests/varok_scene_test: VAROK_WRAP = -Wl,--wrap=SDL_RenderDrawLine -Wl,--wrap=SDL_RenderFillRect
# the shell test scripts the loop's collaborators
$(B)/tests/varok_shell_test: VAROK_WRAP = $(foreach f,_Z7KeyHookv _Z8KeyHook2h _Z11CheckKEventP9SDL_Event _Z8actionf3iihh usleep SDL_RenderPresent exit,-Wl,--wrap=$(f))

# end-to-end tests under Xvfb
SUITES   += varok/tests/e2e_scene.sh
CHECKDEP += $(B)/varok

# end-to-end input tests under Xvfb: keys, mouse, the band, idle CPU
SUITES   += varok/tests/e2e_input.sh

# end-to-end tests under load: a frame of long lines, a quit after a burst
SUITES   += varok/tests/e2e_load.sh

# the benchmark's timing program (bench/varok.sh builds it)
$(B)/bench/varok: bench/varok.cpp varok/tests/plain_proj.h $(VAROK_OBJ)
	@mkdir -p $(@D)
	$(CXX) $(CXXFLAGS) $(VAROK_LTO) $(SDL_CFLAGS) -Ivarok -Izozaravi -o $@ $< $(VAROK_OBJ) $(VAROK_LIBS) -Wl,--wrap=SDL_RenderDrawLine
