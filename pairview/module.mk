# pairview: the image-pair viewer client of the display pipe protocol, its
# multi-call name pairfield (single protocol fields from the command line),
# and pairhost, an SDL2 host display process to run it in.
#
#   make pairdemo    pairhost running pairview on a generated image pair

PAIRHOST_SRC = pairview/pairhost.cpp pairview/hostmsg.cpp

ALL   += $(B)/pairview $(B)/pairfield $(B)/pairhost
BIN   += $(B)/pairview $(B)/pairhost
MAN1  += pairview/pairview.1 pairview/pairfield.1 pairview/pairhost.1

# pairfield is a symbolic link to pairview, made again at install time
BINLINKS += pairfield:pairview

$(B)/pairview: $(B)/obj/pairview/main.o | $(B)
	$(LINK_CXX) -o $@ $^

$(B)/pairfield: | $(B)/pairview
	ln -sf pairview $@

$(B)/obj/pairview/pairhost.o: INC = $(SDL_CFLAGS) $(SDL_IMAGE_CFLAGS)
$(B)/san/pairview/tests/%.o: INC = -Ipairview

$(B)/pairhost: $(PAIRHOST_SRC:%.cpp=$(B)/obj/%.o) | $(B)
	$(LINK_CXX) -o $@ $^ $(SDL_IMAGE_LIBS) $(SDL_LIBS)

# the sample pair: two 1428 x 1984 images with the grids and digit glyphs
PAIR_PNG = $(B)/pair1.png $(B)/pair2.png

$(B)/pair1.png: tools/mkpair | $(B)
	tools/mkpair $(B)/pair1.png $(B)/pair2.png

$(B)/pair2.png: $(B)/pair1.png

# (tools/run.sh first makes sure there is a display for the window)
pairdemo: $(B)/pairview $(B)/pairhost $(PAIR_PNG)
	@sh tools/run.sh pairdemo

# tests: the protocol byte for byte (release and sanitizer builds), the
# program's own routines and the host's message reader (units), the host
# under Xvfb with a scripted client and with pairview on the sample pair
PVSAN = $(B)/tests/pairview-san
SANBUILD += $(PVSAN)/pairview $(PVSAN)/pairfield $(B)/tests/pairview_units_test \
	$(B)/tests/pairhost_msg_test

$(PVSAN)/pairview: $(B)/san/pairview/main.o
	@mkdir -p $(@D)
	$(LINK_SAN) -o $@ $^

$(PVSAN)/pairfield: | $(PVSAN)/pairview
	ln -sf pairview $@

# the units test compiles the whole program in, its main renamed
$(B)/tests/pairview_units_test: $(B)/san/pairview/tests/units_test.o $(DOCTEST_MAIN) | $(B)/tests
	$(LINK_SAN) -o $@ $^

$(B)/tests/pairhost_msg_test: $(B)/san/pairview/tests/hostmsg_test.o $(DOCTEST_MAIN) \
		$(B)/san/pairview/hostmsg.o | $(B)/tests
	$(LINK_SAN) -o $@ $^

$(eval $(call suite,pairview_protocol,pairview/tests/protocol.py,\
	$(B)/pairview $(B)/pairfield $(PVSAN)/pairview $(PVSAN)/pairfield))
$(eval $(call suite,pairview_units,$(B)/tests/pairview_units_test,$(B)/tests/pairview_units_test))
$(eval $(call suite,pairhost_msg,$(B)/tests/pairhost_msg_test,$(B)/tests/pairhost_msg_test))
$(eval $(call suite,pairview_host,pairview/tests/host.py,$(B)/pairhost $(B)/pairview $(PAIR_PNG)))

.PHONY: pairdemo
