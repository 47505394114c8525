#!/usr/bin/env bash
# The random-kill test of the headless mode, run by hand for many rounds (CTest runs a few):
#
#   tests/engine/kill_soak.sh [ROUNDS [SEED]]
#
# ROUNDS defaults to 40; a SEED printed by a failed run repeats its kill moments. Needs a build
# in build/.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
export CLIPWAGON_KILL_ROUNDS=${1:-40}
if [ -n "${2:-}" ]; then
  export CLIPWAGON_KILL_SEED=$2
fi
exec "$top/build/tests/test_engine" \
  --gtest_filter='HeadlessKilledAtRandom.NothingIsLostAndEveryRecordingIsPublishedOnce'
