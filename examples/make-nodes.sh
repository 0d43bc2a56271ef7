#!/bin/sh
# Writes NODE2.DAT .. NODE<N>.DAT in LORD's directory from its NODE1.DAT, for
# a board of N nodes. Each is a copy of node 1's file in which the drop
# directory's "node1" becomes the node's own: C:\srv\bbs\node1\ is
# C:\srv\bbs\node7\ in NODE7.DAT. An existing file of those nodes is
# replaced; NODE1.DAT stays as it is.
#
#   sh make-nodes.sh /srv/bbs/lord 8
set -eu

if [ $# -ne 2 ]; then
  echo "usage: $0 LORD-directory N" >&2
  exit 2
fi
lord=$1
nodes=$2
case $nodes in
  '' | *[!0-9]*)
    echo "$0: N must be a number of nodes, not '$nodes'" >&2
    exit 2
    ;;
esac
if [ ! -f "$lord/NODE1.DAT" ]; then
  echo "$0: no NODE1.DAT in $lord" >&2
  exit 1
fi

n=2
while [ "$n" -le "$nodes" ]; do
  # Only BBSDROP lines change; "node1" must end the directory's name there
  # (a backslash, a slash or the line's end follows it).
  sed "/^[ ]*[Bb][Bb][Ss][Dd][Rr][Oo][Pp] /s/\([Nn][Oo][Dd][Ee]\)1\([\\/]\|\r\?$\)/\1$n\2/" \
    "$lord/NODE1.DAT" >"$lord/NODE$n.DAT.new"
  mv "$lord/NODE$n.DAT.new" "$lord/NODE$n.DAT"
  n=$((n + 1))
done
