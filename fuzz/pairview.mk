# pairview and pairhost: the viewer's event loop on any stream, its field
# readers against a model (both compile the program in, pairview_run.h),
# the host's reader of client commands.

PAIRVIEW_FUZZ = pairview_stream pairview_fields pairhost_msg
FUZZERS += $(PAIRVIEW_FUZZ:%=$(B)/fuzz/%)

$(B)/fuzz/pairview_stream $(B)/fuzz/pairview_fields: $(B)/fuzz/%: $(B)/fuzz/fuzz/%.o
	$(LINK_FUZZ) -o $@ $^

$(B)/fuzz/pairhost_msg: $(B)/fuzz/fuzz/pairhost_msg.o $(B)/fuzz/pairview/hostmsg.o
	$(LINK_FUZZ) -o $@ $^
