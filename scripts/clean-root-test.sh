#!/usr/bin/env bash
# Proves that the test command passes on a machine that has only what scripts/install-deps.sh
# installs: builds a minimal Debian 12 root with mmdebstrap from this machine's own package
# sources, copies a fresh clone of one commit into it and runs a command there under chroot
# (by default the README's test command). /proc, /dev and friends are bound in for the run
# and unbound again whatever happens; the root itself is removed unless --keep is given.
#
#   scripts/clean-root-test.sh [--root DIR] [--keep] [--rev REV] [--cache DIR] [-- COMMAND...]
#
#   --root DIR   where to build the root (default: a new folder under /var/tmp)
#   --keep       leave the root in place afterwards, for looking around
#   --rev REV    the commit to clone (default: HEAD of this repository)
#   --cache DIR  bind this compiler cache (ccache's folder) into the root: the builds reuse
#                what the host compiled already. Only objects come from it, no package.
#   COMMAND      run inside the clone's folder (default: ./scripts/test.sh)
#
# Needs root and mmdebstrap on the host (apt-get install mmdebstrap); nothing in the chroot
# is installed by hand, so every package the command needs must come from install-deps.sh.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

root="" keep=0 rev=HEAD cache=""
while [ $# -gt 0 ]; do
  case $1 in
    --root) root=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --rev) rev=$2; shift 2 ;;
    --cache) cache=$(cd "$2" && pwd); shift 2 ;;
    --) shift; break ;;
    *) echo "clean-root-test: unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# -gt 0 ] || set -- ./scripts/test.sh

[ "$(id -u)" -eq 0 ] || { echo "clean-root-test: must run as root (mmdebstrap and chroot)" >&2; exit 2; }
command -v mmdebstrap >/dev/null || { echo "clean-root-test: mmdebstrap is not installed" >&2; exit 2; }
commit=$(git -C "$repo" rev-parse --verify "$rev^{commit}")

[ -n "$root" ] || root=$(mktemp -d /var/tmp/vistrel-clean-root.XXXXXX)
[ -z "$(ls -A "$root" 2>/dev/null)" ] || { echo "clean-root-test: $root is not empty" >&2; exit 2; }
mkdir -p "$root"

mounted=()
cleanup() {
  local i stuck=0
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" || {
      echo "clean-root-test: could not unmount ${mounted[i]}" >&2
      stuck=1
    }
  done
  mounted=()
  if [ "$stuck" -eq 1 ]; then
    echo "clean-root-test: something is still mounted, so the root stays at $root" >&2
  elif [ "$keep" -eq 0 ]; then
    rm -rf --one-file-system "$root"
  else
    echo "clean-root-test: root kept at $root"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

bind() {
  mkdir -p "$root$1"
  mount --bind "$1" "$root$1"
  mounted+=("$root$1")
}

# The host's deb822 and one-line sources, without third-party repositories that need keys
# the minimal root lacks: only Debian's own archives.
sources=$(mktemp)
trap 'rm -f "$sources"; cleanup' EXIT
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  case $f in
    *.sources) awk 'BEGIN{RS=""; ORS="\n\n"} /debian\.org/' "$f" ;;
    *) grep -E '^deb .*debian\.org' "$f" || true ;;
  esac
done >"$sources"
[ -s "$sources" ] || { echo "clean-root-test: no Debian sources found on this machine" >&2; exit 2; }

start=$(date +%s)
echo "clean-root-test: building a minbase bookworm root in $root"
mmdebstrap --variant=minbase --include=ca-certificates bookworm "$root" "$sources"
echo "clean-root-test: root ready after $(($(date +%s) - start)) s"

git clone --quiet --no-hardlinks "$repo" "$root/src/vistrel"
git -C "$root/src/vistrel" checkout --quiet --detach "$commit"
echo "clean-root-test: cloned $(git -C "$root/src/vistrel" log -1 --format='%h %s')"

bind /proc
bind /sys
bind /dev
bind /dev/pts
bind /dev/shm
cp /etc/resolv.conf "$root/etc/resolv.conf"
if [ -n "$cache" ]; then
  mkdir -p "$root/var/cache/ccache"
  mount --bind "$cache" "$root/var/cache/ccache"
  mounted+=("$root/var/cache/ccache")
fi

in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 ${cache:+CCACHE_DIR=/var/cache/ccache} /bin/bash -c 'cd /src/vistrel && exec "$@"' bash "$@"
}

# The packages come over the network first; the command itself then runs in a network of its
# own (loopback only). Sharing the host's would share its X displays too: an Xvfb started in
# the root cannot see the host's display locks and collides with the host's servers.
status=0
in_root ./scripts/install-deps.sh || status=$?
if [ "$status" -eq 0 ]; then
  export -f in_root
  export root cache
  unshare --net bash -c 'ip link set lo up && in_root "$@"' bash "$@" || status=$?
fi

echo "clean-root-test: '$*' ended with status $status after $(($(date +%s) - start)) s in total"
exit "$status"
