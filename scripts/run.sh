#!/usr/bin/env bash
# The main job: records a demo experiment with the acquisition simulator and opens it in the viewer.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
echo "The main job (the acquisition simulator and the demo recording) is not part of this version yet."
exit 1
