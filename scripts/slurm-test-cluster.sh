#!/usr/bin/env bash
# A throw-away one-node Slurm cluster on the loopback address, for the farm tests and
# for trying lumivo-farm by hand. Runs as root, without systemd: munged, slurmctld and
# slurmd with their key, configuration, state, spool and logs under one folder, on ports
# of their own, so that it never touches a real cluster on the same machine.
#
#   scripts/slurm-test-cluster.sh start [DIR]   prints: export SLURM_CONF=DIR/slurm.conf
#   scripts/slurm-test-cluster.sh stop DIR      stops exactly what start started
#
# DIR is created when not given (under $TMPDIR). The client commands find the cluster
# through SLURM_CONF; the configuration names munge's socket, so they need nothing more.
# Environment: LUMIVO_TEST_NODE (node name, default the short host name) and
# LUMIVO_TEST_CPUS (CPUs the node offers, default all).
set -euo pipefail

die() {
  echo "slurm-test-cluster: $*" >&2
  exit 1
}

# A TCP port nobody uses, from a range that Linux does not hand out on its own. Read
# from /proc, since a minimal machine may lack ss and netstat.
free_port() {
  local used port
  used=$(awk 'NR > 1 { split($2, a, ":"); print a[2] }' /proc/net/tcp /proc/net/tcp6 2>/dev/null | sort -u)
  for _ in $(seq 200); do
    port=$((20000 + RANDOM % 12000))
    grep -qx "$(printf '%04X' "$port")" <<<"$used" || { echo "$port"; return; }
  done
  die "no free TCP port found"
}

# Waits until the command succeeds, for at most $1 tenths of a second.
wait_for() {
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

show_logs() {
  local dir=$1
  for log in "$dir"/log/*.log; do
    [ -f "$log" ] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }
  done
}

start() {
  [ "$(id -u)" -eq 0 ] || die "must run as root (the daemons switch users and own the key)"
  for program in munged slurmctld slurmd scontrol sinfo; do
    command -v "$program" >/dev/null || die "$program is not installed (bash scripts/install-deps.sh farm)"
  done
  local dir=${1:-}
  if [ -z "$dir" ]; then
    dir=$(mktemp -d "${TMPDIR:-/tmp}/lumivo-slurm.XXXXXX")
  else
    mkdir -p "$dir"
  fi
  # The daemons change directory, so every path in the configuration is absolute.
  dir=$(cd "$dir" && pwd -P)
  [ ! -e "$dir/slurm.conf" ] || die "$dir already holds a cluster; stop it first"
  mkdir -p "$dir"/{munge,state,spool,log,run}
  # Clients reach munged's socket through every folder above it; the key itself is 0400.
  chmod 0755 "$dir" "$dir/munge"

  local node=${LUMIVO_TEST_NODE:-$(hostname -s)}
  local cpus=${LUMIVO_TEST_CPUS:-$(nproc)}
  local ctld_port slurmd_port
  ctld_port=$(free_port)
  slurmd_port=$(free_port)
  [ "$ctld_port" != "$slurmd_port" ] || slurmd_port=$((ctld_port + 1))

  # munged refuses a key that anyone else could read.
  dd if=/dev/urandom of="$dir/munge/munge.key" bs=1024 count=1 status=none
  chmod 0400 "$dir/munge/munge.key"
  local socket=$dir/munge/munge.socket
  # --force: the caller's folder may be private (mkdtemp makes 0700); only root uses this socket.
  munged --force --socket="$socket" --key-file="$dir/munge/munge.key" --pid-file="$dir/run/munged.pid" \
    --log-file="$dir/log/munged.log" --seed-file="$dir/munge/munged.seed" \
    || { show_logs "$dir"; die "munged did not start"; }

  cat >"$dir/slurm.conf" <<EOF
# One-node test cluster made by scripts/slurm-test-cluster.sh; removed by its stop.
ClusterName=lumivotest
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/run/slurmctld.pid
SlurmdPidFile=$dir/run/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
PlugStackConfig=$dir/plugstack.conf
# The cgroup plugins fail on these machines; these two need nothing from the kernel.
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SchedulerType=sched/backfill
# Start jobs as they arrive, not in batches every few seconds.
SchedulerParameters=batch_sched_delay=0,sched_min_interval=0
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
# Finished jobs stay visible to squeue and scontrol long enough for a test to read them.
MinJobAge=600
SlurmctldTimeout=30
SlurmdTimeout=30
InactiveLimit=0
KillWait=2
NodeName=$node NodeAddr=127.0.0.1 NodeHostname=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=test Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF
  : >"$dir/plugstack.conf"
  echo "$node" >"$dir/run/node"
  export SLURM_CONF=$dir/slurm.conf

  # Started in the foreground of a background shell, so that $! is the daemon itself.
  slurmctld -D -i -f "$SLURM_CONF" >>"$dir/log/slurmctld.out" 2>&1 &
  echo $! >"$dir/run/slurmctld.started"
  wait_for 100 scontrol ping || { show_logs "$dir"; die "slurmctld did not answer"; }
  slurmd -D -N "$node" -f "$SLURM_CONF" >>"$dir/log/slurmd.out" 2>&1 &
  echo $! >"$dir/run/slurmd.started"
  wait_for 200 node_idle "$node" || { show_logs "$dir"; die "node $node did not become idle"; }
  echo "export SLURM_CONF=$SLURM_CONF"
}

node_idle() {
  [ "$(sinfo -h -n "$1" -o %t)" = idle ]
}

# The step daemons slurmd started for this cluster: each holds a socket in the spool
# folder. Only processes named slurmstepd are candidates; the socket decides.
step_daemons() {
  local dir=$1 inodes pid
  inodes=$(awk -v dir="$dir/" 'index($8, dir) == 1 { print "socket:[" $7 "]" }' /proc/net/unix)
  [ -n "$inodes" ] || return 0
  local comm name
  for comm in /proc/[0-9]*/comm; do
    read -r name <"$comm" 2>/dev/null || continue
    [ "$name" = slurmstepd ] || continue
    pid=${comm#/proc/}
    pid=${pid%/comm}
    readlink /proc/"$pid"/fd/* 2>/dev/null | grep -qxF "$inodes" && echo "$pid"
  done
  return 0
}

no_step_daemons() {
  [ -z "$(step_daemons "$1")" ]
}

# The process still runs and its command line names the cluster's folder (an id alone may
# have been reused since).
ours() {
  local pid=$1 dir=$2
  [ -n "$pid" ] && [ -r "/proc/$pid/cmdline" ] && tr '\0' '\n' <"/proc/$pid/cmdline" | grep -qF "$dir/"
}

stop_pids() {
  local pids=("$@")
  [ ${#pids[@]} -gt 0 ] || return 0
  kill -TERM "${pids[@]}" 2>/dev/null || true
  for _ in $(seq 50); do
    local alive=()
    for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive+=("$pid"); done
    [ ${#alive[@]} -eq 0 ] && return 0
    sleep 0.1
  done
  kill -KILL "${pids[@]}" 2>/dev/null || true
}

stop() {
  local dir=${1:-}
  [ -n "$dir" ] || die "stop needs the cluster's folder"
  dir=$(cd "$dir" && pwd -P)
  [ -f "$dir/slurm.conf" ] || die "$dir holds no test cluster"
  export SLURM_CONF=$dir/slurm.conf
  # Jobs first, so that their step daemons end their tasks and exit on their own.
  if [ -f "$dir/run/slurmctld.started" ] && kill -0 "$(cat "$dir/run/slurmctld.started")" 2>/dev/null; then
    timeout 5 scancel --full --quiet --user=root 2>/dev/null || true
    wait_for 30 no_step_daemons "$dir" || true
  fi
  local pids=()
  mapfile -t pids < <(step_daemons "$dir")
  local pid
  for name in slurmd slurmctld; do
    pid=$(cat "$dir/run/$name.started" 2>/dev/null || true)
    ours "$pid" "$dir" && pids+=("$pid")
  done
  # All at once: nothing of this cluster needs to outlive the others.
  pid=$(cat "$dir/run/munged.pid" 2>/dev/null || true)
  ours "$pid" "$dir" && pids+=("$pid")
  stop_pids "${pids[@]}"
  # Only what start made: the folder may be the caller's.
  rm -rf "${dir:?}"/{munge,state,spool,log,run} "$dir/slurm.conf" "$dir/plugstack.conf"
  rmdir "$dir" 2>/dev/null || true
}

case ${1:-} in
  start) start "${2:-}" ;;
  stop) stop "${2:-}" ;;
  *) die "usage: $0 start [DIR] | stop DIR" ;;
esac
