# pairview: the image-pair viewer client of the display pipe protocol, its
# multi-call name pairfield (single protocol fields from the command line),
# and pairhost, an SDL2 host display process to run it in.
#
#   make pairdemo    pairhost running pairview on a generated image pair

PAIRHOST_SRC = pairview/pairhost.cpp pairview/hostmsg.cpp

ALL   += $(B)/pairview $(B)/pairfield $(B)/pairhost
BIN   += $(B)/pairview $(B)/pairhost
MAN1  += pairview/pairview.1 pairview/pairhost.1

# pairfield is a symbolic link to pairview, made again at install time
INSTALL_LINKS += pairview-install-links
BINLINKS      += pairfield

$(B)/pairview: $(B)/obj/pairview/main.o | $(B)
	$(CXX) $(LDFLAGS) -o $@ $^

$(B)/pairfield: | $(B)/pairview
	ln -sf pairview $@

$(B)/obj/pairview/pairhost.o: CXXFLAGS += $(SDL_CFLAGS) $(SDL_IMAGE_CFLAGS)

$(B)/pairhost: $(PAIRHOST_SRC:%.cpp=$(B)/obj/%.o) | $(B)
	$(CXX) $(LDFLAGS) -o $@ $^ $(SDL_IMAGE_LIBS) $(SDL_LIBS)

pairview-install-links:
	mkdir -p $(DESTDIR)$(PREFIX)/bin
	ln -sf pairview $(DESTDIR)$(PREFIX)/bin/pairfield

# the sample pair: two 1428 x 1984 images with the grids and digit glyphs
PAIR_PNG = $(B)/pair1.png $(B)/pair2.png

$(B)/pair1.png: tools/mkpair | $(B)
	tools/mkpair $(B)/pair1.png $(B)/pair2.png

$(B)/pair2.png: $(B)/pair1.png

pairdemo: $(B)/pairview $(B)/pairhost $(PAIR_PNG)
	$(B)/pairhost $(B)/pairview $(PAIR_PNG)

# tests: the protocol byte for byte (release and sanitizer builds), the
# host's message reader, the host under Xvfb with a scripted client and
# with pairview on the sample pair
PVSAN = $(B)/tests/pairview-san
CHECKDEP += $(PVSAN)/pairview $(PVSAN)/pairfield $(PAIR_PNG)
SUITES   += pairview/tests/protocol.py $(B)/tests/pairview_units_test \
            $(B)/tests/pairhost_msg_test pairview/tests/host.py

$(PVSAN)/pairview: $(B)/san/pairview/main.o
	@mkdir -p $(@D)
	$(CXX) $(TESTFLAGS) -o $@ $^

$(PVSAN)/pairfield: | $(PVSAN)/pairview
	ln -sf pairview $@

$(B)/tests/pairview_units_test: pairview/tests/units_test.cpp pairview/main.cpp pairview/wire.h | $(B)/tests
	$(CXX) $(TESTFLAGS) -o $@ $<

$(B)/tests/pairhost_msg_test: pairview/tests/hostmsg_test.cpp $(B)/san/pairview/hostmsg.o | $(B)/tests
	$(CXX) $(TESTFLAGS) -Ipairview -o $@ $^

.PHONY: pairdemo pairview-install-links
