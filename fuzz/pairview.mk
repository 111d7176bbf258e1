# pairview and pairhost: the viewer's event loop on any stream, its field
# readers against a model, the host's reader of client commands.

PAIRVIEW_FUZZ = pairview_stream pairview_fields pairhost_msg
FUZZERS += $(PAIRVIEW_FUZZ:%=$(B)/fuzz/%)

$(B)/fuzz/pairview_stream: fuzz/pairview_stream.cpp fuzz/pairview_run.h pairview/main.cpp pairview/wire.h | $(B)/fuzz
	$(FUZZCXX) $(FUZZFLAGS) -o $@ $<

$(B)/fuzz/pairview_fields: fuzz/pairview_fields.cpp fuzz/pairview_run.h pairview/main.cpp pairview/wire.h | $(B)/fuzz
	$(FUZZCXX) $(FUZZFLAGS) -o $@ $<

$(B)/fuzz/pairhost_msg: fuzz/pairhost_msg.cpp pairview/hostmsg.cpp pairview/hostmsg.h pairview/wire.h | $(B)/fuzz
	$(FUZZCXX) $(FUZZFLAGS) -o $@ $(filter %.cpp,$^)
