# The whole tree.  Each directory's rules are in its module.mk; this file
# holds what they share: the three build types, the suite table, install.
#
# "make help" lists the targets and the variables they take.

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
# Reading the stamps writes nothing: a stamp whose text differs from the
# flags of now (or that is missing) is out of date, and its rule writes
# it, so a make that builds nothing leaves build/ as it is.
$(foreach t,$(FLAG_TYPES),$(if $(call same_text,$(file <$(B)/flags/$(t)),$(FLAGS.$(t))),,\
	$(eval $(B)/flags/$(t): FORCE)))
$(FLAG_TYPES:%=$(B)/flags/%): private export FLAGS_TEXT = $(FLAGS.$(@F))
$(FLAG_TYPES:%=$(B)/flags/%):
	@mkdir -p $(@D) && printf '%s\n' "$$FLAGS_TEXT" >$@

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

# The dependency files the compiler wrote beside the objects: every
# source of the tree (one or two folders deep) as it would be compiled by
# each build type, and those that exist of them
DEP_SRC  = $(basename $(wildcard */*.cpp */*.c */*/*.cpp */*/*.c))
DEP_ROOT = $(B)/obj $(B)/san $(B)/fuzz $(B)/nomain $(patsubst %/,%,$(wildcard $(B)/tier/*/))
-include $(wildcard $(foreach r,$(DEP_ROOT),$(DEP_SRC:%=$(r)/%.d)))

# "make check SUITES='a b'" runs those suites and builds only what they need
CHECK_ALL = $(if $(filter command line,$(origin SUITES)),,build-all $(CHECKDEP))

# Under "make -j check" every suite is a job of its own (suite-run-NAME),
# started as soon as what it needs is built, while the rest builds; once
# all have ended, tools/runtests prints the table in the order of SUITES.
# The longest suites come first, longest first, so that with few job
# slots they start early and do not end up running together at the end:
# how long a suite takes is the time its last run took, the third number
# of the first line of its result, "PASSED FAILED SECONDS".  A suite that
# has not run yet takes its place in SUITES_LONG, the order of a fresh
# clone, before the timed ones, or else comes after them.  Suites that
# run make themselves wait until the whole build is done.
SUITES_LONG  = varok_e2e_input cpu_models filters_tablook varok_e2e_start runtests \
	pairview_protocol pairview_host setup mainjob varok_scene varok_e2e_load \
	filters_hexline varok_boxfile filters_z80norm duvavev_readall_big varok_e2e_scene \
	duvavev_proc
SUITES_AFTER = install

# $(call suite_secs,NAME): the seconds of the suite's last run, if it has one
suite_secs = $(if $(wildcard $(B)/test-logs/$(1).result),$(word 3,$(file <$(B)/test-logs/$(1).result)))
# $(call num_key,N): a whole number N as a text that sorts among others
# made so as N does among the numbers: its count of digits, then N
num_key = $(words $(subst 9,9 ,$(subst 8,8 ,$(subst 7,7 ,$(subst 6,6 ,$(subst 5,5 ,\
	$(subst 4,4 ,$(subst 3,3 ,$(subst 2,2 ,$(subst 1,1 ,$(subst 0,0 ,$(1))))))))))))$(1)
reverse = $(if $(1),$(call reverse,$(wordlist 2,$(words $(1)),$(1))) $(firstword $(1)))
SUITES_TIMED = $(foreach s,$(SUITES),$(if $(call suite_secs,$(s)),$(s)))
CHECK_ORDER  = $(filter $(filter-out $(SUITES_TIMED),$(SUITES)),$(SUITES_LONG)) \
	$(foreach k,$(call reverse,$(sort $(foreach s,$(SUITES_TIMED),\
		$(call num_key,$(call suite_secs,$(s)))/$(s)))),$(lastword $(subst /, ,$(k)))) \
	$(filter-out $(SUITES_TIMED) $(SUITES_LONG),$(SUITES))

$(SUITES_AFTER:%=suite-run-%): $(CHECK_ALL) \
	$(foreach s,$(filter-out $(SUITES_AFTER),$(SUITES)),$(SUITE_NEEDS.$(s)))

check: $(CHECK_ORDER:%=suite-run-%) $(CHECK_ALL)
	@$(RUNTESTS) -r $(SUITES)

# a name in SUITES, or after check-, that no suite has
NO_SUITE = @echo "no suite named $* (make list-suites)"; exit 1
suite-run-%:
	$(NO_SUITE)
check-%:
	$(NO_SUITE)

list-suites:
	@$(foreach s,$(SUITES),printf '%-24s %s\n' '$(s)' '$(SUITE_RUN.$(s))';)

run: $(ALL)
	@sh tools/run.sh

# "make varok" and the like: the deliverable of that name in build/
ALIASES = $(notdir $(ALL))
$(ALIASES): %: $(B)/%
	@:

help:
	@echo 'The two commands of the README: the packages the build needs, then'
	@echo '  ./tools/setup.sh && make -j"$$(nproc)" run     everything built, the main job (needs a display)'
	@echo '  ./tools/setup.sh && make -j"$$(nproc)" check   everything built, every suite run'
	@echo 'make                     build every deliverable into $(B)/'
	@echo 'make NAME                $(B)/NAME alone (or make $(B)/NAME) for each NAME of'
	@echo '                         $(wordlist 1,6,$(sort $(ALIASES)))'
	@echo '                         $(wordlist 7,99,$(sort $(ALIASES)))'
	@echo 'make check-NAME          build what suite NAME needs and run it alone'
	@echo 'make list-suites         every suite and its command'
	@echo "make check T='PATTERN'   only the cases whose name matches (shell wildcards, a,b for two)"
	@echo "make check SUITES='A B'  only those suites, and only what they need"
	@echo 'make san                 the sanitizer build alone ($(B)/san/, $(B)/tests/)'
	@echo 'make fuzzers             the fuzz harnesses alone ($(B)/fuzz/)'
	@echo 'make fuzz                run every harness, FUZZTIME seconds (60) each; FUZZERS='"'"'NAME ...'"'"''
	@echo '                         runs only those (filter_hexline or $(B)/fuzz/filter_hexline)'
	@echo 'make tiers               the vector tier each kernel picks on this processor'
	@echo 'make install             programs, libraries, headers, man pages and duvavev.pc below PREFIX'
	@echo '                         (/usr/local); LIBDIR (PREFIX/lib), MANPREFIX (PREFIX/share/man),'
	@echo '                         DESTDIR to stage it for a package'
	@echo 'make uninstall           takes it back (the same variables)'
	@echo 'make pairdemo            pairhost running pairview on a sample image pair (needs a display)'
	@echo 'make screenshots         the README'"'"'s pictures in doc/, taken again under Xvfb'
	@echo 'sh bench/filters.sh      the filters against cat and a peer tool'
	@echo 'sh bench/varok.sh        the frame build and the box loader against their references'
	@echo 'make clean               removes $(B)/'

# the README's pictures in doc/, taken again under an Xvfb of their own
screenshots: $(B)/varok $(B)/pairhost $(B)/pairview $(PAIR_PNG)
	sh tools/screenshots.sh

# ---- install ----
# tools/install.sh checks the folders and copies; the folders and the
# lists of what goes into them reach it in its environment, never in the
# text of a command: a blank, a quote or any other byte of DESTDIR is part
# of a name, never shell syntax.
install uninstall: private export INST_PREFIX = $(PREFIX)
install uninstall: private export INST_LIBDIR = $(LIBDIR)
install uninstall: private export INST_MANPREFIX = $(MANPREFIX)
install uninstall: private export INST_DESTDIR = $(DESTDIR)
install uninstall: private export INST_BINFILES = $(BIN)
install uninstall: private export INST_BINLINKS = $(BINLINKS)
install uninstall: private export INST_LIBFILES = $(LIBS)
install uninstall: private export INST_HEADERS = $(HEADERS)
install uninstall: private export INST_PCFILES = $(PCFILES)
install uninstall: private export INST_MAN1FILES = $(MAN1)

install: $(ALL)
	@sh tools/install.sh install

uninstall:
	@sh tools/install.sh uninstall

clean:
	rm -rf $(B)

.PHONY: all build-all san check list-suites run help screenshots install uninstall clean \
	$(ALIASES) FORCE

# keep objects that only pattern rules name
.SECONDARY:
