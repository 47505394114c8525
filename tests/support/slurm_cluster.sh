#!/usr/bin/env bash
# Runs a one-node Slurm cluster on this machine for the tests and benchmarks, with everything it
# keeps inside FOLDER: munge with a key of its own, slurmctld and slurmd on free ports, the node's
# resources as this machine has them, state, spool, logs and the generated slurm.conf.
#
#   slurm_cluster.sh FOLDER
#
# Prints "ready PATH-OF-SLURM.CONF" once jobs can run, then keeps the cluster (taking commands
# that stop and start its daemons, below) until its standard input closes: the caller closes it, or the caller has died. Then every job is cancelled and the
# daemons stop. The daemons also get SIGTERM if this script is killed, so nothing outlives it.
# Must run as root (slurmd starts jobs as their users).
set -euo pipefail

folder=$(realpath "$1")
mkdir -p "$folder"/{munge,state,spool,log}
chmod 0700 "$folder/munge"
conf=$folder/slurm.conf
node=$(hostname -s)
user=$(id -un)
daemons=()

stop_all() {
  trap - EXIT
  if [ -f "$conf" ] && [ ${#daemons[@]} -ge 3 ]; then
    SLURM_CONF=$conf timeout 30 scancel --user="$user" 2>/dev/null || true
    for _ in $(seq 150); do
      [ -z "$(SLURM_CONF=$conf timeout 10 squeue -h --user="$user" -o %i 2>/dev/null)" ] && break
      sleep 0.2
    done
  fi
  for ((i = ${#daemons[@]} - 1; i >= 0; i--)); do
    kill -TERM "${daemons[i]}" 2>/dev/null || true
    timeout 30 tail --pid="${daemons[i]}" -f /dev/null || kill -KILL "${daemons[i]}" 2>/dev/null || true
  done
}
trap stop_all EXIT

# Runs a daemon in the foreground as a child that gets SIGTERM when this script dies.
start_daemon() {
  local name=$1
  shift
  setpriv --pdeathsig TERM "$@" >"$folder/log/$name.out" 2>&1 </dev/null &
  daemons+=($!)
}

wait_for() {
  local what=$1
  shift
  for _ in $(seq 1200); do
    if "$@"; then
      return 0
    fi
    sleep 0.1
  done
  echo "$what did not come up; logs in $folder/log" >&2
  exit 1
}

node_is_idle() {
  sinfo -h -o %t 2>/dev/null | grep -qx idle
}

# Two ports that nothing listens on now (perl-base is in every Debian system).
free_ports() {
  perl -MIO::Socket::INET -e 'my @s = map { IO::Socket::INET->new(Listen => 1,
    LocalAddr => "127.0.0.1", LocalPort => 0) or die } 1 .. 2;
    print join(" ", map { $_->sockport } @s), "\n"'
}

dd if=/dev/urandom of="$folder/munge/munge.key" bs=1024 count=1 status=none
chmod 0400 "$folder/munge/munge.key"
start_daemon munged munged --foreground --force --key-file="$folder/munge/munge.key" \
  --socket="$folder/munge/munge.socket" --pid-file="$folder/munge/munged.pid" \
  --seed-file="$folder/munge/munged.seed" --log-file="$folder/log/munged.log"

read -r ctld_port slurmd_port < <(free_ports)
# "NodeName=vm CPUs=2 Boards=1 ... RealMemory=24105": what slurmd finds on this machine.
resources=$(slurmd -C | sed -n '1s/^NodeName=[^ ]* //p')
cat >"$conf" <<CONF
ClusterName=clipwagon-test
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=$user
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$folder/munge/munge.socket
StateSaveLocation=$folder/state
SlurmdSpoolDir=$folder/spool
SlurmctldPidFile=$folder/slurmctld.pid
SlurmdPidFile=$folder/slurmd.pid
SlurmctldLogFile=$folder/log/slurmctld.log
SlurmdLogFile=$folder/log/slurmd.log
ProctrackType=proctrack/pgid
TaskPlugin=task/none
SwitchType=switch/none
MpiDefault=none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
JobCompType=jobcomp/none
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
ReturnToService=2
NodeName=$node NodeAddr=127.0.0.1 $resources State=UNKNOWN
PartitionName=clipwagon Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF

export SLURM_CONF=$conf
wait_for munged test -S "$folder/munge/munge.socket"
start_daemon slurmctld slurmctld -D -f "$conf"
start_daemon slurmd slurmd -D -f "$conf" -N "$node"
wait_for "The node" node_is_idle

echo "ready $conf"
# Each line on standard input stops or starts a daemon, for the tests of a failing cluster:
# "stop slurmctld", "kill slurmd" (SIGKILL, its jobs' steps left running), "start slurmd". Each
# is answered with "done" once it took effect.
declare -A index=([slurmctld]=1 [slurmd]=2)
while read -r verb name; do
  i=${index[$name]:-}
  case "$verb" in
    stop | kill)
      if [ -n "$i" ]; then
        signal=TERM
        [ "$verb" = kill ] && signal=KILL
        kill -"$signal" "${daemons[i]}" 2>/dev/null || true
        timeout 30 tail --pid="${daemons[i]}" -f /dev/null || true
      fi
      ;;
    start)
      if [ -n "$i" ]; then
        if [ "$name" = slurmd ]; then
          start_daemon slurmd slurmd -D -f "$conf" -N "$node"
        else
          start_daemon slurmctld slurmctld -D -f "$conf"
        fi
        daemons[i]=${daemons[-1]}
        unset 'daemons[-1]'
      fi
      ;;
  esac
  echo done
done
