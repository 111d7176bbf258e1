# Build settings.  Everything lands in build/.

PREFIX    = /usr/local
MANPREFIX = $(PREFIX)/share/man
DESTDIR   =

B = build

# 32-bit x86: every intermediate is an IEEE double (SSE2, no x87)
CC        = gcc
CXX       = g++
ARCH      = -m32 -msse2 -mfpmath=sse
WARN      = -Wall -Wextra
CFLAGS    = $(ARCH) -std=c11 -O2 $(WARN)
CXXFLAGS  = $(ARCH) -std=c++20 -O2 $(WARN)
LDFLAGS   = $(ARCH)

# the unit tests run under the sanitizers
SAN       = -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g
TESTFLAGS = $(ARCH) -std=c++20 -O1 $(WARN) $(SAN)

# 32-bit ARM, soft-float ABI
ARMCXX      = arm-linux-gnueabi-g++-12
ARMCXXFLAGS = -std=c++20 -O2 $(WARN) -mfloat-abi=soft
QEMU_ARM    = qemu-arm -L /usr/arm-linux-gnueabi

# SDL2 for i386
PKG32      = PKG_CONFIG_PATH= PKG_CONFIG_LIBDIR=/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig pkg-config
SDL_CFLAGS = $(shell $(PKG32) --cflags sdl2 2>/dev/null)
SDL_LIBS   = $(shell $(PKG32) --libs sdl2 2>/dev/null)
SDL_IMAGE_CFLAGS = $(shell $(PKG32) --cflags SDL2_image 2>/dev/null)
SDL_IMAGE_LIBS   = $(shell $(PKG32) --libs SDL2_image 2>/dev/null)
