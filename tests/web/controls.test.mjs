// The page's own controls in Debian's chromium: pause (the whole machine waits and goes on
// with the same stream), mute and the volume, the controls on a touch screen, the phone's
// two layouts, the site kept for a visit without a network, and the page opened the wrong way.
import assert from 'node:assert/strict';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, test } from 'node:test';

import {
  SITE_DIR, captureNativeSound, launchBrowser, listenAt48kHz, openPage, readStage, soundSent, startServer, waitFor,
} from './helpers.mjs';

let server;
let browser;
let nativeSound;
const SOUND_SECONDS = 4;

before(async () => {
  nativeSound = captureNativeSound(60 * SOUND_SECONDS);
  server = await startServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  server?.stop();
});

function assertCleanConsole(log) {
  assert.deepEqual(log.errors, []);
  assert.deepEqual(log.console, []);
}

async function startPlaying(page, start = () => page.click('#start')) {
  await waitFor(page, () => window.flameshow.state === 'ready');
  await start();
  await waitFor(page, () => window.flameshow.frames > 30);
}

const sentCount = (page) => page.evaluate(() => window.soundSent.reduce((sum, block) => sum + block.length, 0));

const pressP = (page) => page.keyboard.press('p');
const pauses = [
  { name: 'P', toggle: pressP },
  { name: 'the Pause key', toggle: (page) => page.keyboard.press('Pause') },
  { name: 'the button', toggle: async (page) => { await page.hover('#stage'); await page.click('#pause'); } },
  { name: 'P without sound', toggle: pressP, silent: true },
];

function noSound() {
  window.soundSent = [];
  delete window.AudioContext;
}

for (const { name, toggle, silent } of pauses) {
  test(`${name} pauses the whole machine: the picture stands, and the show goes on from the same moment`, async () => {
    const { context, page, log } = await openPage(browser, server.url, silent ? noSound : listenAt48kHz);
    try {
      await startPlaying(page);
      await toggle(page);
      await waitFor(page, () => window.flameshow.paused);
      assert.equal(await page.locator('#pause').textContent(), 'play');
      await page.waitForTimeout(300);  // the output stops at its next block
      const before = { shot: await readStage(page), sent: await sentCount(page) };
      await page.waitForTimeout(1000);
      const after = { shot: await readStage(page), sent: await sentCount(page) };
      assert.equal(after.shot.frameIndex, before.shot.frameIndex);
      assert.ok(after.shot.rgb.equals(before.shot.rgb), 'the picture on the stage changed while paused');
      assert.equal(after.sent, before.sent, 'the machine made sound while paused');

      const ticks = await page.evaluate(() => window.flameshow.ticks);
      await toggle(page);
      await waitFor(page, () => !window.flameshow.paused);
      await waitFor(page, (n) => window.flameshow.frameIndex > n + 30, after.shot.frameIndex);
      // The show's clock left the paused time out (65 ticks passed on the wall clock).
      const late = await page.evaluate(() => window.flameshow.ticks);
      assert.ok(late < ticks + 55, `${late - ticks} ticks within 30 frames of the pause's end`);
      if (silent) return;
      // Across the pause, the stream is the capture's, sample for sample: nothing left out,
      // nothing played twice.
      const count = 48000 * SOUND_SECONDS;
      await waitFor(page, (n) => window.soundSent.reduce((sum, b) => sum + b.length, 0) >= n, count);
      const sent = await soundSent(page, count);
      const first = sent.findIndex((v, i) => v !== nativeSound[i]);
      assert.equal(first, -1, `sample ${first}: ${sent[first]} on the page, ${nativeSound[first]} captured`);
      assertCleanConsole(log);
    } finally {
      await context.close();
    }
  });
}

const mutes = [
  { name: 'M', toggle: (page) => page.keyboard.press('m') },
  { name: 'Ctrl+F8', toggle: (page) => page.keyboard.press('Control+F8') },
  { name: 'the button', toggle: async (page) => { await page.hover('#stage'); await page.click('#mute'); } },
];

for (const { name, toggle } of mutes) {
  test(`${name} mutes the sound and brings it back, the show going on`, async () => {
    const { context, page, log } = await openPage(browser, server.url, listenAt48kHz);
    try {
      await startPlaying(page);
      await toggle(page);
      await waitFor(page, () => window.flameshow.muted);
      assert.equal(await page.locator('#mute').textContent(), 'unmute');
      const made = await page.evaluate(() => window.flameshow.made);
      assert.equal(await page.evaluate(() => window.listen(400)), 0, 'sound while muted');
      assert.ok(await page.evaluate(() => window.flameshow.made) > made + 10, 'the show stopped while muted');
      await toggle(page);
      await waitFor(page, () => !window.flameshow.muted);
      const level = await page.evaluate(() => window.listen(400));
      assert.ok(level > 0.01, `sound level ${level} after unmuting`);
      assertCleanConsole(log);
    } finally {
      await context.close();
    }
  });
}

test('the volume is kept for the next visit and sets the level heard', async () => {
  const { context, page, log } = await openPage(browser, server.url, listenAt48kHz);
  try {
    await waitFor(page, () => window.flameshow.state === 'ready');
    assert.equal(await page.locator('#volume').inputValue(), '100');
    await page.locator('#volume').fill('50');
    await page.reload();
    await waitFor(page, () => window.flameshow.state === 'ready');
    assert.equal(await page.locator('#volume').inputValue(), '50');
    await page.click('#start');
    await waitFor(page, () => window.flameshow.frames > 30);
    // Half way on the control is a quarter of the amplitude; the level heard never exceeds it.
    const loudest = await page.evaluate(() => window.listen(1500));
    assert.ok(loudest > 0.002 && loudest <= 0.25 + 1e-6, `level ${loudest} at volume 50`);
    assertCleanConsole(log);
  } finally {
    await context.close();
  }
});

// Where an element lies on the page, in CSS pixels.
const box = (page, selector) => page.locator(selector).evaluate((e) => e.getBoundingClientRect().toJSON());

const phones = [
  { name: 'portrait', viewport: { width: 390, height: 844 } },
  { name: 'landscape', viewport: { width: 844, height: 390 } },
];

for (const { name, viewport } of phones) {
  test(`a phone in ${name}: tap to start, the picture's place, touch-sized controls`, async () => {
    const { context, page, log } = await openPage(browser, server.url, undefined,
      { viewport, hasTouch: true, isMobile: true, deviceScaleFactor: 3 });
    try {
      await waitFor(page, () => window.flameshow.state === 'ready');
      assert.equal(await page.locator('#start').textContent(), 'tap to start');
      const stage = await box(page, '#stage');
      if (name === 'portrait') {
        // The full width; the title, the controls and the line follow below it, with the hint.
        assert.equal(stage.width, viewport.width);
        assert.equal(stage.top, 0);
        for (const below of ['#title', '#controls', '#line', '#turn']) {
          assert.ok(await page.locator(below).isVisible(), below);
          assert.ok((await box(page, below)).top >= stage.bottom, `${below} lies below the picture`);
        }
      } else {
        assert.equal(stage.height, viewport.height);
        assert.equal(stage.width, viewport.height * 4 / 3);
        assert.equal(await page.locator('#turn').isVisible(), false);
      }
      await page.tap('#start');
      await waitFor(page, () => window.flameshow.frames > 10);
      for (const control of ['#pause', '#mute', '#volume', '#fullscreen', '#skip']) {
        const { width, height } = await box(page, control);
        assert.ok(width >= 44 && height >= 44, `${control} is ${width} x ${height}`);
      }
      // A tap leaves no highlight and no focus behind.
      await page.tap('#mute');
      assert.equal(await page.evaluate(() => window.flameshow.muted), true);
      assert.equal(await page.evaluate(() => document.activeElement.id), '');
      assert.equal(await page.locator('#mute').evaluate((e) => getComputedStyle(e).webkitTapHighlightColor), 'rgba(0, 0, 0, 0)');
      assertCleanConsole(log);
    } finally {
      await context.close();
    }
  });
}

test('on a touch screen a tap brings the hidden controls back and never triggers one', async () => {
  const { context, page, log } = await openPage(browser, server.url, undefined,
    { viewport: { width: 844, height: 390 }, hasTouch: true, isMobile: true });
  try {
    // A tap anywhere starts it, not only on the call to start.
    await startPlaying(page, () => page.tap('#stage', { position: { x: 40, y: 300 } }));
    const skip = await box(page, '#skip');
    await waitFor(page, () => getComputedStyle(document.getElementById('controls')).visibility === 'hidden', undefined, 10000);
    // Where the skip button was: the tap shows the controls and nothing else.
    await page.touchscreen.tap(skip.x + skip.width / 2, skip.y + skip.height / 2);
    await waitFor(page, () => getComputedStyle(document.getElementById('controls')).visibility === 'visible');
    await page.waitForTimeout(200);
    assert.equal(await page.evaluate(() => window.flameshow.escapes), 0, 'the tap went to the hidden skip button');
    assert.equal(await page.locator('#skip').textContent(), 'skip to the finale');
    // Now shown, the same tap skips; the button then says what it does next.
    await page.touchscreen.tap(skip.x + skip.width / 2, skip.y + skip.height / 2);
    await waitFor(page, () => window.flameshow.escapes === 1);
    assert.equal(await page.locator('#skip').textContent(), 'end the show');
    assertCleanConsole(log);
  } finally {
    await context.close();
  }
});

test('after one visit the site loads and plays without a network', async () => {
  const own = await startServer();
  const { context, page, log } = await openPage(browser, own.url);
  try {
    await waitFor(page, () => window.flameshow.state === 'ready');
    // The worker has stored the site once it is active.
    await page.evaluate(() => navigator.serviceWorker.ready);
    own.stop();
    await context.setOffline(true);
    await page.reload();
    await startPlaying(page);
    const status = await page.evaluate(() => ({ sound: window.flameshow.sound, state: window.flameshow.state }));
    assert.deepEqual(status, { sound: true, state: 'playing' });
    assertCleanConsole(log);
  } finally {
    own.stop();
    await context.close();
  }
});

const wrongWays = [
  { name: 'opened from a file', url: () => pathToFileURL(path.join(SITE_DIR, 'index.html')).href, options: {} },
  { name: 'without JavaScript', url: () => server.url, options: { javaScriptEnabled: false } },
];

for (const { name, url, options } of wrongWays) {
  test(`the page ${name} says how to watch the show`, async () => {
    const { context, page } = await openPage(browser, url(), undefined, options);
    try {
      await page.waitForLoadState('load');
      const how = page.locator('#how');
      assert.ok(await how.isVisible());
      assert.match(await how.innerText(), /scripts\/serve-web\.sh.*any static web server/s);
      assert.equal(await page.locator('#start').isVisible(), false);
      if (options.javaScriptEnabled === false) assert.match(await how.innerText(), /JavaScript is switched off/);
      assert.equal(await page.locator('#controls').isVisible(), false);
    } finally {
      await context.close();
    }
  });
}
