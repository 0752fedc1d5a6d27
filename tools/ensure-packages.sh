# Installs with apt-get the Debian packages named as arguments that are not installed yet, and
# says which; as root, or through sudo when that is there. Sourced by the run scripts.
ensurePackages() {
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing the missing packages: ${missing[*]}"
  local asRoot=()
  if [ "$(id -u)" != 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "Not root and no sudo: install them as root with apt-get install ${missing[*]}" >&2
      return 1
    fi
    asRoot=(sudo)
  fi
  "${asRoot[@]}" apt-get update &&
    "${asRoot[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
}

# What building the engine needs; the engine links the tablebase library.
enginePackages=(cmake g++ make libgaviotatb-dev gaviotatb)
