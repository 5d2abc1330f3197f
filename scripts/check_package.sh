#!/usr/bin/env bash
# Builds the .deb of a build folder and checks it: the three programs, the
# menu entry (accepted by desktop-file-validate), the icon in every size, a
# manual page per program naming every option its --help prints, the
# copyright file and the changelog are inside; its dependencies are runtime
# packages only; and Debian's own checker, lintian, reports no error.
# scripts/check_package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
out="$build/package"
rm -rf "$out"
mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" > "$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
deb=$(find "$out" -maxdepth 1 -name 'ledgora_*.deb' -print -quit)
[ -n "$deb" ] || { echo "no ledgora_*.deb in $out"; cat "$out/cpack.log"; exit 1; }
echo "package: $deb"

listing=$(dpkg-deb --contents "$deb" | awk '{print $NF}' | sed 's|^\./|/|')
missing=0
want=(/usr/bin/ledgora /usr/bin/ledgora-cli /usr/bin/ledgora-portal
  /usr/share/applications/ledgora.desktop /usr/share/icons/hicolor/scalable/apps/ledgora.svg
  /usr/share/doc/ledgora/copyright /usr/share/doc/ledgora/changelog.gz
  /usr/share/man/man1/ledgora.1.gz /usr/share/man/man1/ledgora-cli.1.gz /usr/share/man/man1/ledgora-portal.1.gz)
for size in 16 24 32 48 64 128 256 512; do
  want+=("/usr/share/icons/hicolor/${size}x${size}/apps/ledgora.png")
done
for path in "${want[@]}"; do
  if ! grep -qxF "$path" <<< "$listing"; then
    echo "missing from the package: $path"
    missing=1
  fi
done

unpacked="$out/unpacked"
dpkg-deb --extract "$deb" "$unpacked"
desktop-file-validate "$unpacked/usr/share/applications/ledgora.desktop" || missing=1
for program in ledgora ledgora-cli ledgora-portal; do
  [ -x "$unpacked/usr/bin/$program" ] || { echo "not executable: /usr/bin/$program"; missing=1; continue; }
  page="$unpacked/usr/share/man/man1/$program.1.gz"
  [ -f "$page" ] || continue
  # Every option the program's --help prints is in its manual page.
  options=$(env -u DISPLAY -u WAYLAND_DISPLAY "$unpacked/usr/bin/$program" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u)
  [ -n "$options" ] || { echo "$program --help prints no options"; missing=1; }
  text=$(gzip -dc "$page" | sed 's/\\-/-/g')
  for option in $options; do
    grep -qF -- "$option" <<< "$text" || { echo "the manual page of $program does not name $option"; missing=1; }
  done
done

depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
if [ -z "$depends" ]; then
  echo "the package names no dependencies"
  missing=1
fi
if tr ',|' '\n\n' <<< "$depends" | awk '{print $1}' | grep -E -- '-dev$'; then
  echo "the package depends on development packages"
  missing=1
fi
for lib in libsqlite3-0 libwebkit2gtk-4.1-0 libgtk-3-0; do
  if ! tr ',|' '\n\n' <<< "$depends" | awk '{print $1}' | grep -qxF "$lib"; then
    echo "Depends does not name $lib"
    missing=1
  fi
done
# Debian's checker: errors fail the check; warnings and notes are shown.
if ! command -v lintian > /dev/null; then
  echo "lintian is not installed: run scripts/setup.sh"
  exit 1
fi
lintian_out=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v '^running with root privileges' || true)
[ -z "$lintian_out" ] || echo "$lintian_out"
if grep -q '^E: ' <<< "$lintian_out"; then
  echo "lintian reports errors on $deb"
  missing=1
fi
exit "$missing"
