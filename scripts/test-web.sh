#!/usr/bin/env bash
# Tests the web build (run scripts/build-web.sh first): the module on the capture clock under
# node against the native digests, and the site in Debian's chromium, driven by playwright-core
# from the committed lockfile (no browser download). Installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build-web/site/index.html ] || [ ! -f build-web/wasm/bin/flameshow.js ]; then
  echo "test-web: no web build; run scripts/build-web.sh first" >&2
  exit 1
fi
if ! command -v chromium >/dev/null 2>&1 && [ -z "${CHROMIUM:-}" ]; then
  scripts/setup.sh web-tests
fi
if [ ! -d tests/web/node_modules/playwright-core ]; then
  (cd tests/web && npm ci --no-audit --no-fund --ignore-scripts)
fi
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
node --test --test-concurrency=1 tests/web/
