#!/bin/sh
# tools/setup.sh against stand-ins for dpkg, dpkg-query, apt-get and sudo
# first on PATH: nothing is installed and no real lock is touched.  The
# stand-in apt-get answers the first FAKE_LOCKED_UPDATE updates and
# FAKE_LOCKED_INSTALL installs as apt does when another package manager
# holds the lock, and logs every call it serves.
. tools/testlib.sh
t=$(mktemp -d); trap 'rm -rf "$t"' EXIT
mkdir "$t/bin"

cat >"$t/bin/dpkg" <<'EOF'
#!/bin/sh
case $1 in
--print-foreign-architectures) [ -n "$FAKE_NO_I386" ] || echo i386 ;;
*) echo "dpkg $*" >>"$FAKE_LOG" ;;
esac
EOF
cat >"$t/bin/dpkg-query" <<'EOF'
#!/bin/sh
for p; do :; done
case " $FAKE_MISSING " in
*" $p "*) echo "dpkg-query: no packages found matching $p" >&2; exit 1 ;;
esac
echo 'install ok installed'
EOF
cat >"$t/bin/apt-get" <<'EOF'
#!/bin/sh
# a lock the other package manager holds for the first N calls of a step
n=$(cat "$FAKE_LOG.$1" 2>/dev/null || echo 0)
echo $((n + 1)) >"$FAKE_LOG.$1"
case $1 in
update) held=${FAKE_LOCKED_UPDATE:-0}; lock=/var/lib/apt/lists/lock ;;
*) held=${FAKE_LOCKED_INSTALL:-0}; lock=/var/lib/dpkg/lock-frontend ;;
esac
if [ "$n" -lt "$held" ]; then
	echo "E: Could not get lock $lock. It is held by process 4242 (apt-get)" >&2
	echo "E: Unable to acquire the dpkg frontend lock ($lock), is another process using it?" >&2
	exit 100
fi
if [ -n "$FAKE_APT_FAIL" ] && [ "$1" = install ]; then
	echo "E: Unable to locate package $FAKE_APT_FAIL" >&2
	exit 100
fi
echo "apt-get $* DEBIAN_FRONTEND=$DEBIAN_FRONTEND" >>"$FAKE_LOG"
EOF
printf '#!/bin/sh\nexec "$@"\n' >"$t/bin/sudo"
chmod +x "$t/bin/"*

# setup NAME [VAR=VALUE...]: tools/setup.sh with the stand-ins; its output
# in $t/NAME.out, its status in rc, the calls it made in $t/NAME.log
setup() {
	name=$1; shift
	rm -f "$t/$name".log*
	env PATH="$t/bin:$PATH" FAKE_LOG="$t/$name.log" FAKE_MISSING= FAKE_NO_I386= \
		FAKE_LOCKED_UPDATE= FAKE_LOCKED_INSTALL= FAKE_APT_FAIL= SETUP_LOCK_WAIT= \
		"$@" timeout 60 sh tools/setup.sh >"$t/$name.out" 2>&1
	rc=$?
	touch "$t/$name.log"
}
waits() { grep -c 'waiting for it' "$t/$1.out"; }

setup all
check "all installed: status 0" [ "$rc" -eq 0 ]
check "all installed: apt is not called" [ ! -s "$t/all.log" ]
check "all installed: says so in one line" \
	[ "$(cat "$t/all.out")" = "setup: all packages are present" ]

setup arch FAKE_NO_I386=1
check "no i386: the architecture is added" grep -qx 'dpkg --add-architecture i386' "$t/arch.log"

setup one FAKE_MISSING='doctest-dev xxd'
check "missing packages: status 0" [ "$rc" -eq 0 ]
printf '%s\n' 'apt-get update -qq DEBIAN_FRONTEND=noninteractive' \
	'apt-get install -y -qq --no-install-recommends doctest-dev xxd DEBIAN_FRONTEND=noninteractive' \
	>"$t/one.want"
same "$t/one.log" "$t/one.want" "missing packages: an update, then one install of them all"
check "missing packages: named" grep -qx 'setup: installing doctest-dev xxd' "$t/one.out"

# the lock held through an update and then through an install: one
# line says it waits, and then everything is installed
setup lock FAKE_MISSING=xxd FAKE_LOCKED_UPDATE=1 FAKE_LOCKED_INSTALL=1
check "lock held: waits, then status 0" [ "$rc" -eq 0 ]
check "lock held: says once that it waits" [ "$(waits lock)" -eq 1 ]
check "lock held: names the lock" \
	grep -q 'holds /var/lib/apt/lists/lock; waiting for it (up to 300 s)' "$t/lock.out"
check "lock held: no message of apt" [ "$(grep -c '^E:' "$t/lock.out")" -eq 0 ]
check "lock held: the update is tried until it goes through" [ "$(cat "$t/lock.log.update")" -eq 2 ]
check "lock held: then the install" grep -q '^apt-get install .* xxd ' "$t/lock.log"

# held for longer than the wait: a failure that names the lock
setup long FAKE_MISSING=xxd FAKE_LOCKED_INSTALL=1000 SETUP_LOCK_WAIT=1
check "lock held too long: fails" [ "$rc" -ne 0 -a "$rc" -ne 124 ]
check "lock held too long: says why" \
	grep -q 'setup: /var/lib/dpkg/lock-frontend is still held after 1 s' "$t/long.out"
check "lock held too long: says once that it waits" [ "$(waits long)" -eq 1 ]
check "lock held too long: nothing installed" [ "$(grep -c install "$t/long.log")" -eq 0 ]

# any other failure of apt ends set-up at once, with apt's own words
setup bad FAKE_MISSING=xxd FAKE_APT_FAIL=xxd
check "apt fails: status not 0" [ "$rc" -ne 0 -a "$rc" -ne 124 ]
check "apt fails: apt's message shown" grep -qx 'E: Unable to locate package xxd' "$t/bad.out"
check "apt fails: named" grep -qx 'setup: apt-get failed' "$t/bad.out"
check "apt fails: no wait" [ "$(waits bad)" -eq 0 ]
check "apt fails: tried once" [ "$(cat "$t/bad.log.install")" -eq 1 ]
summary
