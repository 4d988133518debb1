#!/usr/bin/env bash
# Validates the desktop file and the AppStream metainfo, installs into a scratch prefix and
# checks that the installed desktop file is the handler of the "tekstoria" scheme there.
#   check_packaging.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir="$1"
build_dir="$2"
desktop-file-validate "$source_dir/packaging/tekstoria.desktop"
appstreamcli validate --no-net "$source_dir/packaging/com.tekstoria.Tekstoria.metainfo.xml"

prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
for file in bin/tekstoria bin/tekstoria-cli bin/tekstoria-send share/applications/tekstoria.desktop \
            share/metainfo/com.tekstoria.Tekstoria.metainfo.xml share/icons/hicolor/scalable/apps/tekstoria.svg \
            share/icons/hicolor/48x48/apps/tekstoria.png share/kio/servicemenus/tekstoria-merge.desktop; do
    [ -e "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
ls "$prefix"/lib/*/nautilus/extensions-4/libtekstoria-nautilus.so >/dev/null

update-desktop-database "$prefix/share/applications"
handler=$(HOME="$prefix" XDG_DATA_HOME="$prefix/home-data" XDG_CONFIG_HOME="$prefix/home-config" \
          XDG_DATA_DIRS="$prefix/share" XDG_CURRENT_DESKTOP=X-Generic xdg-mime query default x-scheme-handler/tekstoria)
[ "$handler" = "tekstoria.desktop" ] || { echo "scheme handler: '$handler'"; exit 1; }

# Installed beside an editor that opens text files (its name after ours, as the fallback order goes)
# and a viewer the user chose for PDFs: both stay the defaults.
mkdir -p "$prefix/others/applications" "$prefix/home-config"
printf '[Desktop Entry]\nType=Application\nName=Zeszyt\nExec=zeszyt %%F\nMimeType=text/plain;text/csv;text/html;\n' \
    > "$prefix/others/applications/zeszyt.desktop"
printf '[Desktop Entry]\nType=Application\nName=Przegladarka\nExec=przegladarka %%F\nMimeType=application/pdf;\n' \
    > "$prefix/others/applications/przegladarka.desktop"
printf '[Default Applications]\napplication/pdf=przegladarka.desktop\n' > "$prefix/home-config/mimeapps.list"
cp "$prefix"/others/applications/*.desktop "$prefix/share/applications/"
update-desktop-database "$prefix/others/applications"
update-desktop-database "$prefix/share/applications"
query() {
    HOME="$prefix" XDG_DATA_HOME="$prefix/home-data" XDG_CONFIG_HOME="$prefix/home-config" \
        XDG_DATA_DIRS="$1" XDG_CURRENT_DESKTOP=X-Generic xdg-mime query default "$2"
}
for type in text/plain text/csv text/html application/pdf; do
    before=$(query "$prefix/others" "$type")
    after=$(query "$prefix/share" "$type")
    [ -n "$before" ] && [ "$before" = "$after" ] || { echo "default for $type: '$before' became '$after'"; exit 1; }
done
echo "packaging checks passed"
