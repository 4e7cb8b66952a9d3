# Sourced by the top-level scripts: installs the Debian packages the build and
# the tests need, or, when not root, prints the exact command to do so.

TIRVEX_PACKAGES="git mawk cmake make g++ g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 \
wine wine32:i386 wine64 libwine wixl msitools clamav clamav-daemon clamav-testfiles clamdscan googletest libgtest-dev \
libbenchmark-dev clang libclang-rt-14-dev zlib1g-dev zip time osslsigncode openssl stunnel4 haproxy"

# What tools/fresh-root needs on the machine that makes the fresh root (CI).
# Installed with the rest, so that the check of our scripts' commands can
# trace each of them to its package anywhere.
TIRVEX_CI_PACKAGES="apt mount debootstrap"

ensure_packages() {
  local missing=()
  for package in $TIRVEX_PACKAGES $TIRVEX_CI_PACKAGES; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local need_i386=""
  dpkg --print-foreign-architectures | grep -qx i386 || need_i386="dpkg --add-architecture i386 && "
  local command="${need_i386}apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. As root, run:" >&2
    echo "  $command" >&2
    return 1
  fi
  echo "Installing: ${missing[*]}" >&2
  sh -c "$command" >&2
}
