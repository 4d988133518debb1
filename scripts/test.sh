#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a normal build and one under
# AddressSanitizer and UndefinedBehaviorSanitizer. Each run gets a private home folder, its own
# D-Bus session and an unlocked keyring. Set TEKSTORIA_SKIP_SANITIZE=1 to run the normal build only.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"

versions() {
    echo "== tools"
    cmake --version | head -n 1
    g++ --version | head -n 1
    qmake6 --version 2>/dev/null | tail -n 1 || true
    qpdf --version | head -n 1
    tesseract --version 2>&1 | head -n 1
    soffice --version 2>/dev/null | head -n 1 || true
}

run_ctest() {
    local build="$1"
    local home status=0
    home="$(mktemp -d)"
    HOME="$home" XDG_RUNTIME_DIR="$home" XDG_CACHE_HOME="$home/.cache" XDG_CONFIG_HOME="$home/.config" \
        dbus-run-session -- sh -c '
            eval "$(printf %s tekstoria-test | gnome-keyring-daemon --unlock --components=secrets)"
            export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK
            exec ctest --test-dir "$0" --output-on-failure -j 2
        ' "$build" || status=$?
    rm -rf "$home"
    return $status
}

versions || true
start=$(date +%s)

echo "== format"
(cd "$root" && find core app cli uikit finder_extension tests bench -name '*.cpp' -o -name '*.h' |
    xargs clang-format --dry-run --Werror)

echo "== build"
"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== qmllint"
cmake --build "$root/build" --target tekstoria_uikit_qmllint tekstoria_tools_qmllint tekstoria_app_qmllint
echo "== tests"
run_ctest "$root/build"

if [ "${TEKSTORIA_SKIP_SANITIZE:-0}" != 1 ]; then
    echo "== build (sanitizers)"
    "$root/scripts/build.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DTEKSTORIA_SANITIZE=ON
    echo "== tests (sanitizers)"
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1" \
    LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        run_ctest "$root/build-asan"
fi

echo "== all tests passed in $(( $(date +%s) - start )) s"
