# What the build and the tests need, checked by looking for the tools
# themselves; Debian packages are installed only for what is missing.
# Sourced by ./run and ./test.

# Whether one of the build's tools is here.
have_tool() {
  case $1 in
    ninja) command -v ninja || command -v ninja-build ;;
    c++) command -v c++ || command -v g++ || command -v clang++ ;;
    # The wide-character curses: its pkg-config file or its headers.
    ncursesw)
      { command -v pkg-config >/dev/null && pkg-config --exists ncursesw; } ||
        [ -e /usr/include/ncursesw/curses.h ] || [ -e /usr/local/include/ncursesw/curses.h ] ;;
    gtest) [ -e /usr/include/gtest/gtest.h ] || [ -e /usr/local/include/gtest/gtest.h ] ;;
    gmock) [ -e /usr/include/gmock/gmock.h ] || [ -e /usr/local/include/gmock/gmock.h ] ;;
    *) command -v "$1" ;;
  esac >/dev/null 2>&1
}

# Installs Debian packages (as root, through apt-get), or says which to
# install; 1 when they could not be installed.
install_packages() {
  if [ "${EUID:-1}" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing: $*"
    export DEBIAN_FRONTEND=noninteractive
    if [ -z "${TALMOREX_APT_UPDATED:-}" ]; then
      apt-get update -qq >/dev/null 2>&1 || true
      TALMOREX_APT_UPDATED=1
    fi
    if ! apt-get install -y -qq --no-install-recommends "$@" >/dev/null; then
      echo "Could not install: $*" >&2
      return 1
    fi
  elif command -v apt-get >/dev/null 2>&1; then
    echo "These packages are needed:" >&2
    echo "  sudo apt-get install $*" >&2
    return 1
  else
    echo "Install these (their Debian package names): $*" >&2
    return 1
  fi
}

# need_tools TOOL=PACKAGE...: every tool that is missing has its package
# installed; nothing is asked of the package manager when all are here.
need_tools() {
  local missing=() entry
  for entry in "$@"; do
    have_tool "${entry%%=*}" || missing+=("${entry#*=}")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  install_packages "${missing[@]}"
}

# need_packages PACKAGE...: for what no tool tells (a library of a given
# version): the packages that dpkg does not list as installed.
need_packages() {
  local missing=() pkg
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "Cannot tell whether these are installed (no dpkg-query): $*" >&2
    return 1
  fi
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  install_packages "${missing[@]}"
}

# The tools of a build of the program.
build_tools=(cmake=cmake ninja=ninja-build c++=g++ ncursesw=libncurses-dev)
