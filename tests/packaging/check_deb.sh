#!/usr/bin/env bash
# Packs the build the tests made into the Debian package and checks it: its control fields, its
# files, lintian, and an install into a scratch folder (never the machine's own /usr) whose
# tekstoria-cli runs.   check_deb.sh BUILD_DIR
set -euo pipefail
build_dir="$1"

if ! command -v dpkg-deb >/dev/null || ! command -v lintian >/dev/null; then
    if [ "${CI:-}" = true ]; then
        echo "dpkg-deb or lintian missing on a CI machine: scripts/install-deps.sh installs them"
        exit 1
    fi
    echo "SKIP: dpkg-deb or lintian missing (scripts/install-deps.sh installs them)"
    exit 77
fi

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cpack --config "$build_dir/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log"; exit 1; }
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build_dir/CPackConfig.cmake")
deb="$scratch/out/tekstoria_${version}_amd64.deb"
[ -f "$deb" ] || { echo "no package: $(ls "$scratch/out")"; exit 1; }

info=$(dpkg-deb --info "$deb")
for field in "Package: tekstoria" "Version: $version" "Architecture: amd64"; do
    grep -qF "$field" <<<"$info" || { echo "control lacks: $field"; exit 1; }
done
# Libraries from the links, and what is only loaded or started at run time.
depends=$(sed -n 's/^ Depends: //p' <<<"$info")
for package in libqt6quick6 libqpdf29 libtesseract5 libpoppler-qt6-3 qml6-module-qtquick-controls \
               qt6-qpa-plugins tesseract-ocr-pol tesseract-ocr-eng xdg-utils libuno-cppu3; do
    grep -q "\b$package\b" <<<"$depends" || { echo "Depends lacks $package: $depends"; exit 1; }
done
grep -q "^ Recommends: .*libreoffice-writer | libreoffice-writer-nogui.*gnome-keyring" <<<"$info" ||
    { echo "Recommends: $info"; exit 1; }
# Installing it (as apt would, recommendations included) removes nothing: an installed LibreOffice
# without its desktop parts satisfies the recommendation.
if command -v apt-get >/dev/null; then
    plan=$(apt-get install -s -o APT::Install-Recommends=true "$deb" 2>&1) || { echo "$plan"; exit 1; }
    if grep -q '^Remv ' <<<"$plan"; then echo "installing would remove: $(grep '^Remv ' <<<"$plan")"; exit 1; fi
fi

contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for file in ./usr/bin/tekstoria ./usr/bin/tekstoria-cli ./usr/bin/tekstoria-send \
            ./usr/share/applications/tekstoria.desktop ./usr/share/metainfo/com.tekstoria.Tekstoria.metainfo.xml \
            ./usr/share/icons/hicolor/scalable/apps/tekstoria.svg ./usr/share/icons/hicolor/48x48/apps/tekstoria.png \
            ./usr/share/kio/servicemenus/tekstoria-merge.desktop ./usr/share/doc/tekstoria/copyright \
            ./usr/share/man/man1/tekstoria-cli.1.gz ./usr/libexec/tekstoria/tekstoria-office-worker \
            ./usr/libexec/tekstoria/tekstoria-cli-ocr; do
    grep -qxF "$file" <<<"$contents" || { echo "not packed: $file"; exit 1; }
done
grep -q '^./usr/lib/x86_64-linux-gnu/nautilus/extensions-4/libtekstoria-nautilus.so$' <<<"$contents" ||
    { echo "not packed: the Nautilus plug-in"; exit 1; }
# Nothing of the build or the tests.
if grep -qE '/(tst_|bench|include/)' <<<"$contents"; then echo "stray files packed"; exit 1; fi

lintian --fail-on error "$deb" 2>&1 | grep -v "running with root privileges" || true
lintian --fail-on error "$deb" >/dev/null 2>&1 || { echo "lintian reports errors"; exit 1; }

dpkg -x "$deb" "$scratch/root"
printed=$("$scratch/root/usr/bin/tekstoria-cli" --version)
[ "$printed" = "Tekstoria $version" ] || { echo "installed tekstoria-cli printed: $printed"; exit 1; }
# `ocr` is handed to the recognition program where the package puts it.
printed=$("$scratch/root/usr/bin/tekstoria-cli" ocr "$scratch/brak.png" 2>&1 || true)
[ "$printed" = "brak.png	Plik nie istnieje" ] || { echo "installed tekstoria-cli ocr printed: $printed"; exit 1; }
echo "package checks passed: $(basename "$deb"), $(stat -c %s "$deb") bytes"
