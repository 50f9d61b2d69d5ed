// The built site in Debian's chromium, served from 127.0.0.1: the start, the frames against
// the native ones, the sound, the keys, the end, and the show without sound.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import {
  SITE_DIR, STILL_FRAME, captureNativeFrames, captureNativeSound, decodePalettedPng, launchBrowser, listenAt48kHz,
  openPage, pictureDifference, readStage, soundSent, startServer, waitFor,
} from './helpers.mjs';

const NATIVE_FRAMES = 400;  // frames compared against the page while it plays in step

let server;
let browser;
let native;

before(async () => {
  native = captureNativeFrames(NATIVE_FRAMES);
  server = await startServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  server?.stop();
  native?.remove();
});

// Everything the page asked for came from the server it was opened from.
function assertOnlyLocalRequests(log) {
  assert.ok(log.requests.length > 0);
  const elsewhere = log.requests.filter((url) => !url.startsWith(server.url));
  assert.deepEqual(elsewhere, []);
}

function assertCleanConsole(log) {
  assert.deepEqual(log.errors, []);
  assert.deepEqual(log.console, []);
}

// The stage shows the native frame it claims to show, when every frame so far came one
// tick after the one before (as on the capture clock). Returns whether it could compare.
async function assertStageMatchesNative(page) {
  const shot = await readStage(page);
  if (!shot.inStep || shot.frameIndex < 0 || shot.frameIndex >= NATIVE_FRAMES) return false;
  assert.equal(pictureDifference(shot.rgb, native.frame(shot.frameIndex)), null, `frame ${shot.frameIndex}`);
  return true;
}

test('the page plays the show: still, start, native frames, sound, ESC to the finale and to the end', async () => {
  const { context, page, log } = await openPage(browser, server.url, listenAt48kHz);
  try {
    // The start: a still of the show itself and the call to start.
    await waitFor(page, () => window.flameshow.state === 'ready');
    assert.equal(await page.locator('#start').textContent(), 'click or press a key to start');
    assert.ok(await page.locator('#start').isVisible());
    const still = decodePalettedPng(readFileSync(path.join(SITE_DIR, 'still.png')));
    await waitFor(page, () => document.getElementById('still').complete);
    const poster = await readStage(page);
    assert.equal(pictureDifference(poster.rgb, still.rgb), null, 'the still on the stage');
    assert.equal(pictureDifference(still.rgb, captureNativeFrames(STILL_FRAME + 1).frame(STILL_FRAME)), null);

    // The first frame after the click, and the frames after it, as the native capture's.
    await page.click('#start');
    await waitFor(page, () => window.flameshow.frames > 0);
    assert.ok(await assertStageMatchesNative(page), 'the first frames come one per tick');
    assert.equal(await page.locator('#start').isVisible(), false);
    let compared = 0;
    for (const frame of [60, 150, 300]) {
      await waitFor(page, (n) => window.flameshow.frames > n, frame);
      if (await assertStageMatchesNative(page)) compared++;
    }
    const inStep = await page.evaluate(() => window.flameshow.inStep);
    if (inStep) assert.equal(compared, 3);

    // Fullscreen on F and on a double-click; neither reaches the show as a key.
    await page.keyboard.press('f');
    await waitFor(page, () => document.fullscreenElement === document.getElementById('player'));
    await page.keyboard.press('f');
    await waitFor(page, () => document.fullscreenElement === null);
    await page.dblclick('#stage');
    await waitFor(page, () => document.fullscreenElement !== null);
    await page.click('#fullscreen');
    await waitFor(page, () => document.fullscreenElement === null);
    assert.equal(await page.evaluate(() => window.flameshow.state), 'playing');

    // The sound reaches the output.
    const status = await page.evaluate(() => ({ sound: window.flameshow.sound, output: window.flameshow.output }));
    assert.equal(status.sound, true);
    const level = await page.evaluate(() => window.listen(400));
    assert.ok(level > 0.01, `sound level ${level}`);
    // ... and it is the capture's sound, sample for sample.
    const seconds = 2;
    await waitFor(page, (n) => window.soundSent.reduce((sum, b) => sum + b.length, 0) >= n, 48000 * seconds);
    const sent = await soundSent(page, 48000 * seconds);
    const captured = captureNativeSound(60 * seconds);
    assert.equal(sent.length, 48000 * seconds);
    const first = sent.findIndex((v, i) => v !== captured[i]);
    assert.equal(first, -1, `sample ${first}: ${sent[first]} on the page, ${captured[first]} captured`);

    // ESC ends the main scene: the finale opens on white.
    // (The machine runs a little ahead of the stage: frames wait there for their sound.)
    const made = await page.evaluate(() => window.flameshow.made);
    await page.keyboard.press('Escape');
    await waitFor(page, (n) => window.flameshow.frameIndex > n + 2, made);
    const finale = await readStage(page);
    const white = finale.rgb.filter((v) => v >= 200).length / finale.rgb.length;
    assert.ok(white > 0.9, `the finale starts white (${white})`);
    assert.equal(await page.evaluate(() => window.flameshow.state), 'playing');

    // ESC in the finale ends the show, long before its own end.
    await page.keyboard.press('Escape');
    await waitFor(page, () => window.flameshow.state === 'ended', undefined, 5000);
    const end = await page.evaluate(() => ({ exitCode: window.flameshow.exitCode, frames: window.flameshow.frames }));
    assert.equal(end.exitCode, 0);
    assert.ok(end.frames < 1000);
    assert.ok(await page.locator('#again').isVisible());

    // Watch again: a fresh machine from its first frame.
    await page.click('#again');
    await waitFor(page, () => window.flameshow.runs === 2 && window.flameshow.frames > 10);
    assert.ok(await assertStageMatchesNative(page) || !(await page.evaluate(() => window.flameshow.inStep)));

    assertCleanConsole(log);
    assertOnlyLocalRequests(log);
  } finally {
    await context.close();
  }
});

// How fast the show's time runs against the page's wall clock, in ticks per second.
async function tickRate(page, ms) {
  const first = await page.evaluate(() => ({ ticks: window.flameshow.ticks, at: performance.now() }));
  await page.waitForTimeout(ms);
  const last = await page.evaluate(() => ({ ticks: window.flameshow.ticks, at: performance.now() }));
  return ((last.ticks - first.ticks) * 1000) / (last.at - first.at);
}

const withoutSound = [
  { name: 'no sound output at all', script: () => { delete window.AudioContext; delete window.webkitAudioContext; } },
  {
    name: 'sound refused',
    script: () => {
      const Real = window.AudioContext;
      window.AudioContext = class extends Real {
        resume() {
          return Promise.reject(new DOMException('not allowed', 'NotAllowedError'));
        }
      };
      Object.defineProperty(window.AudioContext.prototype, 'state', { get: () => 'suspended' });
    },
  },
];

for (const { name, script } of withoutSound) {
  test(`without sound the show still plays at its speed (${name})`, async () => {
    const { context, page, log } = await openPage(browser, server.url, script);
    try {
      await waitFor(page, () => window.flameshow.state === 'ready');
      await page.keyboard.press('Space');  // a key starts it as a click does
      await waitFor(page, () => window.flameshow.frames > 0);
      assert.equal(await page.evaluate(() => window.flameshow.sound), false);
      assert.ok(await assertStageMatchesNative(page));
      const rate = await tickRate(page, 2000);
      assert.ok(rate > 42 && rate < 58, `${rate.toFixed(1)} ticks a second`);

      // "skip" is ESC: the first ends the main scene, the second the finale. (The controls
      // hide while the pointer rests; moving it over the stage brings them back.)
      await page.hover('#stage');
      await page.click('#skip');
      const made = await page.evaluate(() => window.flameshow.made);
      await waitFor(page, (n) => window.flameshow.frameIndex > n + 2, made);
      assert.equal(await page.evaluate(() => window.flameshow.state), 'playing');
      await page.click('#skip');
      await waitFor(page, () => window.flameshow.state === 'ended', undefined, 5000);
      assert.equal(await page.evaluate(() => window.flameshow.exitCode), 0);
      assertCleanConsole(log);
      assertOnlyLocalRequests(log);
    } finally {
      await context.close();
    }
  });
}
