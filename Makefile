# The whole tree.  Each directory's rules are in its module.mk; this file
# holds what they share: the deliverable list, the test runner, install.
#
#   make          build every deliverable into build/
#   make check    build everything and run every test suite
#   make run      build everything and start the main job
#   make install  install programs and man pages (PREFIX, DESTDIR)

include config.mk

# filled in by the module.mk files
ALL      =	# everything "make" builds
BIN      =	# programs installed into $(PREFIX)/bin
LIBS     =	# libraries and objects installed into $(PREFIX)/lib
MAN1     =	# man pages installed into $(MANPREFIX)/man1
SUITES   =	# test suites run by "make check", in order
CHECKDEP =	# what the suites need built besides ALL
INSTALL_LINKS =	# extra install steps (targets), e.g. multi-call links
BINLINKS =	# names those steps add to $(PREFIX)/bin

all: build-all

include zozaravi/module.mk
include vectest/module.mk
include $(filter-out zozaravi/module.mk vectest/module.mk,$(wildcard */module.mk))

# the install rules themselves, and the test runner
SUITES += tools/tests/install.sh tools/tests/runtests.sh

build-all: $(ALL)

$(B) $(B)/tests $(B)/obj:
	mkdir -p $@

# Every source compiles into build/obj/ (release) and build/san/ (for the
# unit tests, with the sanitizers); modules add flags per directory with
# target-specific variables.
$(B)/obj/%.o: %.cpp
	@mkdir -p $(@D)
	$(CXX) $(CXXFLAGS) -MMD -MP -c -o $@ $<

$(B)/san/%.o: %.cpp
	@mkdir -p $(@D)
	$(CXX) $(TESTFLAGS) -MMD -MP -c -o $@ $<

$(B)/obj/%.o: %.c
	@mkdir -p $(@D)
	$(CC) $(CFLAGS) -MMD -MP -c -o $@ $<

-include $(shell find $(B) -name '*.d' 2>/dev/null)

check: $(ALL) $(CHECKDEP) $(SUITES)
	@sh tools/runtests $(SUITES)

run: $(ALL)
	sh tools/run.sh

install: $(ALL)
	mkdir -p $(DESTDIR)$(PREFIX)/bin $(DESTDIR)$(PREFIX)/lib $(DESTDIR)$(MANPREFIX)/man1
	for f in $(BIN); do cp -f $$f $(DESTDIR)$(PREFIX)/bin/ && chmod 755 $(DESTDIR)$(PREFIX)/bin/$${f##*/}; done
	for f in $(LIBS); do cp -f $$f $(DESTDIR)$(PREFIX)/lib/ && chmod 644 $(DESTDIR)$(PREFIX)/lib/$${f##*/}; done
	for f in $(MAN1); do cp -f $$f $(DESTDIR)$(MANPREFIX)/man1/ && chmod 644 $(DESTDIR)$(MANPREFIX)/man1/$${f##*/}; done
	$(if $(INSTALL_LINKS),$(MAKE) --no-print-directory $(INSTALL_LINKS))

uninstall:
	for f in $(BINLINKS); do rm -f $(DESTDIR)$(PREFIX)/bin/$$f; done
	for f in $(BIN); do rm -f $(DESTDIR)$(PREFIX)/bin/$${f##*/}; done
	for f in $(LIBS); do rm -f $(DESTDIR)$(PREFIX)/lib/$${f##*/}; done
	for f in $(MAN1); do rm -f $(DESTDIR)$(MANPREFIX)/man1/$${f##*/}; done

clean:
	rm -rf $(B)

.PHONY: all build-all check run install uninstall clean

# keep objects that only pattern rules name
.SECONDARY:
