#!/usr/bin/env bash
# Installs what the build, the program and the tests need, and nothing that is
# already there: apt-get runs only when a package is missing, npm only when the
# lock file changed since the last install. Safe to run again and again.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  # toolchain
  g++ cmake ninja-build pkg-config ccache clang libclang-rt-14-dev
  # desktop program
  libwebkit2gtk-4.1-dev libgtk-3-dev libsoup-3.0-dev libglib2.0-dev libsecret-1-dev
  libsqlite3-dev libbrotli-dev libssl-dev libsodium-dev libegl-dev
  # backend
  libboost1.81-dev libboost-json1.81-dev nlohmann-json3-dev libcurl4-openssl-dev
  # tests: native units, headless desktop, keychain, browser
  libgtest-dev xvfb xauth dbus gnome-keyring libsecret-tools webkit2gtk-driver
  imagemagick xdotool x11-utils fonts-dejavu-core chromium
  # installing and packaging: icons, menu entry and metainfo checks, a window
  # manager for the minimised-window test, the hosted schema's PostgreSQL
  librsvg2-bin desktop-file-utils appstream openbox postgresql-15 fakeroot dpkg-dev
  # lint
  clang-format
)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

node_ok() {
  command -v node >/dev/null 2>&1 || return 1
  node -e 'const [a,b]=process.versions.node.split(".").map(Number); process.exit(a>20||(a===20&&b>=19)?0:1)'
}
node_ok || { command -v npm >/dev/null 2>&1 || missing+=(nodejs npm); }

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if ! node_ok; then
  # Debian 12 ships Node 18; the interface layer's build needs 20.19 or later,
  # which the npm registry carries as a package.
  echo "setup: installing Node.js 20 from the npm registry"
  npm install -g --no-audit --no-fund node@20
  hash -r
  node_ok || { echo "setup: Node.js 20.19 or later is required (found $(node --version 2>/dev/null || echo none))" >&2; exit 1; }
fi

stamp=node_modules/.velliq-lock-stamp
if [[ ! -f $stamp ]] || ! cmp -s package-lock.json "$stamp"; then
  echo "setup: npm ci"
  npm ci --no-audit --no-fund
  cp package-lock.json "$stamp"
fi
