#!/bin/sh
# Installs every Debian package the build and the tests need.
# Quick when everything is already there: it only calls apt for what is
# missing, and says in one line when nothing is.
#
# When another apt or dpkg holds the package lock (a fresh machine
# installing its updates on its own), each step waits for it: it says so
# once and tries again every 2 seconds, for SETUP_LOCK_WAIT seconds in
# all at most (300), then gives up.  Any other failure ends it at once.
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
lock_wait=${SETUP_LOCK_WAIT:-300}
deadline=""	# when the wait for a lock ends, once one began
log=""
trap '[ -z "$log" ] || rm -f "$log"' EXIT

# locked: the failed step's output in $log says another process holds a
# package lock (apt's and dpkg's wording; the steps run in the C locale)
locked() {
	grep -q -e 'Could not get lock' -e 'locked by another process' "$log"
}

# lock_name: the lock apt names in $log ("Could not get lock PATH. It is
# held by ..."), or a general name for dpkg's wording
lock_name() {
	n=$(grep -o 'Could not get lock [^ ]*' "$log" | head -n 1 | sed 's/.* //; s/\.$//')
	echo "${n:-the package lock}"
}

# pkg COMMAND...: runs a package step, its output kept for a failure;
# while a lock is held it waits and tries again
pkg() {
	[ -n "$log" ] || log=$(mktemp)
	while ! $sudo env LC_ALL=C DEBIAN_FRONTEND=noninteractive "$@" >"$log" 2>&1; do
		if ! locked; then
			cat "$log"
			echo "setup: $1 failed" >&2
			exit 1
		fi
		what=$(lock_name)
		if [ -z "$deadline" ]; then
			echo "setup: another package manager holds $what; waiting for it (up to $lock_wait s)"
			deadline=$(($(date +%s) + lock_wait))
		elif [ "$(date +%s)" -ge "$deadline" ]; then
			cat "$log"
			echo "setup: $what is still held after $lock_wait s; run setup again once the other package manager has finished" >&2
			exit 1
		fi
		sleep 2
	done
}

case " $(dpkg --print-foreign-architectures | tr '\n' ' ') " in
*" i386 "*) ;;
*) pkg dpkg --add-architecture i386 ;;
esac

missing=""
for p in $PKGS; do
	if ! dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed'; then
		missing="$missing $p"
	fi
done

if [ -z "$missing" ]; then
	echo "setup: all packages are present"
	exit 0
fi
echo "setup: installing$missing"
pkg apt-get update -qq
# shellcheck disable=SC2086
pkg apt-get install -y -qq --no-install-recommends $missing
