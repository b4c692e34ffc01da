# Sourced by the build scripts from the checkout's root. The build has debug information, so the
# compiler cache would bind each entry to the folder it was made in: paths under the checkout are
# hashed relative to it and the build folder is not hashed, so that a clone in another folder of
# this machine finds what this one compiled. A cache too small for the three builds of
# scripts/test.sh (about 1.5 GB compressed, room left for a tree twice as large) is raised to hold
# them; a larger one is left as it is.
export CCACHE_BASEDIR=$PWD
export CCACHE_NOHASHDIR=1
vexo_ccache_need_mb=8000
if command -v ccache >/dev/null; then
  vexo_ccache_have_mb=$(ccache -k max_size 2>/dev/null | awk '
    /^0$/ { print 0; exit }  # no limit
    { n = $0 + 0; u = substr($0, length($0)); m = (u == "T") ? 1000000 : (u == "G") ? 1000 : (u == "M") ? 1 : (u == "k") ? 0.001 : 1 / 1000000
      printf "%d\n", n * m }')
  if [ -n "$vexo_ccache_have_mb" ] && [ "$vexo_ccache_have_mb" != 0 ] && [ "$vexo_ccache_have_mb" -lt "$vexo_ccache_need_mb" ]; then
    export CCACHE_MAXSIZE=${vexo_ccache_need_mb}M
  fi
  unset vexo_ccache_have_mb
fi
unset vexo_ccache_need_mb
