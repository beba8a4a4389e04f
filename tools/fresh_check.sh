#!/usr/bin/env bash
# Proves the README's first lines on a clean machine: a minimal Debian 12
# root (debootstrap, minbase) gets the committed tree and runs, inside a
# chroot, exactly the commands of the README's first code block, each to a
# log. A package the build needs but the Makefile forgets fails here, however
# much the developer's own machine has installed.
#
#   tools/fresh_check.sh [WORK_DIR]     (as root; default WORK_DIR build/fresh)
#
# WORK_DIR/base is the pristine root, made once and kept between runs;
# WORK_DIR/root is a fresh copy of it for each run; the logs are
# WORK_DIR/step-N.log. Mounts live in a private mount namespace, so they end
# with the run on every exit path, a kill included, and are also unmounted
# explicitly before the root is removed.
set -euo pipefail

cd "$(dirname "$0")/.."
src=$PWD
work=${1:-build/fresh}
suite=bookworm
mirror=${FRESH_MIRROR:-http://deb.debian.org/debian}

die() { echo "fresh-check: $*" >&2; exit 1; }

[ "$(id -u)" = 0 ] || die "needs root (debootstrap, mount and chroot)"
command -v debootstrap >/dev/null || die "needs debootstrap (make fresh-check installs it)"
git -C "$src" rev-parse --verify -q HEAD >/dev/null || die "$src is not a git checkout with a commit"

mkdir -p "$work"
work=$(cd "$work" && pwd)
base=$work/base
root=$work/root

# Removes a root only when nothing is mounted inside it: a bind of /dev left
# behind would otherwise take the machine's device nodes with it.
remove_root() {
    [ -e "$1" ] || return 0
    if findmnt -rn -o TARGET | grep -q "^$1\(/\|$\)"; then
        findmnt -rn -o TARGET | grep "^$1\(/\|$\)" | sort -r | while read -r m; do umount -l "$m"; done
    fi
    if findmnt -rn -o TARGET | grep -q "^$1\(/\|$\)"; then
        die "$1 still has mounts inside; not removing it"
    fi
    rm -rf --one-file-system "$1"
}

if [ ! -x "$base/bin/sh" ]; then
    echo "fresh-check: building a minimal Debian 12 root in $base (kept for later runs)"
    remove_root "$base.tmp"
    debootstrap --variant=minbase "$suite" "$base.tmp" "$mirror" >"$work/debootstrap.log" 2>&1 ||
        { tail -n 30 "$work/debootstrap.log"; die "debootstrap failed (log: $work/debootstrap.log)"; }
    mv "$base.tmp" "$base"
fi

remove_root "$root"
cp -a "$base" "$root"

# What a freshly installed Debian has beside the base: its three archives,
# name resolution, and the machine's certificate authorities (the route to
# the npm registry may pass a proxy whose authority only the host knows;
# update-ca-certificates takes them in when ca-certificates is installed).
cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror $suite main
deb $mirror $suite-updates main
deb ${FRESH_SECURITY_MIRROR:-http://deb.debian.org/debian-security} $suite-security main
EOF
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$root/usr/local/share/ca-certificates"
if [ -d /usr/local/share/ca-certificates ]; then
    find /usr/local/share/ca-certificates -name '*.crt' -exec cp -L {} "$root/usr/local/share/ca-certificates/" \;
fi

mkdir -p "$root/root/project"
git -C "$src" archive HEAD | tar -x -C "$root/root/project"

# The README's first code block: the lines a new user types, in order.
mapfile -t steps < <(awk '
    /^    [^ ]/ { sub(/^    /, ""); sub(/[ \t]+#.*$/, ""); print; seen = 1; next }
    seen { exit }' "$src/README.md")
[ "${#steps[@]}" -gt 0 ] || die "README.md has no code block of commands at its top"

# The steps run in a private mount namespace: /proc, /sys and /dev exist only
# inside it and go with it.
inner() {
    set -euo pipefail
    mount --make-rprivate /
    mount -t proc proc "$root/proc"
    mount -t sysfs sysfs "$root/sys"
    mount --rbind /dev "$root/dev"
    trap 'umount -R "$root/dev" 2>/dev/null || umount -l "$root/dev"; umount "$root/sys"; umount "$root/proc"' EXIT
    local i=0 step log
    for step in "${steps[@]}"; do
        i=$((i + 1))
        log=$work/step-$i.log
        echo "fresh-check: [$i/${#steps[@]}] $step (log: $log)"
        local t0=$SECONDS
        if ! chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
                PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
                /bin/sh -c "cd /root/project && $step" >"$log" 2>&1; then
            echo "fresh-check: '$step' failed; the end of $log:" >&2
            tail -n 40 "$log" >&2
            return 1
        fi
        echo "fresh-check: [$i/${#steps[@]}] passed in $((SECONDS - t0)) s"
    done
}
export -f inner
export root work
steps_text=$(printf '%s\n' "${steps[@]}")
export steps_text

status=0
unshare --mount --propagation private bash -c 'mapfile -t steps <<<"$steps_text"; inner' || status=$?
if [ "$status" = 0 ]; then
    echo "fresh-check: the README's first lines pass on a minimal Debian 12"
    remove_root "$root"
else
    die "the README's first lines fail on a minimal Debian 12 (root kept in $root)"
fi
