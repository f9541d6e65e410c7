#!/usr/bin/env bash
# Checks a built package (scripts/package-deb.sh): its metadata, that every
# file is at its place, that lintian finds nothing to say and appstreamcli
# accepts what software centres read, and that the unpacked program answers
# --version without a display.
# usage: scripts/check-deb.sh dist/tessel_<version>_<arch>.deb
set -euo pipefail
deb=$1
fail() { echo "check-deb: $*" >&2; exit 1; }

[ "$(dpkg-deb -f "$deb" Package)" = tessel ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "section"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libssl3 libwxgtk3.2 libportaudio2 libvorbisidec1 zlib1g ca-certificates; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
for pkg in python3 speech-dispatcher speech-dispatcher-espeak-ng; do
  grep -qw -- "$pkg" <<<"$recommends" || fail "Recommends lacks $pkg: $recommends"
done

files=$(dpkg-deb -c "$deb" | awk '{print $6}')
expected=(./usr/games/tessel ./usr/share/man/man6/tessel.6.gz
          ./usr/share/applications/net.karthem.tessel.desktop ./usr/share/metainfo/net.karthem.tessel.metainfo.xml
          ./usr/share/doc/tessel/copyright ./usr/share/doc/tessel/changelog.gz
          ./usr/share/tessel/demo_world.py ./usr/share/tessel/soundpack_server.py)
# "tessel --demo" serves these to the client's sound pack updater.
for sound in combat/hit combat/squeal world/door; do
  expected+=("./usr/share/tessel/sounds/$sound.ogg")
done
for size in 16 24 32 48 64 128 256; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/tessel.png")
done
for f in "${expected[@]}"; do
  grep -qx -- "$f" <<<"$files" || fail "missing $f"
done

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/net.karthem.tessel.desktop"
grep -qx 'Exec=tessel --speech' "$root/usr/share/applications/net.karthem.tessel.desktop" || fail "no action with speech"
# The metadata, its desktop entry and icon as a software centre reads them.
appstreamcli validate-tree --no-net --strict "$root"
release=$(grep -o -m 1 '<release version="[^"]*"' "$root/usr/share/metainfo/net.karthem.tessel.metainfo.xml")
[ "$release" = "<release version=\"$(dpkg-deb -f "$deb" Version)\"" ] || fail "the metadata's newest release is $release"
# Every tag, including the informational ones; overrides, if any, are in
# the package and say why. An override for bytes the compiler happens to
# write (the misspelt word read into instructions) is unused in a build
# whose code came out otherwise: that is not a fault of the package.
report=$(lintian --fail-on error,warning --display-info "$deb") || { echo "$report"; fail "lintian"; }
echo "$report"
! grep -E '^I: ' <<<"$report" | grep -v ' unused-override ' >/dev/null || fail "lintian has information tags"
version=$(env -u DISPLAY HOME="$root" "$root/usr/games/tessel" --version)
[[ $version == "tessel $(dpkg-deb -f "$deb" Version) "* ]] || fail "--version says '$version'"
[ ! -e "$root/.Karthem" ] || fail "--version made a configuration directory"
echo "check-deb: $deb is sound"
