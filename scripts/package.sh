#!/usr/bin/env bash
# make package: Debian packages of the desktop program (velliq) and the backend
# (velliq-server) from a Release build in build/package, written to
# build/packages, then checked:
#   - control fields: name, version, dependencies found from the shared libraries;
#   - programs stripped; the files each package must carry;
#   - apt resolves every dependency on this system (simulated install);
#   - installed for real with apt (as root) or unpacked into a throw-away root
#     (otherwise): the menu entry validates, `velliq --version` answers, and the
#     server unit's own ExecStart command runs as the unit's user and answers
#     its health check. A real install is removed (purged) again at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build=build/package
out=build/packages
version=$(sed -n 's/^project(velliq VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
desktop_deb=$out/velliq_${version}_${arch}.deb
server_deb=$out/velliq-server_${version}_${arch}.deb
fail() { echo "package: $*" >&2; exit 1; }

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
echo "package: Release build in $build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
  -DVELLIQ_BIN_DIR="$source_dir/$build/bin" \
  -DVELLIQ_BACKEND_URL="${VELLIQ_BACKEND_URL:-http://127.0.0.1:54321}" \
  -DVELLIQ_PUBLISHABLE_KEY="${VELLIQ_PUBLISHABLE_KEY:-sb_publishable_velliq_local_development}" \
  -DVELLIQ_SITE_URL="${VELLIQ_SITE_URL:-https://velliq.app}" "${launcher[@]}" >/dev/null
cmake --build "$build" --target velliq velliq-server velliq-icons
rm -f "$out"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
[[ -f $desktop_deb && -f $server_deb ]] || fail "expected $desktop_deb and $server_deb, found: $(ls "$out")"

field() { dpkg-deb -f "$1" "$2"; }
for deb in "$desktop_deb" "$server_deb"; do
  [[ $(field "$deb" Version) == "$version" ]] || fail "$deb: version $(field "$deb" Version)"
  echo "package: $(basename "$deb"): Depends: $(field "$deb" Depends)"
done
field "$desktop_deb" Depends | grep -q 'libwebkit2gtk-4.1-0' || fail "velliq does not depend on WebKitGTK"
field "$server_deb" Depends | grep -q 'adduser' || fail "velliq-server does not depend on adduser"
field "$server_deb" Depends | grep -q 'libsqlite3-0' || fail "velliq-server's library dependencies are missing"
dpkg-deb --ctrl-tarfile "$server_deb" | tar -xO ./conffiles | grep -qx /etc/velliq-server/velliq-server.conf ||
  fail "velliq-server's configuration is not a conffile"

contents() { dpkg-deb -c "$1" | awk '{print $6}'; }
for path in ./usr/bin/velliq ./usr/share/applications/com.velliq.desktop.desktop \
  ./usr/share/metainfo/com.velliq.desktop.metainfo.xml ./usr/share/icons/hicolor/scalable/apps/com.velliq.desktop.svg \
  ./usr/share/icons/hicolor/256x256/apps/com.velliq.desktop.png; do
  contents "$desktop_deb" | grep -qx "$path" || fail "velliq lacks $path"
done
for path in ./usr/bin/velliq-server ./usr/lib/systemd/system/velliq-server.service ./etc/velliq-server/velliq-server.conf \
  ./usr/share/doc/velliq-server/README.md; do
  contents "$server_deb" | grep -qx "$path" || fail "velliq-server lacks $path"
done

echo "package: apt resolves the dependencies"
apt-get install --simulate -q "./$desktop_deb" "./$server_deb" >/dev/null || fail "apt cannot install the packages here"

scratch=$(mktemp -d)
server_pid=
installed=0
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  if ((installed)); then
    apt-get purge -y -q -o DPkg::Lock::Timeout=600 velliq velliq-server >/dev/null || echo "package: purge failed" >&2
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

if [[ $(id -u) == 0 ]]; then
  echo "package: installing both packages with apt"
  installed=1
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o DPkg::Lock::Timeout=600 "./$desktop_deb" "./$server_deb" >/dev/null
  root=/
  getent passwd velliq-server >/dev/null || fail "the server package made no system user"
  [[ $(stat -c '%U:%G %a' /etc/velliq-server/velliq-server.conf) == "root:velliq-server 640" ]] ||
    fail "the configuration is $(stat -c '%U:%G %a' /etc/velliq-server/velliq-server.conf)"
else
  echo "package: unpacking both packages into a throw-away root"
  root=$scratch/root
  dpkg-deb -x "$desktop_deb" "$root"
  dpkg-deb -x "$server_deb" "$root"
fi
in_root() { echo "${root%/}$1"; }

for program in velliq velliq-server; do
  file -L "$(in_root /usr/bin/$program)" | grep -q ', stripped' || fail "$program is not stripped"
done
desktop-file-validate "$(in_root /usr/share/applications/com.velliq.desktop.desktop)"
grep -qx "Exec=/usr/bin/velliq %u" "$(in_root /usr/share/applications/com.velliq.desktop.desktop)" ||
  fail "the menu entry does not start /usr/bin/velliq"
[[ $("$(in_root /usr/bin/velliq)" --version) == "Velliq $version" ]] || fail "velliq --version answered otherwise"
echo "package: $("$(in_root /usr/bin/velliq)" --version) runs"

# The unit's own command line, run as the unit's user; systemd would provide
# the state folder, so it is made here the way StateDirectory= makes it.
unit=$(in_root /usr/lib/systemd/system/velliq-server.service)
systemd-analyze verify "$unit" 2>&1 | grep -v 'velliq-server.service:.*Command .* is not executable' || true
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
user=$(sed -n 's/^User=//p' "$unit")
for option in NoNewPrivileges=yes PrivateTmp=yes ProtectSystem=strict ProtectHome=yes StateDirectory=velliq-server; do
  grep -qx "$option" "$unit" || fail "the unit lacks $option"
done
read -r -a command <<<"$exec_start"
state=$(in_root /var/lib/velliq-server)
command[0]=$(in_root "${command[0]}")
for i in "${!command[@]}"; do
  [[ ${command[$i]} == /etc/* ]] && command[$i]=$(in_root "${command[$i]}")
  [[ ${command[$i]} == /var/lib/velliq-server ]] && command[$i]=$state
done
mkdir -p "$state"
chmod 0700 "$state"
runner=()
if [[ $(id -u) == 0 ]]; then
  chown "$user:$user" "$state"
  runner=(setpriv "--reuid=$user" "--regid=$user" --init-groups --no-new-privs --)
fi
log=$scratch/server.log
# The configured port may be taken on a shared machine: any free one will do.
VELLIQ_SERVER_LISTEN=127.0.0.1:0 "${runner[@]}" "${command[@]}" >"$log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do
  grep -q 'listening on' "$log" && break
  kill -0 "$server_pid" 2>/dev/null || fail "the server unit's command exited: $(cat "$log")"
  sleep 0.1
done
port=$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$log")
[[ -n $port ]] || fail "the server unit's command did not start listening: $(cat "$log")"
curl -fsS "http://127.0.0.1:$port/auth/v1/health" >/dev/null || fail "the server's health check failed"
[[ -f $state/jwt_secret && $(stat -c %a "$state/jwt_secret") == 600 ]] || fail "the server did not keep its secret privately in $state"
echo "package: the server unit's command runs as $user and answers on port $port"
echo "package: $desktop_deb and $server_deb pass"
