#!/bin/bash
# Two demo boards whose bars meet through a broker on this machine, for
# `make link-demo`: a mosquitto on a loopback port with the board network's
# password file and ACL, two LORD directories laid out with lordsim, each
# with its BBS front (lordsim serve) and its link (barlink). Callers of
# `telnet 127.0.0.1 2323` (Dragon's Lair) and `telnet 127.0.0.1 2324`
# (Quorvan's Rest) chat, list each other and whisper across the boards.
# Ctrl-C stops everything.
#
#   tools/link_demo.sh BUILD_DIR [FRONT_PORT_A FRONT_PORT_B BROKER_PORT]
set -euo pipefail

build=$(cd "${1:?usage: link_demo.sh BUILD_DIR [PORT_A PORT_B BROKER_PORT]}" && pwd)
port_a=${2:-2323}
port_b=${3:-2324}
broker_port=${4:-18830}
lordsim=$build/tools/lordsim/lordsim
quorbar=$build/QUORBAR
barlink=$build/barlink
demo=$build/link-demo
network=demo

for program in "$lordsim" "$quorbar" "$barlink"; do
  [ -x "$program" ] || { echo "link-demo: $program is not built" >&2; exit 1; }
done
for tool in mosquitto mosquitto_passwd; do
  command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] ||
    { echo "link-demo: $tool is missing (apt-get install mosquitto)" >&2; exit 1; }
done
mosquitto=$(command -v mosquitto || echo /usr/sbin/mosquitto)

pids=()
stop() {
  trap - INT TERM EXIT
  echo
  echo "link-demo: stopping"
  # The fronts first (they hang up their callers), then the links, then the
  # broker. Each is asked as a service manager asks.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill -TERM "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap stop INT TERM EXIT

# Waits until a log file holds a text; the process that writes it must still run.
wait_for_log() {  # file text pid what
  for _ in $(seq 100); do
    grep -qF -- "$2" "$1" 2>/dev/null && return 0
    kill -0 "$3" 2>/dev/null || break
    sleep 0.1
  done
  echo "link-demo: $4 did not start:" >&2
  cat "$1" >&2
  exit 1
}

# Everything from scratch each time: the boards, their players and the
# broker's memory.
rm -rf "$demo"
mkdir -p "$demo/broker"

# The broker: no anonymous clients, one account per board (the user name is
# the board id), the ACL that lets each board publish only under its own id.
cat >"$demo/broker/passwd" <<EOF
dragon:dragon-demo
rest:rest-demo
EOF
chmod 600 "$demo/broker/passwd"
mosquitto_passwd -U "$demo/broker/passwd"
cat >"$demo/broker/acl" <<EOF
pattern read $network/boards/+/lines
pattern read $network/boards/+/who
pattern write $network/boards/%u/lines
pattern write $network/boards/%u/who
pattern read $network/whisper/%u/+
pattern write $network/whisper/+/%u
EOF
cat >"$demo/broker/mosquitto.conf" <<EOF
per_listener_settings false
allow_anonymous false
password_file $demo/broker/passwd
acl_file $demo/broker/acl
persistence true
set_tcp_nodelay true
persistence_location $demo/broker/
log_dest file $demo/broker/mosquitto.log
user $(id -un)
listener $broker_port 127.0.0.1
EOF
"$mosquitto" -c "$demo/broker/mosquitto.conf" 2>>"$demo/broker/mosquitto.log" &
pids+=($!)
wait_for_log "$demo/broker/mosquitto.log" "running" "$!" "the broker on 127.0.0.1:$broker_port"

# One board: its LORD directory (drive L: for its nodes, so they see a short
# LORD directory), its link's configuration and password, its link and its
# front.
board() {  # dir id name password front_port
  local dir=$demo/$1
  export QUORBAR_DRIVE_L=$dir
  "$lordsim" init "$dir" --nodes 4 >/dev/null
  printf '%s\n' "$4" >"$dir/barlink.pass"
  chmod 600 "$dir/barlink.pass"
  cat >"$dir/barlink.conf" <<EOF
# The link of $3: the demo broker on this machine (no TLS on loopback).
broker_host = 127.0.0.1
broker_port = $broker_port
username = $2
password_file = barlink.pass
network = $network
board_id = $2
board_name = $3
EOF
  # Its log is its standard error; nothing of it belongs on this terminal.
  (cd "$dir" && exec "$barlink") >/dev/null 2>"$dir/barlink.log" &
  pids+=($!)
  wait_for_log "$dir/barlink.log" "connected to" "$!" "the link of $3"
  "$lordsim" serve "$dir" --port "$5" --quorbar "$quorbar" 2>"$dir/front.log" &
  pids+=($!)
  wait_for_log "$dir/front.log" "listening on" "$!" "the front of $3 on port $5"
}
board dragon dragon "Dragon's Lair" dragon-demo "$port_a"
board rest rest "Quorvan's Rest" rest-demo "$port_b"

cat <<EOF

Two boards are up, joined through the broker on 127.0.0.1:$broker_port:
  telnet 127.0.0.1 $port_a     a caller of Dragon's Lair
  telnet 127.0.0.1 $port_b     a caller of Quorvan's Rest
Give a name, then chat; %LIST lists both boards' players, and
%WHIS Name@Quorvan hi whispers across. Ctrl-C stops everything.
The logs of the links and the fronts follow.

EOF
tail -n +1 -F "$demo/dragon/barlink.log" "$demo/dragon/front.log" \
  "$demo/rest/barlink.log" "$demo/rest/front.log" &
pids+=($!)
wait "${pids[@]}"
