// Figures of the web page (run scripts/build-web.sh first; the browser test's packages must be
// installed, as scripts/test-web.sh does): the site's size, the time to the first picture,
// the whole show on the capture clock in chromium against the native tool, and a full run
// with sound: underruns and the CPU the browser used. Prints figures; checks nothing.
//   node bench/web_bench.mjs [--quick]     (--quick leaves out the full 50 s run)
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { gzipSync } from 'node:zlib';

import { CAPTURE_TOOL, NATIVE_DIR, SITE_DIR, launchBrowser, openPage, startServer, waitFor } from '../tests/web/helpers.mjs';

// The module's capture clock compiled natively (built with the native build's benchmarks).
const CLOCK_BENCH = path.join(NATIVE_DIR, 'bin/bench_web_clock');

const quick = process.argv.includes('--quick');
const say = (text) => process.stdout.write(`${text}\n`);
const ms = (value) => `${value.toFixed(0)} ms`;

// ---- size -----------------------------------------------------------------------------------
let raw = 0;
let packed = 0;
for (const name of readdirSync(SITE_DIR).sort()) {
  const bytes = readFileSync(path.join(SITE_DIR, name));
  const gz = gzipSync(bytes, { level: 9 }).length;
  raw += bytes.length;
  packed += gz;
  say(`site  ${name.padEnd(16)} ${String(bytes.length).padStart(8)} bytes, gzipped ${String(gz).padStart(7)}`);
}
say(`site  all files        ${String(raw).padStart(8)} bytes, gzipped ${String(packed).padStart(7)} (${(packed / 1024).toFixed(0)} KB)`);

// ---- CPU time of this process's children (the browser), in seconds per kind of process ----
const TICKS_PER_SECOND = 100;
function browserCpuSeconds() {
  const parents = new Map();
  const cpu = new Map();
  const kinds = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'latin1');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(entry), Number(fields[1]));
      cpu.set(Number(entry), (Number(fields[11]) + Number(fields[12])) / TICKS_PER_SECOND);
      const kind = /--type=([a-z-]+)/.exec(readFileSync(`/proc/${entry}/cmdline`, 'latin1'));
      kinds.set(Number(entry), kind ? kind[1] : 'browser');
    } catch {
      // gone meanwhile
    }
  }
  const total = { all: 0 };
  for (const [pid, seconds] of cpu) {
    for (let p = parents.get(pid); p !== undefined && p > 1; p = parents.get(p)) {
      if (p === process.pid) {
        total.all += seconds;
        total[kinds.get(pid)] = (total[kinds.get(pid)] ?? 0) + seconds;
        break;
      }
    }
  }
  return total;
}

const server = await startServer();
const browser = await launchBrowser();
try {
  // ---- time to the first picture ------------------------------------------------------------
  const loads = [];
  for (let i = 0; i < 5; ++i) {
    const { context, page } = await openPage(browser, server.url);
    await waitFor(page, () => window.flameshow.stillAt > 0 && window.flameshow.compiledAt > 0);
    await page.click('#start');
    await waitFor(page, () => window.flameshow.frames > 0);
    loads.push(await page.evaluate(() => ({
      still: window.flameshow.stillAt,
      compiled: window.flameshow.compiledAt,
      firstFrame: window.flameshow.firstFrameAt - window.flameshow.startedAt,
    })));
    await context.close();
  }
  const median = (key) => loads.map((l) => l[key]).sort((a, b) => a - b)[Math.floor(loads.length / 2)];
  say(`load  navigation to the still on the stage: ${ms(median('still'))} (median of ${loads.length})`);
  say(`load  navigation to the module compiled:    ${ms(median('compiled'))}`);
  say(`load  click to the show's first frame:      ${ms(median('firstFrame'))} (sound opened, machine made, start-up)`);

  // ---- the capture clock: chromium against native -------------------------------------------
  const { context, page } = await openPage(browser, server.url);
  await waitFor(page, () => window.flameshow.compiledAt > 0);
  // Taken in turns, so both meet the same load on the machine; the best of five each.
  const scratch = mkdtempSync(path.join(tmpdir(), 'flameshow-bench-'));
  const web = [];
  const native = [];
  const oneThread = [];
  for (let i = 0; i < 5; ++i) {
    web.push(await page.evaluate(async () => {
      // One compiled module for all runs, as the page keeps it.
      window.benchModule ??= await WebAssembly.compileStreaming(fetch('flameshow.wasm'));
      return new Promise((resolve) => {
        const lines = [];
        const started = performance.now();
        createFlameshow({
          arguments: ['--bench'],
          instantiateWasm(imports, done) {
            WebAssembly.instantiate(window.benchModule, imports).then((instance) => done(instance, window.benchModule));
            return {};
          },
          print: (text) => lines.push(text),
          onExit: () => resolve({ text: lines.join(' '), wall: performance.now() - started }),
        });
      });
    }));
    const started = performance.now();
    const run = spawnSync(CAPTURE_TOOL, ['--digests', path.join(scratch, 'show.digests'), '--quiet', '--force']);
    if (run.status !== 0) throw new Error(`${CAPTURE_TOOL} failed`);
    native.push(performance.now() - started);
    if (existsSync(CLOCK_BENCH)) {
      const clock = spawnSync(CLOCK_BENCH, [], { encoding: 'utf8' });
      if (clock.status !== 0) throw new Error(`${CLOCK_BENCH} failed`);
      oneThread.push(Number(/([\d.]+) ms/.exec(clock.stdout)[1]));
    }
  }
  await context.close();
  rmSync(scratch, { recursive: true, force: true });
  const webShows = web.map((w) => Number(/([\d.]+) ms/.exec(w.text)[1]));
  const webShow = Math.min(...webShows);
  const webWall = Math.min(...web.map((w) => w.wall));
  const nativeWall = Math.min(...native);
  say(`clock ${web[0].text.replace(/, [\d.]+ ms$/, '')}`);
  say(`clock chromium: the show ${ms(webShow)}, with the module's start ${ms(webWall)} (best of 5; the first run ${ms(webShows[0])})`);
  say(`clock native flameshow-capture --digests, whole process: ${ms(nativeWall)} (best of 5)`);
  say(`clock chromium / native: ${(webShow / nativeWall).toFixed(2)} (the show alone against the whole native process)`);
  if (oneThread.length > 0) {
    // The same work as the module's: one thread, where the native tool renders the chip on its own.
    const best = Math.min(...oneThread);
    say(`clock native on one thread as the module runs (bench_web_clock): ${ms(best)} (best of 5); chromium / that: ${(webShow / best).toFixed(2)}`);
  }

  // ---- a whole run with sound ---------------------------------------------------------------
  if (!quick) {
    const { context: runContext, page: runPage } = await openPage(browser, server.url);
    await waitFor(runPage, () => window.flameshow.state === 'ready' && window.flameshow.compiledAt > 0);
    await runPage.click('#start');
    await waitFor(runPage, () => window.flameshow.frames > 0);
    const cpuBefore = browserCpuSeconds();
    const wallBefore = performance.now();
    await waitFor(runPage, () => window.flameshow.state === 'ended', undefined, 120000);
    const wall = (performance.now() - wallBefore) / 1000;
    const cpuAfter = browserCpuSeconds();
    const cpu = cpuAfter.all - cpuBefore.all;
    const run = await runPage.evaluate(() => window.flameshow);
    const out = run.output;
    const late = out.underruns.filter((t) => t - out.startedAt > 0.2).length;
    say(`run   ${run.frames} frames, ${run.ticks} ticks, every frame one tick after the last: ${run.inStep}; ${wall.toFixed(1)} s`);
    say(`run   sound ${run.sound}: ${out.underrunCount} underruns in all, ${late} after the first 200 ms`);
    say(`run   the output's latency to the speakers, as the browser gives it: ${ms(run.latency * 1000)} (frames wait for it)`);
    say(`run   browser CPU while playing: ${cpu.toFixed(1)} s in ${wall.toFixed(1)} s = ${((100 * cpu) / wall).toFixed(0)} % of one core (all its processes, headless, no GPU)`);
    const parts = Object.keys(cpuAfter).filter((k) => k !== 'all')
      .map((k) => `${k} ${((100 * (cpuAfter[k] - (cpuBefore[k] ?? 0))) / wall).toFixed(0)} %`);
    say(`run   of which ${parts.join(', ')}`);
    await runContext.close();
  }
} finally {
  await browser.close();
  server.stop();
}
