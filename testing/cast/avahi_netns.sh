#!/usr/bin/env bash
# A private mDNS network for the discovery test: a network namespace with only
# its loopback, a D-Bus system bus of its own and an avahi-daemon on it that
# publishes one cast receiver. Nothing leaves the namespace.
#
#   avahi_netns.sh start <dir> <service name> <port> [txt...]
#       prints the bus address on success; exits 77 when this machine cannot
#       make the namespace (not root, no privileges, tools missing)
#   avahi_netns.sh stop <dir>
set -uo pipefail
action="$1"
dir="$2"

unavailable() {
  echo "$1" >&2
  exit 77
}

stop() {
  for p in publish avahi dbus; do
    [ -f "$dir/$p.pid" ] && kill "$(cat "$dir/$p.pid")" 2>/dev/null
  done
  sleep 0.2
  [ -f "$dir/ns" ] && ip netns del "$(cat "$dir/ns")" 2>/dev/null
  rm -f "$dir/ns" "$dir"/*.pid
  return 0
}

if [ "$action" = stop ]; then
  stop
  exit 0
fi

name="$3"
port="$4"
shift 4
[ "$(id -u)" = 0 ] || unavailable "creating a network namespace needs root"
for tool in ip dbus-daemon avahi-daemon avahi-publish; do
  command -v "$tool" >/dev/null || unavailable "$tool is not installed"
done
ns="oskelu-cast-$$"
ip netns add "$ns" 2>"$dir/netns.err" || unavailable "cannot create a network namespace: $(cat "$dir/netns.err")"
echo "$ns" >"$dir/ns"
inside() { ip netns exec "$ns" "$@"; }
inside ip link set lo up multicast on && inside ip route add 224.0.0.0/4 dev lo ||
  { stop; unavailable "cannot set up multicast on the namespace's loopback"; }

bus="unix:path=$dir/bus"
cat >"$dir/dbus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>$bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
cat >"$dir/avahi.conf" <<CONF
[server]
host-name=oskelu-cast-test
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
CONF

# `ip netns exec` runs its command as a child: each one writes its own pid.
inside sh -c 'echo $$ >"$1/dbus.pid" && exec dbus-daemon --config-file="$1/dbus.conf" --nofork --nopidfile' \
  sh "$dir" >/dev/null 2>"$dir/dbus.log" &
for _ in $(seq 100); do [ -S "$dir/bus" ] && break; sleep 0.05; done
[ -S "$dir/bus" ] || { stop; echo "dbus-daemon did not start: $(cat "$dir/dbus.log")" >&2; exit 1; }

export DBUS_SYSTEM_BUS_ADDRESS="$bus"
# The daemon's pid file lives in a folder of our own, so that a system daemon
# elsewhere is no obstacle.
mkdir -p "$dir/run" /run/avahi-daemon
inside sh -c 'mount --bind "$1/run" /run/avahi-daemon && echo $$ >"$1/avahi.pid" &&
  exec avahi-daemon --no-drop-root --no-chroot --no-rlimits -f "$1/avahi.conf"' \
  sh "$dir" >"$dir/avahi.log" 2>&1 &

# Publishing fails until the daemon is up: try again for a while.
for _ in $(seq 50); do
  avahi-publish -s "$name" _googlecast._tcp "$port" "$@" >"$dir/publish.log" 2>&1 &
  echo $! >"$dir/publish.pid"
  for _ in $(seq 10); do
    grep -q "Established" "$dir/publish.log" && { echo "$bus"; exit 0; }
    kill -0 "$(cat "$dir/publish.pid")" 2>/dev/null || break
    sleep 0.1
  done
  kill "$(cat "$dir/publish.pid")" 2>/dev/null
  wait "$(cat "$dir/publish.pid")" 2>/dev/null
  sleep 0.1
done
echo "the service was not published: $(cat "$dir/publish.log") $(cat "$dir/avahi.log")" >&2
stop
exit 1
