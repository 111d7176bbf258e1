# Harnesses for varok's number text and the directory control files.
# The control-file readers use varok's line reader, so those harnesses
# link the whole of varok but main(), compiled once for the fuzzer.

VUTIL_FUZZ = varok_base varok_sortfm varok_followfm
FUZZERS += $(VUTIL_FUZZ:%=$(B)/fuzz/%)

VUTIL_SRC = $(filter-out varok/main.cpp,$(wildcard varok/*.cpp varok/scene/*.cpp)) \
            $(wildcard zozaravi/lib.cpp)
VUTIL_OBJ = $(VUTIL_SRC:%.cpp=$(B)/fuzz/varokutil/%.o)
VUTIL_FLAGS = $(SDL_CFLAGS) -Ivarok -Izozaravi

$(VUTIL_OBJ): $(B)/fuzz/varokutil/%.o: %.cpp
	@mkdir -p $(@D)
	$(FUZZCXX) $(FUZZFLAGS) $(VUTIL_FLAGS) -MMD -MP -c -o $@ $<

$(B)/fuzz/varok_base: fuzz/varok_base.cpp varok/base.cpp varok/alloc.cpp varok/varok.h | $(B)/fuzz
	$(FUZZCXX) $(FUZZFLAGS) $(VUTIL_FLAGS) -o $@ $(filter %.cpp,$^)

$(B)/fuzz/varok_sortfm $(B)/fuzz/varok_followfm: $(B)/fuzz/%: fuzz/%.cpp fuzz/varok_dirfm.h $(VUTIL_OBJ) | $(B)/fuzz
	$(FUZZCXX) $(FUZZFLAGS) $(VUTIL_FLAGS) -o $@ $< $(VUTIL_OBJ) $(SDL_LIBS) -lm
