# The shell folders of a Wine prefix's user (Desktop, Documents, Downloads,
# Music, Pictures, Videos), which Wine links to the Unix home folder when it
# makes the prefix. A test's folder browser that misses its folder confirms
# the Desktop: there a Yes at the clear prompt would empty the home folder.
# Sourced by run-under-wine.sh and the tests.

# The links under drive_c/users/*/ that lead out of the prefix, one a line.
links_out() {
  prefix_real=$(cd "$1" && pwd -P)
  for link in "$1"/drive_c/users/*/*; do
    [ -L "$link" ] || continue
    case $(readlink -f "$link") in "$prefix_real"/*) ;; *) echo "$link" ;; esac
  done
}

# An empty folder of the prefix's own in place of each such link.
own_shell_folders() {
  links_out "$1" | while read -r link; do rm "$link" && mkdir "$link"; done
}
