# Installs the Debian packages that a build needs, when they are missing.
# Sourced by ./run and ./test.

need_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    if [ -z "${TALMOREX_APT_UPDATED:-}" ]; then
      apt-get update -qq >/dev/null 2>&1 || true
      TALMOREX_APT_UPDATED=1
    fi
    if ! apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null; then
      echo "Could not install: ${missing[*]}" >&2
      return 1
    fi
  else
    echo "These packages are needed:" >&2
    echo "  sudo apt-get install ${missing[*]}" >&2
    return 1
  fi
}
