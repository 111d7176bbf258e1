#!/bin/sh
# Installs every Debian package the build and the tests need.
# Quick when everything is already there: it only calls apt for what is missing.
set -eu

PKGS="make pkg-config
gcc-12-multilib g++-12-multilib
gcc-12-arm-linux-gnueabi g++-12-arm-linux-gnueabi qemu-user
doctest-dev
libsdl2-dev:i386 libsdl2-image-dev:i386
xvfb xauth xdotool x11-utils imagemagick python3
clang-14 libclang-rt-14-dev
mawk xxd time"

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

case " $(dpkg --print-foreign-architectures | tr '\n' ' ') " in
*" i386 "*) ;;
*) $sudo dpkg --add-architecture i386 ;;
esac

missing=""
for p in $PKGS; do
	if ! dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed'; then
		missing="$missing $p"
	fi
done

if [ -n "$missing" ]; then
	echo "setup: installing$missing"
	export DEBIAN_FRONTEND=noninteractive
	log=$(mktemp)
	if ! { $sudo apt-get update -qq &&
	    $sudo apt-get install -y -qq --no-install-recommends $missing; } >"$log" 2>&1; then
		cat "$log"
		rm -f "$log"
		echo "setup: apt-get failed" >&2
		exit 1
	fi
	rm -f "$log"
fi
