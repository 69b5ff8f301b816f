#!/usr/bin/env bash
# Gives a build folder that has never run its tests the times tests/test_costs.txt keeps, so that
# ctest starts the longest tests first instead of meeting them last as the run's tail. After one
# run ctest keeps its own times there. To refresh the kept ones after a quick and a long run:
#   cp build/Testing/Temporary/CTestCostData.txt tests/test_costs.txt
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:?usage: tools/test_costs.sh BUILD_DIR}
costs="$dir/Testing/Temporary/CTestCostData.txt"
[ -s "$costs" ] && exit 0
mkdir -p "$(dirname "$costs")"
cp tests/test_costs.txt "$costs"
