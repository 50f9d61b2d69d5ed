// The web module on the capture clock, under node, against the stored digests of the native
// show: every frame's screen and DAC and every tick's chip samples and writes.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { MODULE_JS, SOURCE_DIR } from './helpers.mjs';

// Runs the module's main with `args` in a node of its own (the module ends its process).
function runModule(args) {
  const run = spawnSync(process.execPath, [path.join(SOURCE_DIR, 'tests/web/run_module.cjs'), MODULE_JS, ...args], {
    encoding: 'utf8',
    maxBuffer: 64 << 20,
  });
  return { code: run.status, text: run.stdout, errors: run.stderr };
}

// The first line where two digest files part, with its neighbours.
function firstDifference(actual, expected) {
  const a = actual.split('\n');
  const e = expected.split('\n');
  for (let i = 0; i < Math.max(a.length, e.length); ++i) {
    if (a[i] !== e[i]) return `line ${i + 1}:\n  web:    ${a[i]}\n  native: ${e[i]}`;
  }
  return null;
}

const runs = [
  { name: 'show', args: [] },
  { name: 'esc-at-500', args: ['--key', '500:esc'] },
];

for (const run of runs) {
  test(`the web module gives the native digests of every frame and tick (${run.name})`, () => {
    const expected = readFileSync(path.join(SOURCE_DIR, 'tests/golden', `${run.name}.digests`), 'utf8');
    const { code, text, errors } = runModule(['--digests', ...run.args]);
    assert.equal(code, 0, errors);
    assert.equal(firstDifference(text, expected), null);
    assert.ok(text.includes('\nframe 2520 ') || run.name !== 'show', 'the whole show ran');
  });
}

test('the web module refuses an argument it does not know', () => {
  const { code, errors } = runModule(['--digests', '--frames', 'x']);
  assert.equal(code, 2);
  assert.match(errors, /unknown argument '--frames'/);
});
