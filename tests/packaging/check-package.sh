#!/usr/bin/env bash
# The Debian package of this build: CPack makes it from the objects already
# built, lintian finds no error in it, it holds every file an installation
# needs, its metainfo validates; and a release configures without the tests.
#   check-package.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

(cd "$build_dir" && cpack -G DEB -B "$work/cpack" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(find "$work/cpack" -maxdepth 1 -name 'parlavox_*.deb' -print -quit)
[ -n "$deb" ] || fail "no package written"
version=$(sed -n 's/^project(Parlavox VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[ "$(basename "$deb")" = "parlavox_${version}-1_$(dpkg --print-architecture).deb" ] || fail "package named $(basename "$deb")"

# lintian's errors fail the check; its warnings are shown.
lintian --fail-on error --suppress-tags initial-upload-closes-no-bugs "$deb" 2>&1 | grep -v "running with root privileges" || true
lintian --fail-on error "$deb" >/dev/null 2>&1 || fail "lintian reports errors"

# The name is all that follows the first five fields: it may hold spaces ("Português (Brasil).PXL").
dpkg-deb -c "$deb" | sed -E 's/^([^ ]+ +){5}//; s|^\./|/|' >"$work/files"
for file in /usr/bin/parlavox /usr/bin/parlavox-sim /usr/bin/parlavox-reg \
    /usr/share/parlavox/OrgLanguages/English.Txt /usr/share/parlavox/Parlavox.Txt \
    /usr/share/applications/parlavox.desktop /usr/share/icons/hicolor/scalable/apps/parlavox.svg \
    /usr/share/icons/hicolor/48x48/apps/parlavox.png \
    /usr/share/man/man1/parlavox.1.gz /usr/share/man/man1/parlavox-sim.1.gz /usr/share/man/man1/parlavox-reg.1.gz \
    /usr/share/doc/parlavox/copyright /usr/share/doc/parlavox/changelog.Debian.gz \
    /usr/share/metainfo/org.example.parlavox.metainfo.xml; do
    grep -qxF "$file" "$work/files" || fail "the package lacks $file"
done
# Every language: its file and its source.
for language in English Deutsch Español Français Italiano Nederlands Polski "Português (Brasil)"; do
    for file in "/usr/share/parlavox/Languages/$language.PXL" "/usr/share/parlavox/OrgLanguages/$language.Txt"; do
        grep -qxF "$file" "$work/files" || fail "the package lacks $file"
    done
done
! grep -q "^/usr/local\|/test_\|/bench_\|parlavox-langgen\|parlavox-icons" "$work/files" || fail "the package holds build tools or tests"
dpkg-deb -f "$deb" Depends | grep -q "libespeak-ng1" || fail "Depends lacks the shared libraries"
dpkg-deb -f "$deb" Recommends | grep -q "speech-dispatcher" || fail "speech-dispatcher is not recommended"

dpkg-deb -x "$deb" "$work/root"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/org.example.parlavox.metainfo.xml" >/dev/null ||
    fail "the metainfo does not validate"
grep -q "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
    "$work/root/usr/share/doc/parlavox/copyright" || fail "the copyright file is not machine-readable"
file -b "$work/root/usr/bin/parlavox" | grep -q ", stripped" || fail "parlavox is not stripped"

# A release is configured without tests, benchmarks or Qt Test.
cmake -S "$source_dir" -B "$work/release" -G Ninja -DBUILD_TESTING=OFF >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log" >&2; fail "the release does not configure"; }
! grep -q "^Qt6Test_DIR" "$work/release/CMakeCache.txt" || fail "the release looks for Qt Test"
! ninja -C "$work/release" -t targets all | grep -q "test_\|bench_" || fail "the release builds tests"
echo "check-package: $(basename "$deb") is fine"
