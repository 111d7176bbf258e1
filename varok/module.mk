# varok: the box scene viewer (32-bit x86, SDL2).  main() is alone in
# main.cpp; every other source of varok/ and varok/scene/ is "the viewer
# without its main", which the unit tests, the fuzz harnesses and the
# benchmark link: build/san/libvarok.a, build/fuzz/libvarok.a, and the
# release objects for the benchmark.  The numeric module (zozaravi/lib.cpp)
# is linked in beside it.

VAROK_SRC  = $(filter-out varok/main.cpp,$(wildcard varok/*.cpp varok/scene/*.cpp))
VAROK_OBJ  = $(VAROK_SRC:%.cpp=$(B)/obj/%.o)
VAROK_SAN  = $(B)/san/libvarok.a
VAROK_FUZZ = $(B)/fuzz/libvarok.a
VAROK_INC  = $(SDL_CFLAGS) -Ivarok -Izozaravi
VAROK_LIBS = $(SDL_LIBS) -lm

# link-time optimisation lets the small vector functions inline into
# the projection, which runs for every corner of every box in a frame
VAROK_LTO = -flto=auto

$(B)/obj/varok/%.o $(B)/san/varok/%.o $(B)/fuzz/varok/%.o: INC = $(VAROK_INC)
$(B)/obj/varok/%.o: REL_NEED = $(VAROK_LTO)
$(B)/san/varok/%.o: SAN_NEED = -fsanitize=float-cast-overflow

$(VAROK_SAN): $(VAROK_SRC:%.cpp=$(B)/san/%.o)
	$(call archive,$^)

$(VAROK_FUZZ): $(VAROK_SRC:%.cpp=$(B)/fuzz/%.o)
	$(call archive,$^)

# the module's release object is not position-independent: no PIE
$(B)/varok: $(B)/obj/varok/main.o $(VAROK_OBJ) $(ZOZ_LIB)
	$(LINK_CXX) $(VAROK_LTO) -no-pie -o $@ $^ $(VAROK_LIBS)

ALL  += $(B)/varok
BIN  += $(B)/varok
MAN1 += varok/varok.1

# Unit tests: each varok/tests/NAME_test.cpp is the doctest suite
# varok_NAME, linked with the viewer without its main; the vector test
# (vector module and rotation) pulls in nothing of SDL.
VAROK_TESTS = $(patsubst varok/tests/%_test.cpp,%,$(wildcard varok/tests/*_test.cpp))
SANBUILD   += $(VAROK_TESTS:%=$(B)/tests/varok_%_test)

$(B)/tests/varok_%_test: $(B)/san/varok/tests/%_test.o $(DOCTEST_MAIN) $(VAROK_SAN) $(ZOZ_SAN) | $(B)/tests
	$(LINK_SAN) -o $@ $(filter %.o,$^) -Wl,--start-group $(VAROK_SAN) $(ZOZ_SAN) -Wl,--end-group \
		$(VAROK_LIBS) $(VAROK_WRAP)

# the line and rectangle calls that reach SDL, for a program that
# records them: the scene test, and the drawing harness (fuzz/varok.mk)
VAROK_WRAP_RENDER = -Wl,--wrap=SDL_RenderDrawLine -Wl,--wrap=SDL_RenderFillRect
$(B)/tests/varok_scene_test: VAROK_WRAP = $(VAROK_WRAP_RENDER)
# the shell test scripts the loop's collaborators
$(B)/tests/varok_shell_test: VAROK_WRAP = $(foreach f,KeyHook KeyHook2 CheckKEvent actionf3 draw_rp \
	usleep SDL_RenderPresent exit,-Wl,--wrap=$(f))

$(foreach t,$(VAROK_TESTS),$(eval $(call suite,varok_$(t),$(B)/tests/varok_$(t)_test,$(B)/tests/varok_$(t)_test)))

# the box-file test as a release build, for the processor-model suite
# (filters/module.mk): qemu-user runs no sanitizer build
VAROK_BOXFILE_REL = $(B)/tests/rel/varok_boxfile_test

$(VAROK_BOXFILE_REL): $(B)/obj/varok/tests/boxfile_test.o $(DOCTEST_MAIN_REL) \
		$(VAROK_OBJ) $(ZOZ_LIB)
	@mkdir -p $(@D)
	$(LINK_CXX) $(VAROK_LTO) -no-pie -o $@ $^ $(VAROK_LIBS)

# end-to-end tests under Xvfb: the picture; keys, mouse, the band, idle
# CPU, quits in the middle of a frame of a million boxes; under load: a
# frame of long lines, a quit after a burst
$(eval $(call suite,varok_e2e_scene,varok/tests/e2e_scene.sh,$(B)/varok))
$(eval $(call suite,varok_e2e_input,varok/tests/e2e_input.sh,$(B)/varok))
$(eval $(call suite,varok_e2e_load,varok/tests/e2e_load.sh,$(B)/varok))

# the benchmark's timing program (bench/varok.sh builds it)
$(B)/obj/bench/%.o: INC = $(VAROK_INC)
$(B)/obj/bench/%.o: REL_NEED = $(VAROK_LTO)

$(B)/bench/varok: $(B)/obj/bench/varok.o $(VAROK_OBJ) $(ZOZ_LIB)
	@mkdir -p $(@D)
	$(LINK_CXX) $(VAROK_LTO) -no-pie -o $@ $^ $(VAROK_LIBS) -Wl,--wrap=SDL_RenderDrawLine
