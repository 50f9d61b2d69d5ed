#!/usr/bin/env bash
# Serves the built site (build-web/site/) on http://127.0.0.1:8000/ and opens it in the browser.
# Options go to web/serve.mjs: --port N, or a folder to serve instead.
set -euo pipefail
cd "$(dirname "$0")/.."
exec node web/serve.mjs --open "$@"
