# The whole tree.  Each directory's rules are in its module.mk; this file
# holds what they share: the three build types, the suite table, install.
#
#   make                 build every deliverable into build/
#   make -j8 check       build everything and run every test suite, as
#                        many at once as there are job slots
#   make check-NAME      build what suite NAME needs and run it alone
#   make check T='PAT'   run only the cases whose name matches PAT
#   make list-suites     the suites "make check" runs, with their commands
#   make san             the sanitizer build alone (build/san/, build/tests/)
#   make fuzzers         the fuzz build alone (build/fuzz/)
#   make run             build everything and start the main job
#   make screenshots     the README's pictures (doc/), made again
#   make install         install programs, libraries, headers, man pages
#                        and duvavev.pc (PREFIX, LIBDIR, MANPREFIX, DESTDIR)

include config.mk

# filled in by the module.mk files
ALL      =	# everything "make" builds
BIN      =	# programs installed into $(PREFIX)/bin
BINLINKS =	# symbolic links made in $(PREFIX)/bin, as NAME:TARGET
LIBS     =	# libraries and objects installed into $(LIBDIR)
HEADERS  =	# headers installed into $(PREFIX)/include, as SOURCE:NAME
PCFILES  =	# pkg-config templates (NAME.pc.in), installed into
		# $(LIBDIR)/pkgconfig as NAME.pc with @PREFIX@ and
		# @LIBDIR@ (as $${prefix}/...) filled in
MAN1     =	# man pages installed into $(MANPREFIX)/man1
SUITES   =	# test suites run by "make check", in the order of its
		# table (see "suite")
CHECKDEP =	# what "make check" builds besides ALL and the suites' needs
SANBUILD =	# what "make san" builds

all: build-all

# $(call suite,NAME,COMMAND,NEEDS): a test suite.  "make check" runs it
# with the others, "make check-NAME" builds only NEEDS and runs it alone.
# tools/runtests prints NAME in its table and keeps the log under it.
# suite-run-NAME is its run as one job of "make check" (see below).  The
# recipe's shell gives way to the runner (exec), so that a SIGTERM make
# sends its jobs reaches the runner, which stops the suite.
RUNTESTS = TEST_LOGS=$(B)/test-logs exec sh tools/runtests
define suite
SUITES += $(1)
SUITE_RUN.$(1) := $(2)
SUITE_NEEDS.$(1) := $(3)
check-$(1): $(3)
	@$(RUNTESTS) $(1)=$(2)
suite-run-$(1): $(3)
	@$(RUNTESTS) -1 $(1)=$(2)
.PHONY: check-$(1) suite-run-$(1)
endef

# ---- flag stamps ----
# $(B)/flags/TYPE holds the flags and compilers a build type was made
# with.  It is written again, and so becomes newer than every object of
# that type, only when they differ from last time; each object depends on
# it.  The link flags are in it too: a change of them builds the type's
# objects again, and so links everything over them again.
FLAGS.obj  = $(CC) $(CXX) $(ARCH) $(STD_C) $(STD_CXX) | $(CPPFLAGS) | $(CFLAGS) | \
	$(CXXFLAGS) | $(LDFLAGS)
FLAGS.san  = $(CXX) $(ARCH) $(STD_CXX) | $(CPPFLAGS) | $(CXXFLAGS) | $(LDFLAGS) | \
	$(SAN_CXXFLAGS) | $(SAN_TEST_OPT)
FLAGS.fuzz = $(FUZZCXX) $(ARCH) $(STD_CXX) | $(FUZZ_CXXFLAGS) | $(FUZZ_SAN)
FLAGS.arm  = $(ARMCXX) | $(ARM_CXXFLAGS) | $(ARM_NEED)
FLAG_TYPES = obj san fuzz arm

same_text = $(and $(findstring [$(1)],[$(2)]),$(findstring [$(2)],[$(1)]))
$(shell mkdir -p $(B)/flags)
$(foreach t,$(FLAG_TYPES),$(if $(call same_text,$(file <$(B)/flags/$(t)),$(FLAGS.$(t))),,\
	$(file >$(B)/flags/$(t),$(FLAGS.$(t)))))

# made at parse time; the empty rule keeps make from looking further
$(FLAG_TYPES:%=$(B)/flags/%): ;

# ---- the three build types ----
# Every source compiles once per build type, into build/obj/ (release),
# build/san/ (sanitizers) and build/fuzz/ (clang, libFuzzer).  Modules set
# per folder, with pattern-specific values:
#   INC        include folders and definitions, for every build type
#   REL_NEED   SAN_NEED   FUZZ_NEED   code generation one build type needs
# Their flags come after the packager's, so they always hold.
COMPILE_C     = $(CC) $(ARCH) $(STD_C) $(INC) $(CPPFLAGS) $(CFLAGS) $(REL_NEED)
COMPILE_CXX   = $(CXX) $(ARCH) $(STD_CXX) $(INC) $(CPPFLAGS) $(CXXFLAGS) $(REL_NEED)
COMPILE_SAN   = $(CXX) $(ARCH) $(STD_CXX) $(INC) $(CPPFLAGS) $(CXXFLAGS) $(SAN_CXXFLAGS) $(SAN_OPT) $(SAN_NEED)
COMPILE_FUZZ  = $(FUZZCXX) $(ARCH) $(STD_CXX) $(INC) $(FUZZ_CXXFLAGS) $(FUZZ_SAN) $(FUZZ_NEED)
LINK_C        = $(CC) $(ARCH) $(CFLAGS) $(LDFLAGS)
LINK_CXX      = $(CXX) $(ARCH) $(CXXFLAGS) $(LDFLAGS)
LINK_SAN      = $(CXX) $(ARCH) $(CXXFLAGS) $(SAN_CXXFLAGS) $(LDFLAGS)
LINK_FUZZ     = $(FUZZCXX) $(ARCH) $(FUZZ_CXXFLAGS) $(FUZZ_SAN)

$(B)/obj/%.o: %.cpp $(B)/flags/obj
	@mkdir -p $(@D)
	$(COMPILE_CXX) -MMD -MP -c -o $@ $<

$(B)/obj/%.o: %.c $(B)/flags/obj
	@mkdir -p $(@D)
	$(COMPILE_C) -MMD -MP -c -o $@ $<

$(B)/san/%.o: %.cpp $(B)/flags/san
	@mkdir -p $(@D)
	$(COMPILE_SAN) -MMD -MP -c -o $@ $<

$(B)/san/%_test.o: SAN_OPT = $(SAN_TEST_OPT)

$(B)/fuzz/%.o: %.cpp $(B)/flags/fuzz
	@mkdir -p $(@D)
	$(COMPILE_FUZZ) -MMD -MP -c -o $@ $<

# archives: $(call archive,OBJECTS) as the recipe of the archive
archive = rm -f $@ && ar rcs $@ $(1)

# the unit tests' doctest runner, compiled once; every doctest suite links
# it (the sanitizer build's, or the release build's for a suite that runs
# without the sanitizers)
DOCTEST_MAIN     = $(B)/san/tools/doctest_main.o
DOCTEST_MAIN_REL = $(B)/obj/tools/doctest_main.o
# The runner is doctest's own code, not ours: the sanitizer build
# compiles it without the sanitizers (they still check the code it runs),
# in a sixth of the time it takes with them
$(DOCTEST_MAIN): SAN_CXXFLAGS = -O1

# libraries first: later modules name their archives and source lists
include zozaravi/module.mk duvavev/module.mk varok/module.mk
include $(filter-out zozaravi/module.mk duvavev/module.mk varok/module.mk fuzz/module.mk, \
	$(wildcard */module.mk))
include fuzz/module.mk

# the install rules themselves, with a C program built against the
# staged install through pkg-config; the test runner; the flag stamps;
# the X servers of the end-to-end suites; the set-up script, the main job
# and the README's examples
$(eval $(call suite,install,tools/tests/install.sh,$(ALL)))
$(eval $(call suite,runtests,tools/tests/runtests.sh,))
$(eval $(call suite,flags,tools/tests/flags.sh,))
$(eval $(call suite,xvfb,tools/tests/xvfb.sh,))
$(eval $(call suite,setup,tools/tests/setup.sh,))
$(eval $(call suite,mainjob,tools/tests/mainjob.sh,$(ALL) $(PAIR_PNG)))
$(eval $(call suite,readme,tools/tests/readme.py,$(ALL)))

# the ARM program is compiled from its sources in one step
$(B)/vectest: $(B)/flags/arm

build-all: $(ALL)

san: $(SANBUILD)

$(B) $(B)/tests:
	mkdir -p $@

-include $(shell find $(B) -name '*.d' 2>/dev/null)

# "make check SUITES='a b'" runs those suites and builds only what they need
CHECK_ALL = $(if $(filter command line,$(origin SUITES)),,build-all $(CHECKDEP))

# Under "make -j check" every suite is a job of its own (suite-run-NAME),
# started as soon as what it needs is built, while the rest builds; once
# all have ended, tools/runtests prints the table in the order of SUITES.
# The longest suites come first, longest first, so that with few job
# slots they start early and do not end up running together at the end.
# Suites that run make themselves wait until the whole build is done.
SUITES_LONG  = cpu_models varok_e2e_input filters_tablook pairview_protocol pairview_host \
	varok_scene filters_hexline duvavev_readall_big varok_e2e_scene varok_e2e_load \
	filters_z80norm duvavev_proc
SUITES_AFTER = install
CHECK_ORDER  = $(foreach s,$(SUITES_LONG),$(filter $(s),$(SUITES))) \
	$(filter-out $(SUITES_LONG),$(SUITES))

$(SUITES_AFTER:%=suite-run-%): $(CHECK_ALL) \
	$(foreach s,$(filter-out $(SUITES_AFTER),$(SUITES)),$(SUITE_NEEDS.$(s)))

check: $(CHECK_ORDER:%=suite-run-%) $(CHECK_ALL)
	@$(RUNTESTS) -r $(SUITES)

# a name in SUITES that no suite has
suite-run-%:
	@echo "no suite named $* (make list-suites)"; exit 1

list-suites:
	@$(foreach s,$(SUITES),printf '%-24s %s\n' '$(s)' '$(SUITE_RUN.$(s))';)

run: $(ALL)
	@sh tools/run.sh

# the README's pictures in doc/, taken again under an Xvfb of their own
screenshots: $(B)/varok $(B)/pairhost $(B)/pairview $(PAIR_PNG)
	sh tools/screenshots.sh

# ---- install ----
# The folders reach the recipes in their environment, never in their
# text: a blank, a quote or any other byte of DESTDIR is part of a name,
# never shell syntax.  PREFIX and LIBDIR are written into duvavev.pc,
# whose users split its flags at blanks, and everything is put below
# $(DESTDIR)$(PREFIX) and taken from there alone, so INSTALL_CHECK
# refuses, with one line and before anything is touched, a PREFIX,
# LIBDIR or MANPREFIX that is not absolute, holds a byte outside a plain
# set, or (LIBDIR, MANPREFIX) lies outside PREFIX.
install uninstall: private export INST_PREFIX = $(PREFIX)
install uninstall: private export INST_LIBDIR = $(LIBDIR)
install uninstall: private export INST_MANPREFIX = $(MANPREFIX)
install uninstall: private export INST_BIN = $(DESTDIR)$(PREFIX)/bin
install uninstall: private export INST_LIB = $(DESTDIR)$(LIBDIR)
install uninstall: private export INST_INC = $(DESTDIR)$(PREFIX)/include
install uninstall: private export INST_MAN1 = $(DESTDIR)$(MANPREFIX)/man1

INSTALL_CHECK = @top=$${INST_PREFIX%/}; \
	for v in PREFIX LIBDIR MANPREFIX; do \
		eval "p=\$$INST_$$v"; \
		case $$p in /*) ;; *) \
			echo "$@: $$v must be an absolute path, not '$$p'" >&2; exit 1 ;; esac; \
		case $$p in *[!A-Za-z0-9/._+,:@%=~-]*) \
			echo "$@: $$v '$$p' may hold only letters, digits and / . _ + , : @ % = ~ -" >&2; \
			exit 1 ;; esac; \
		[ $$v = PREFIX ] && continue; \
		case $$p/ in "$$top"/*) ;; *) \
			echo "$@: $$v '$$p' must lie inside PREFIX '$$INST_PREFIX'" >&2; exit 1 ;; esac; \
		case "$${p\#"$$top"}"/ in */../*) \
			echo "$@: $$v '$$p' must lie inside PREFIX '$$INST_PREFIX', with no .." >&2; \
			exit 1 ;; esac; \
	done

install: $(ALL)
	$(INSTALL_CHECK)
	mkdir -p "$$INST_BIN" "$$INST_LIB/pkgconfig" "$$INST_INC" "$$INST_MAN1"
	for f in $(BIN); do cp -f $$f "$$INST_BIN/" && chmod 755 "$$INST_BIN/$${f##*/}" || exit 1; done
	for l in $(BINLINKS); do ln -sf "$${l#*:}" "$$INST_BIN/$${l%%:*}" || exit 1; done
	for f in $(LIBS); do cp -f $$f "$$INST_LIB/" && chmod 644 "$$INST_LIB/$${f##*/}" || exit 1; done
	for h in $(HEADERS); do cp -f $${h%%:*} "$$INST_INC/$${h##*:}" && \
		chmod 644 "$$INST_INC/$${h##*:}" || exit 1; done
	rel=$${INST_LIBDIR#"$${INST_PREFIX%/}"}; \
	for f in $(PCFILES); do p=$${f##*/}; p=$$INST_LIB/pkgconfig/$${p%.in} && \
		sed -e "s|@PREFIX@|$$INST_PREFIX|g" -e "s|@LIBDIR@|\$${prefix}$$rel|g" $$f >"$$p" && \
		chmod 644 "$$p" || exit 1; done
	for f in $(MAN1); do cp -f $$f "$$INST_MAN1/" && chmod 644 "$$INST_MAN1/$${f##*/}" || exit 1; done

uninstall:
	$(INSTALL_CHECK)
	for l in $(BINLINKS); do rm -f "$$INST_BIN/$${l%%:*}" || exit 1; done
	for f in $(BIN); do rm -f "$$INST_BIN/$${f##*/}" || exit 1; done
	for f in $(LIBS); do rm -f "$$INST_LIB/$${f##*/}" || exit 1; done
	for h in $(HEADERS); do rm -f "$$INST_INC/$${h##*:}" || exit 1; done
	for f in $(PCFILES); do p=$${f##*/}; rm -f "$$INST_LIB/pkgconfig/$${p%.in}" || exit 1; done
	for f in $(MAN1); do rm -f "$$INST_MAN1/$${f##*/}" || exit 1; done

clean:
	rm -rf $(B)

.PHONY: all build-all san check list-suites run screenshots install uninstall clean

# keep objects that only pattern rules name
.SECONDARY:
