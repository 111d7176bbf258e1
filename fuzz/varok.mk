# Harnesses for varok's scene: the box file loader and parser, and the
# projection and drawing with arbitrary coordinates into an offscreen
# software renderer.  Both link the whole of varok but main(), compiled
# once for the fuzzer.

VSCENE_FUZZ = varok_boxfile varok_draw
FUZZERS += $(VSCENE_FUZZ:%=$(B)/fuzz/%)

VSCENE_SRC = $(filter-out varok/main.cpp,$(wildcard varok/*.cpp varok/scene/*.cpp)) \
             $(wildcard zozaravi/lib.cpp)
VSCENE_OBJ = $(VSCENE_SRC:%.cpp=$(B)/fuzz/varokscene/%.o)
VSCENE_FLAGS = $(SDL_CFLAGS) -Ivarok -Izozaravi

$(VSCENE_OBJ): $(B)/fuzz/varokscene/%.o: %.cpp
	@mkdir -p $(@D)
	$(FUZZCXX) $(FUZZFLAGS) $(VSCENE_FLAGS) -MMD -MP -c -o $@ $<

$(B)/fuzz/varok_boxfile: fuzz/varok_boxfile.cpp $(VSCENE_OBJ) | $(B)/fuzz
	$(FUZZCXX) $(FUZZFLAGS) $(VSCENE_FLAGS) -o $@ $< $(VSCENE_OBJ) $(SDL_LIBS) -lm

$(B)/fuzz/varok_draw: fuzz/varok_draw.cpp $(VSCENE_OBJ) | $(B)/fuzz
	$(FUZZCXX) $(FUZZFLAGS) $(VSCENE_FLAGS) -o $@ $< $(VSCENE_OBJ) $(SDL_LIBS) -lm \
		-Wl,--wrap=SDL_RenderDrawLine -Wl,--wrap=SDL_RenderFillRect -Wl,--wrap=_Z6draw_cv
