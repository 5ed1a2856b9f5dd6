# Sourced by scripts/test and scripts/run: installs the Debian packages the
# build, the tests and the designer need, when any is missing.
corvala_packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config python3
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  qt6-base-dev libgl-dev
  libsqlite3-dev libsndfile1-dev libtiff-dev
  libsamplerate0-dev
  fonts-liberation2 xvfb xauth x11-utils xdotool imagemagick poppler-utils locales
  qt6-svg-dev
  slapd ldap-utils libldap-dev libsodium-dev libnss3-tools openssl
  lua5.4 luajit
)

corvala_install_deps() {
  local missing=() p
  for p in "${corvala_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    # The tests run private directory servers of their own; the system's
    # slapd is neither configured nor started by the install.
    echo 'slapd slapd/no_configuration boolean true' | "${sudo[@]}" debconf-set-selections || return 1
    local policy=/usr/sbin/policy-rc.d made_policy=0
    if [ ! -e "$policy" ]; then
      printf '#!/bin/sh\nexit 101\n' | "${sudo[@]}" tee "$policy" >/dev/null &&
        "${sudo[@]}" chmod 755 "$policy" && made_policy=1
    fi
    local rc=0
    "${sudo[@]}" apt-get update -qq >/dev/null &&
      "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null || rc=1
    [ "$made_policy" -eq 0 ] || "${sudo[@]}" rm -f "$policy"
    [ "$rc" -eq 0 ] || return 1
  fi
  # The tests run one case under a locale with a decimal comma.
  if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
    echo "Generating the de_DE.UTF-8 locale"
    "${sudo[@]}" sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen || return 1
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
    "${sudo[@]}" locale-gen >/dev/null || return 1
  fi
}
