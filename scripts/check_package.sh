#!/usr/bin/env bash
# Builds the .deb of a build folder and checks it: the three programs, the
# menu entry (accepted by desktop-file-validate) and the icon in every size
# are inside, and its dependencies are runtime packages only.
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
  /usr/share/applications/ledgora.desktop /usr/share/icons/hicolor/scalable/apps/ledgora.svg)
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
  [ -x "$unpacked/usr/bin/$program" ] || { echo "not executable: /usr/bin/$program"; missing=1; }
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
exit "$missing"
