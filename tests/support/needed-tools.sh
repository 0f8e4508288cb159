# Sourced by the test scripts: need COMMAND PACKAGE [COMMAND PACKAGE...] ends
# the script at once, failed, with one line that names the Debian package of
# the first command that is missing (a name on PATH, or a path). A skip would
# pass a run that tested nothing.
need() {
  while [ $# -ge 2 ]; do
    command -v "$1" >/dev/null 2>&1 ||
      { echo "FAILED: missing: $1 (install the Debian package $2, or run tools/install-deps.sh)"; exit 1; }
    shift 2
  done
}
