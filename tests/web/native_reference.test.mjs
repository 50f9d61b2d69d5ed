// The native references the browser test compares the page with, made as it makes them:
// frames from flameshow-capture's PNG files and sound from its WAV file. Also run by ctest,
// so a change of the capture tool's options shows here before the browser test meets it.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { HEIGHT, WIDTH, captureNativeFrames, captureNativeSound } from './helpers.mjs';

test('the native frames and sound the browser test compares with can be made', () => {
  const frames = captureNativeFrames(3);
  try {
    const first = frames.frame(0);
    assert.equal(first.length, WIDTH * HEIGHT * 3);
    assert.notDeepEqual(frames.frame(2), Buffer.alloc(first.length));
  } finally {
    frames.remove();
  }
  const sound = captureNativeSound(50);  // a second of the show
  assert.ok(sound.length > 47000 && sound.length < 49000, `${sound.length} samples`);
});
