# Build settings.  Everything lands in build/.

PREFIX    = /usr/local
LIBDIR    = $(PREFIX)/lib
MANPREFIX = $(PREFIX)/share/man
DESTDIR   =

B = build

# ---- what a packager sets (command line or environment) ----
# They choose optimisation, debugging and warnings of the release build
# (the programs, libduvavev.a, zozaravi.o).  The flags the build cannot do
# without are added inside the rules from the variables further down.
CC       = gcc
CXX      = g++
CPPFLAGS ?=
CFLAGS   ?= -O2 -Wall -Wextra
CXXFLAGS ?= -O2 -Wall -Wextra
LDFLAGS  ?=

# ---- what the build needs, whatever the flags above say ----
# 32-bit x86: every intermediate is an IEEE double (SSE2, no x87)
ARCH    = -m32 -msse2 -mfpmath=sse
STD_C   = -std=c11
STD_CXX = -std=c++20

# The sanitizer build (unit tests, the filters' and pairview's test
# builds): the packager's flags, then these.
SAN     = -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
SAN_CXXFLAGS = -O1 -g $(SAN)
# the unit tests' own sources (NAME_test.cpp), mostly assertion macros,
# compile at -O0, in a third of the time; the code under test keeps -O1
SAN_TEST_OPT = -O0

# The fuzz build (clang, libFuzzer): its own compiler, so its own flags.
FUZZCXX      = clang++-14
FUZZ_CXXFLAGS ?= -g -O1 -Wall -Wextra
FUZZ_SAN     = -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all

# 32-bit ARM, soft-float ABI (a cross compiler: x86 flags do not apply)
ARMCXX      = arm-linux-gnueabi-g++-12
ARM_CXXFLAGS ?= -O2 -Wall -Wextra
ARM_NEED    = -std=c++20 -mfloat-abi=soft
QEMU_ARM    = qemu-arm -L /usr/arm-linux-gnueabi

# SDL2 for i386
PKG32      = PKG_CONFIG_PATH= PKG_CONFIG_LIBDIR=/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig pkg-config
SDL_CFLAGS := $(shell $(PKG32) --cflags sdl2 2>/dev/null)
SDL_LIBS   := $(shell $(PKG32) --libs sdl2 2>/dev/null)
SDL_IMAGE_CFLAGS := $(shell $(PKG32) --cflags SDL2_image 2>/dev/null)
SDL_IMAGE_LIBS   := $(shell $(PKG32) --libs SDL2_image 2>/dev/null)
