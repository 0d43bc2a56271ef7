#!/usr/bin/env bash
# Fails when a C++ source includes against the layering that HACKING.md's
# table states (the rows after "| folder | may include | system headers |"),
# and names each such include as file:line:
#   - a header of a folder that the including file's folder may not include
#     (a folder includes its own headers and those of the folders its row
#     names; a name covers the folder and everything below it);
#   - a system header named with ".h" (the host's POSIX and terminal
#     headers, C's, a library's C interface) where the last column does not
#     allow one ("yes", "no", or "only in" and the files that may);
#   - a quoted include that names no file of the tree.
# The platform's headers are its seam to every system, so they hold none of
# one: a header under platform/ that includes a system header named with
# ".h" (the POSIX, terminal and Win32 ones), or whose code (comments left
# out) names a POSIX or Win32 type (struct stat, mode_t, pid_t, termios,
# sockaddr, HANDLE, ...), fails too; the platform's sources for one system
# (x_posix.cc, x_windows.cc) include what they need.
# It also fails on a source whose folder has no row, a row without sources,
# a name in the table that is no row, and a table whose rows include one
# another in a circle (the rows that may include anything stand on top, and
# no row names them). Within each folder the files stand one way too: a
# circle of quoted includes among the files of one folder fails, named by
# the files and the includes that close it (x.h and x.cc count as one file,
# "x"), unless the list of allowed circles below holds exactly its files;
# an allowed circle that no longer occurs fails too, so the list only
# shrinks.
# With --self-test it checks itself instead, on a small tree with an include
# of each kind planted in it. Run from anywhere.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# The C++ sources below the current directory, one path a line: at the top
# of a git work tree those tracked or not yet added (ignored files, such as
# the build directories, left out), else every one outside the build
# directories.
list_sources() {
  if [ -e .git ] && git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files --cached --others --exclude-standard -- '*.cc' '*.h' '*.cc.in' |
      while IFS= read -r file; do [ -f "$file" ] && printf '%s\n' "$file"; done
  else
    find . \( -path './build*' -o -path ./.git \) -prune -o -type f \
      \( -name '*.cc' -o -name '*.h' -o -name '*.cc.in' \) -print | sed 's#^\./##'
  fi
}

# The circles of files that are known and may stay for now, one a line: the
# files of each (paths without .h or .cc), in any order. None today.
allowed_circles=''

# Reads the table (first file) and the list of sources (second file), then
# every source; prints one line per problem and exits 1 when there is one.
read -r -d '' check_program <<'AWK' || true
function trim(s) {
  gsub(/`/, "", s)
  gsub(/^[ \t]+|[ \t]+$/, "", s)
  return s
}
function problem(text) {
  print text
  problems++
}
# The row a path lies under (the longest), or "".
function row_of(path,    r, best) {
  best = ""
  for (r in rows) {
    if (index(path, r "/") == 1 && length(r) > length(best)) best = r
  }
  return best
}
# Whether a file of row `from` may include one of row `to`.
function allowed(from, to,    i, e) {
  if (from == to) return 1
  for (i = 1; i <= may_count[from]; i++) {
    e = may[from, i]
    if (e == "*" || to == e || index(to, e "/") == 1) return 1
  }
  return 0
}
# The file a quoted include names: beside the including file first, then in
# each folder above it up to the top, then in tests/ (the build's include
# directories are the top, and for the tests and benchmarks tests/ and
# bench/).
function resolve(from, name,    dir, candidate) {
  dir = from
  if (!sub(/\/[^\/]*$/, "", dir)) dir = ""
  for (;;) {
    candidate = dir == "" ? name : dir "/" name
    if (candidate in known) return candidate
    if (dir == "") break
    if (!sub(/\/[^\/]*$/, "", dir)) dir = ""
  }
  return ("tests/" name) in known ? "tests/" name : ""
}
# Depth-first walk of the table's rows; reports each edge back into the
# walk's path (a circle).
function visit(r,    t) {
  state[r] = 1
  for (t in rows) {
    if (t == r || anything[t] || !allowed(r, t)) continue
    if (state[t] == 1) {
      problem(table ": the rows " t " and " r " may include each other (a circle in the table)")
    } else if (!state[t]) {
      visit(t)
    }
  }
  state[r] = 2
}

# The file a source is part of: its path without .cc.in, .cc or .h.
function unit_of(path,    u) {
  u = path
  sub(/\.(cc\.in|cc|h)$/, "", u)
  return u
}
function folder_of(path,    dir) {
  dir = path
  if (!sub(/\/[^\/]*$/, "", dir)) dir = "."
  return dir
}
function base_of(path,    b) {
  b = path
  sub(/^.*\//, "", b)
  return b
}
# The names of a list, sorted in place and joined by blanks: the key of a
# circle.
function circle_key(list, count,    i, j, t, key) {
  for (i = 2; i <= count; i++) {
    t = list[i]
    for (j = i - 1; j >= 1 && list[j] > t; j--) list[j + 1] = list[j]
    list[j + 1] = t
  }
  key = ""
  for (i = 1; i <= count; i++) key = key (i > 1 ? " " : "") list[i]
  return key
}
# An include from one file of a folder to another: an edge, kept once with
# the place of its first include.
function add_edge(from_unit, to_unit, place) {
  if ((from_unit, to_unit) in edge_seen) return
  edge_seen[from_unit, to_unit] = 1
  if (!(from_unit in edge_count)) {
    edge_count[from_unit] = 0
    units[++unit_count] = from_unit
  }
  edge_count[from_unit]++
  edge_to[from_unit, edge_count[from_unit]] = to_unit
  edge_at[from_unit, edge_count[from_unit]] = place
}
# Tarjan's walk: each set of files that reach one another (more than one)
# goes to circle().
function connect(v,    i, w, count) {
  order[v] = low[v] = ++visited
  stack[++stack_size] = v
  on_stack[v] = 1
  for (i = 1; i <= edge_count[v]; i++) {
    w = edge_to[v, i]
    if (!(w in order)) {
      connect(w)
      if (low[w] < low[v]) low[v] = low[w]
    } else if (on_stack[w] && order[w] < low[v]) {
      low[v] = order[w]
    }
  }
  if (low[v] != order[v]) return
  count = 0
  do {
    w = stack[stack_size--]
    on_stack[w] = 0
    members[++count] = w
  } while (w != v)
  if (count > 1) circle(count)
}
# Reports the files members[1..count] unless they are an allowed circle: by
# the shortest circle through the first of them in name order, with the
# include that makes each step.
function circle(count,    key, i, u, w, start, head, tail, last, last_at, path, places, others) {
  key = circle_key(members, count)
  if (key in circle_allowed) {
    circle_met[key] = 1
    return
  }
  split("", member)
  split("", came_from)
  split("", came_at)
  for (i = 1; i <= count; i++) member[members[i]] = 1
  start = members[1]
  queue[head = tail = 1] = start
  last = ""
  while (head <= tail && last == "") {
    u = queue[head++]
    for (i = 1; i <= edge_count[u]; i++) {
      w = edge_to[u, i]
      if (!(w in member)) continue
      if (w == start) {
        last = u
        last_at = edge_at[u, i]
        break
      }
      if (!(w in came_from)) {
        came_from[w] = u
        came_at[w] = edge_at[u, i]
        queue[++tail] = w
      }
    }
  }
  path = base_of(start)
  places = last_at
  for (u = last; u != start; u = came_from[u]) {
    path = base_of(u) " -> " path
    places = came_at[u] ", " places
  }
  path = base_of(start) " -> " path
  others = ""
  for (i = 1; i <= count; i++) {
    if (index(" -> " path " -> ", " -> " base_of(members[i]) " -> ") == 0) {
      others = others (others == "" ? "" : ", ") base_of(members[i])
    }
  }
  if (others != "") others = "; also in it: " others
  problem(folder_of(start) ": a circle of includes among its files: " path " (" places ")" others)
}

# The POSIX and Win32 types a platform header may not name, in the code of
# one line (what follows // is a comment).
function seam_types(place, text,    code, found) {
  code = text
  sub(/\/\/.*$/, "", code)
  if (match(code, /struct[ \t]+stat([^A-Za-z0-9_]|$)/)) {
    problem(place ": a platform header names a system type: struct stat")
  }
  while (match(code, system_types)) {
    found = substr(code, RSTART, RLENGTH)
    gsub(/^[^A-Za-z_]|[^A-Za-z0-9_]$/, "", found)
    problem(place ": a platform header names a system type: " found)
    code = substr(code, RSTART + RLENGTH)
  }
}

BEGIN {
  system_types = "(^|[^A-Za-z0-9_])(mode_t|pid_t|uid_t|gid_t|off_t|ssize_t|dev_t|ino_t|" \
                 "termios|winsize|sockaddr[A-Za-z0-9_]*|socklen_t|pollfd|nfds_t|fd_set|" \
                 "sigset_t|sigaction|timespec|timeval|DIR|dirent|HANDLE|HWND|SOCKET|DWORD|" \
                 "WORD|BOOL|LPCWSTR|LPWSTR|OVERLAPPED|WSAPOLLFD)([^A-Za-z0-9_]|$)"
  entries = split(ENVIRON["ALLOWED_CIRCLES"], entry, "\n")
  for (i = 1; i <= entries; i++) {
    count = split(entry[i], names, " ")
    if (count == 0) continue
    circle_allowed[circle_key(names, count)] = 1
  }
}

FNR == NR {
  if (table_done) next
  if (!in_table) {
    if ($0 ~ /^\|[ \t]*folder[ \t]*\|[ \t]*may include[ \t]*\|[ \t]*system headers[ \t]*\|/) {
      in_table = 1
    }
    next
  }
  if ($0 !~ /^\|/) {
    table_done = 1
    next
  }
  if ($0 ~ /^\|[ \t:|-]*$/) next  # the line under the header
  cells = split($0, cell, "|")
  folder = trim(cell[2])
  if (folder in rows) problem(table ": the row " folder " is there twice")
  rows[folder] = 1
  may_count[folder] = 0
  count = split(cell[3], names, ",")
  for (i = 1; i <= count; i++) {
    name = trim(names[i])
    if (name == "" || name == "—" || name == "-") continue
    if (name == "anything") {
      name = "*"
      anything[folder] = 1
    }
    may[folder, ++may_count[folder]] = name
  }
  headers = trim(cell[4])
  if (headers == "yes" || headers == "no") {
    system_headers[folder] = headers
  } else if (sub(/^only in[ \t]+/, "", headers)) {
    system_headers[folder] = "only"
    count = split(headers, names, ",")
    for (i = 1; i <= count; i++) {
      name = trim(names[i])
      system_file[name] = 1
      only_text[folder] = only_text[folder] (only_text[folder] == "" ? "" : ", ") name
    }
  } else {
    problem(table ": the row " folder " says \"" headers "\" of system headers (yes, no or only in ...)")
    system_headers[folder] = "no"
  }
  next
}

{
  sources[++source_count] = $0
  known[$0] = 1
}

END {
  if (!in_table) {
    problem(table ": no layering table (headed | folder | may include | system headers |)")
    exit 1
  }
  # The table itself: rows with sources, names that are rows, no circle.
  for (r in rows) {
    with_sources = 0
    for (s in known) {
      if (index(s, r "/") == 1) {
        with_sources = 1
        break
      }
    }
    if (!with_sources) problem(table ": the row " r " has no C++ sources")
    for (i = 1; i <= may_count[r]; i++) {
      e = may[r, i]
      if (e == "*") continue
      names_a_row = 0
      for (t in rows) {
        if (t == e || index(t, e "/") == 1) {
          names_a_row = 1
          if (anything[t]) problem(table ": the row " r " names " e ", which may include anything")
        }
      }
      if (!names_a_row) problem(table ": the row " r " names " e ", which has no row")
    }
  }
  for (r in rows) {
    if (!anything[r] && !state[r]) visit(r)
  }

  for (n = 1; n <= source_count; n++) {
    path = sources[n]
    from = row_of(path)
    if (from == "") {
      dir = path
      if (!sub(/\/[^\/]*$/, "", dir)) dir = "."
      if (!(dir in unlisted)) problem(path ": folder " dir " is not in " table "'s layering table")
      unlisted[dir] = 1
      continue
    }
    line_number = 0
    seam_header = path ~ /^platform\/.*\.h$/
    while ((getline text < path) > 0) {
      line_number++
      if (seam_header) seam_types(path ":" line_number, text)
      if (text !~ /^[ \t]*#[ \t]*include[ \t]*["<]/) continue
      if (match(text, /"[^"]*"/)) {
        name = substr(text, RSTART + 1, RLENGTH - 2)
        target = resolve(path, name)
        includes++
        if (target == "") {
          problem(path ":" line_number ": \"" name "\" names no file of the tree")
          continue
        }
        if (folder_of(target) == folder_of(path) && unit_of(target) != unit_of(path)) {
          add_edge(unit_of(path), unit_of(target), path ":" line_number)
        }
        to = row_of(target)
        if (to != "" && !allowed(from, to)) {
          problem(path ":" line_number ": folder " from " may not include folder " to " (\"" name "\")")
        }
      } else if (match(text, /<[^>]*>/)) {
        name = substr(text, RSTART, RLENGTH)
        if (name !~ /\.h>$/) continue
        includes++
        if (seam_header) {
          problem(path ":" line_number ": a platform header includes a system header: " name)
          continue
        }
        kind = system_headers[from]
        if (kind == "no") {
          problem(path ":" line_number ": folder " from " may include no system header: " name)
        } else if (kind == "only" && !(path in system_file)) {
          problem(path ":" line_number ": folder " from " may include system headers only in " \
                  only_text[from] ": " name)
        }
      }
    }
    close(path)
  }
  for (n = 1; n <= unit_count; n++) {
    if (!(units[n] in order)) connect(units[n])
  }
  for (key in circle_allowed) {
    if (!(key in circle_met)) {
      problem("the allowed circle of " key " is there no more: take it off the list in " \
              "tools/check_layering.sh")
    } else {
      circles_allowed++
    }
  }
  if (problems) exit 1
  printf "layering: %d includes of %d files as %s's table has them, no circle of files " \
         "in a folder but %d allowed\n", includes, source_count, table, circles_allowed
}
AWK

# Checks the tree in the current directory against its HACKING.md, with the
# allowed circles of files given (one a line).
check_tree() {
  local sources
  sources=$(mktemp)
  list_sources >"$sources"
  local status=0
  ALLOWED_CIRCLES="$1" awk -v table=HACKING.md "$check_program" HACKING.md "$sources" ||
    status=$?
  rm -f "$sources"
  return "$status"
}

# A small tree with its own table and an include of each kind planted in it:
# the check must name exactly these.
self_test() {
  tree=$(mktemp -d)
  trap 'rm -rf "$tree"' EXIT
  mkdir -p "$tree"/{low,mid/deep,high,top,stray,loop_a,loop_b,ring,pair,platform/room}
  cat >"$tree/HACKING.md" <<'EOF'
Some text before the table.

| folder | may include | system headers |
|---|---|---|
| `low` | — | yes |
| `mid` | `low` | no |
| `high` | `mid`, `low` | only in `high/seam.cc` |
| `top` | anything | yes |
| `loop_a` | `loop_b` | no |
| `loop_b` | `loop_a`, `top` | no |
| `ghost` | `nowhere` | maybe |
| `ring` | — | no |
| `pair` | — | no |
| `platform` | — | yes |

| folder | may include | system headers |
|---|---|---|
| `stray` | anything | yes |
EOF
  printf '#include <unistd.h>\n' >"$tree/low/a.h"
  printf '#include "low/a.h"\n' >"$tree/mid/b.h"
  printf '#include "mid/b.h"\n#include "high/c.h"\n#  include <fcntl.h>\n#include <string>\n' \
    >"$tree/mid/b.cc"
  printf '#include "mid/b.h"\n// #include "top/t.h" in a comment\n' >"$tree/mid/deep/d.cc"
  printf '#include "mid/b.h"\n' >"$tree/high/c.h"
  printf '#include <mosquitto.h>\n#include "c.h"\n#include <nlohmann/json.hpp>\n' \
    >"$tree/high/seam.cc"
  printf '#include <sys/stat.h>\n#include "missing.h"\n#include "b.h"\n' >"$tree/high/other.cc"
  printf '#include "high/c.h"\n#include "stray/s.h"\n' >"$tree/top/t.cc"
  printf '\n' >"$tree/stray/s.h"
  printf '\n' >"$tree/loop_a/x.h"
  printf '\n' >"$tree/loop_b/y.h"
  # A circle of files in a folder (one.h and one.cc are the one file "one";
  # four only leads into it; three closes a longer circle through them), and
  # one that the list allows.
  printf '#include "ring/two.h"\n' >"$tree/ring/one.h"
  printf '#include "ring/one.h"\n#include "two.h"\n' >"$tree/ring/one.cc"
  printf '\n' >"$tree/ring/two.h"
  printf '#include "ring/two.h"\n#include "ring/three.h"\n#include "ring/five.h"\n' \
    >"$tree/ring/two.cc"
  printf '#include "ring/one.h"\n' >"$tree/ring/three.h"
  printf '#include "ring/one.h"\n' >"$tree/ring/five.h"
  printf '#include "ring/one.h"\n' >"$tree/ring/four.cc"
  # The platform's seam: a header that includes a system header or names a
  # system type (in code, not in a comment) fails; its POSIX source, a C++
  # header and a name that only contains a type's name do not.
  printf '#include <sys/stat.h>\n#include <cstdint>\n// a mode_t, a pid_t\nmode_t Mode(struct stat& st);\nvoid F(pid_t a, termios* t); // sockaddr\nint handle_mode_t_count;\n' \
    >"$tree/platform/room/bad.h"
  printf '#include <cstdint>\nstruct Status { std::uint32_t mode; };\n' >"$tree/platform/room/good.h"
  printf '#include <sys/stat.h>\n#include "platform/room/good.h"\nmode_t m;\n' \
    >"$tree/platform/room/good_posix.cc"
  printf '#include "pair/right.h"\n' >"$tree/pair/left.h"
  printf '#include "pair/left.h"\n' >"$tree/pair/right.h"
  local circles='pair/right pair/left
gone/x gone/y'
  local expected got
  expected=$(
    cat <<'EOF'
HACKING.md: the row ghost has no C++ sources
HACKING.md: the row ghost names nowhere, which has no row
HACKING.md: the row ghost says "maybe" of system headers (yes, no or only in ...)
HACKING.md: the row loop_b names top, which may include anything
HACKING.md: the rows loop_a and loop_b may include each other (a circle in the table)
high/other.cc:1: folder high may include system headers only in high/seam.cc: <sys/stat.h>
high/other.cc:2: "missing.h" names no file of the tree
high/other.cc:3: "b.h" names no file of the tree
mid/b.cc:2: folder mid may not include folder high ("high/c.h")
mid/b.cc:3: folder mid may include no system header: <fcntl.h>
platform/room/bad.h:1: a platform header includes a system header: <sys/stat.h>
platform/room/bad.h:4: a platform header names a system type: mode_t
platform/room/bad.h:4: a platform header names a system type: struct stat
platform/room/bad.h:5: a platform header names a system type: pid_t
platform/room/bad.h:5: a platform header names a system type: termios
ring: a circle of includes among its files: five -> one -> two -> five (ring/five.h:1, ring/one.h:1, ring/two.cc:3); also in it: three
stray/s.h: folder stray is not in HACKING.md's layering table
the allowed circle of gone/x gone/y is there no more: take it off the list in tools/check_layering.sh
EOF
  )
  got=$( (cd "$tree" && check_tree "$circles") | LC_ALL=C sort) && {
    echo "self-test: the check passed a tree with bad includes"
    return 1
  }
  # The loop is found from whichever row the walk starts at.
  got=$(printf '%s\n' "$got" | sed 's/the rows loop_b and loop_a/the rows loop_a and loop_b/')
  if [ "$got" != "$expected" ]; then
    echo "self-test: the check named other problems than the planted ones"
    diff <(printf '%s\n' "$expected") <(printf '%s\n' "$got") || true
    return 1
  fi
  # The same tree mended passes.
  rm -rf "$tree"/{stray,loop_a,loop_b} "$tree/high/other.cc" "$tree/platform/room/bad.h"
  sed -i '/high\/c.h/d; /fcntl/d' "$tree/mid/b.cc"
  sed -i '/stray/d' "$tree/top/t.cc"
  sed -i '/loop_\|ghost\|stray/d' "$tree/HACKING.md"
  printf '\n' | tee "$tree/ring/three.h" >"$tree/ring/five.h"
  if ! got=$(cd "$tree" && check_tree "${circles%%$'\n'*}"); then
    echo "self-test: the check failed a tree that keeps to its table:"
    printf '%s\n' "$got"
    return 1
  fi
  echo "self-test: passed ($got)"
}

if [ "${1:-}" = --self-test ]; then
  self_test
else
  check_tree "$allowed_circles"
fi
