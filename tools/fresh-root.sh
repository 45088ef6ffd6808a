#!/usr/bin/env bash
# Tries a command the way a new user would: in a minimal Debian 12 system
# (debootstrap --variant=minbase) with this machine's package sources, on a
# fresh clone of this repository's HEAD, as root and without a terminal.
#
#   tools/fresh-root.sh DIR                    create DIR (about 35 s) if needed
#   tools/fresh-root.sh DIR bash tools/demo.sh run a command in /root/brisvane
#
# DIR is kept, so several commands can run in one system; each run starts
# from a new clone of HEAD. Delete DIR (after the run ends) to start over.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[[ $# -ge 1 ]] || { echo "usage: tools/fresh-root.sh DIR [command...]" >&2; exit 2; }
[[ $(id -u) -eq 0 ]] || { echo "fresh-root: needs root (debootstrap, chroot and mounts)" >&2; exit 1; }
dir=$(mkdir -p "$1" && cd "$1" && pwd)
shift

if [[ ! -x $dir/usr/bin/apt-get ]]; then
  "$root/tools/install-deps.sh" fresh-root
  echo "== creating a minimal Debian 12 system in $dir"
  debootstrap --variant=minbase bookworm "$dir" http://deb.debian.org/debian >"$dir.debootstrap.log" 2>&1 ||
    { tail -n 20 "$dir.debootstrap.log"; exit 1; }
  # The same package sources as this machine.
  rm -f "$dir/etc/apt/sources.list"
  cp /etc/apt/sources.list.d/*.sources "$dir/etc/apt/sources.list.d/" 2>/dev/null || true
  [[ -f /etc/apt/sources.list ]] && cp /etc/apt/sources.list "$dir/etc/apt/"
fi
cp /etc/resolv.conf "$dir/etc/resolv.conf"
[[ $# -gt 0 ]] || exit 0

mounts=()
cleanup() {
  local m
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount -l "${mounts[$i]}" 2>/dev/null || true; done
}
trap cleanup EXIT
for m in proc sys dev; do
  mkdir -p "$dir/$m"
  mount --rbind "/$m" "$dir/$m"
  mount --make-rslave "$dir/$m"
  mounts+=("$dir/$m")
done

# A fresh clone of HEAD, as CI takes it; git is the host's, the system stays
# as a new user's.
rm -rf "$dir/root/brisvane"
git -C "$root" archive --format=tar --prefix=brisvane/ HEAD | tar -x -C "$dir/root"
echo "== in a minimal Debian 12 system: $*"
# A clean environment: no terminal, none of this machine's variables.
chroot "$dir" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  LANG=C.UTF-8 CI=true /bin/bash -c 'cd /root/brisvane && exec "$@"' fresh-root "$@" </dev/null
