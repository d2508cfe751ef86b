#!/bin/sh
# A throw-away ssh-agent for the SSH2 tests.
#
#   agent.sh start STATE_DIR NAME [KEY_FILE...]   start (or restart) the agent
#                                                  NAME holding those keys
#   agent.sh stop  STATE_DIR NAME                  stop it
#
# The agent's socket is STATE_DIR/agent-NAME/agent.sock and its pid file
# agent.pid beside it; it is stopped by that pid only. Needs ssh-agent and
# ssh-add (Debian's openssh-client); without them it prints why and exits 1.
set -eu

usage() { echo "usage: $0 start|stop STATE_DIR NAME [KEY_FILE...]" >&2; exit 2; }
[ $# -ge 3 ] || usage
CMD=$1
STATE=$(realpath -m "$2")
NAME=$3
shift 3
case $NAME in *[!A-Za-z0-9_-]*|'') usage ;; esac
RUN=$STATE/agent-$NAME

FIXTURE_SCRIPT=agent.sh
. "$(dirname "$0")/common.sh"

stop() {
    stop_pidfile "$RUN/agent.pid" ssh-agent
    rm -f "$RUN/agent.sock"
}

start() {
    command -v ssh-agent >/dev/null && command -v ssh-add >/dev/null ||
        { echo "agent.sh: ssh-agent and ssh-add are needed" >&2; exit 1; }
    mkdir -p "$RUN"
    stop
    # It forks and prints the pid of the agent that stays.
    out=$(ssh-agent -s -a "$RUN/agent.sock" 9>&-)
    pid=$(printf '%s\n' "$out" | sed -n 's/^SSH_AGENT_PID=\([0-9]*\);.*/\1/p')
    [ -n "$pid" ] || { echo "agent.sh: ssh-agent did not start: $out" >&2; exit 1; }
    echo "$pid" >"$RUN/agent.pid"
    for key in "$@"; do
        SSH_AUTH_SOCK=$RUN/agent.sock ssh-add -q "$key" </dev/null
    done
}

case $CMD in
start) start "$@" ;;
stop) stop ;;
*) usage ;;
esac
