#!/usr/bin/env bash
# Installs every package Tekstoria needs to build, run and test on Debian 12.
# Idempotent: packages already present are left alone; nothing is asked.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi

packages=(
    # build
    cmake ninja-build g++ pkg-config git clang-format
    # Qt 6.4
    qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools qt6-svg-dev
    qt6-qpa-plugins qt6-translations-l10n libgl-dev libvulkan-dev
    qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
    qml6-module-qtquick-templates qml6-module-qtquick-window qml6-module-qtquick-dialogs
    qml6-module-qtqml-workerscript qml6-module-qttest qml6-module-qtqml-models
    qml6-module-qt-labs-platform qml6-module-qtqml
    libqt6svg6 qt6-image-formats-plugins
    # documents (libreoffice-dev: the office worker's interface to a running LibreOffice)
    libreoffice-dev libpoppler-qt6-dev poppler-utils libqpdf-dev qpdf libzip-dev zip unzip libheif-dev libxcb1-dev
    # text recognition
    libtesseract-dev libleptonica-dev tesseract-ocr tesseract-ocr-pol tesseract-ocr-eng
    # secrets
    libsecret-1-dev libglib2.0-dev gnome-keyring dbus dbus-daemon
    # file-manager plug-in and desktop
    libnautilus-extension-dev xdg-utils desktop-file-utils appstream
    # the Debian package
    dpkg-dev lintian
    # benchmarks
    time
    # tests: signing PDFs (certutil), reading bookmarks (mutool)
    libnss3-tools mupdf-tools
    # tests: a file system without unnamed temporary files (FUSE)
    bindfs
    # fonts used by the renderer and LibreOffice
    fonts-dejavu-core fonts-liberation2
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

# The -nogui LibreOffice packages conflict with the desktop ones: only where no soffice exists.
if ! command -v soffice >/dev/null 2>&1 && [ ! -x /usr/lib/libreoffice/program/soffice ]; then
    missing+=(libreoffice-core-nogui libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui)
fi

if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: everything is installed"
    exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "install-deps: done"
