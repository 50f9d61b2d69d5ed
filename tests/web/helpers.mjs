// What the web tests share: the paths, the native reference frames, the static server, the
// browser, and reading the stage back as 320 x 200 pixels.
import { spawn, spawnSync } from 'node:child_process';
import { accessSync, constants, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { inflateSync } from 'node:zlib';

export const SOURCE_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const NATIVE_DIR = path.resolve(SOURCE_DIR, process.env.BUILD_DIR ?? 'build');
export const WEB_DIR = path.resolve(SOURCE_DIR, 'build-web');
export const SITE_DIR = path.join(WEB_DIR, 'site');
export const MODULE_JS = path.join(WEB_DIR, 'wasm/bin/flameshow.js');
export const CAPTURE_TOOL = path.join(NATIVE_DIR, 'bin/flameshow-capture');
export const STILL_FRAME = 1330;  // the frame scripts/build-web.sh takes as the page's still

export const WIDTH = 320;
export const HEIGHT = 200;

// ---- native frames ---------------------------------------------------------------------

// Decodes the capture's frames: 8-bit paletted, not interlaced. Returns RGB bytes.
export function decodePalettedPng(bytes) {
  if (bytes.readUInt32BE(0) !== 0x89504e47) throw new Error('not a PNG file');
  let offset = 8;
  let width = 0;
  let height = 0;
  let palette = null;
  const data = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.toString('latin1', offset + 4, offset + 8);
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== 3 || body[12] !== 0) throw new Error('not an 8-bit paletted PNG');
    } else if (type === 'PLTE') {
      palette = body;
    } else if (type === 'IDAT') {
      data.push(body);
    }
    offset += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const rgb = Buffer.alloc(width * height * 3);
  const line = Buffer.alloc(width);
  const previous = Buffer.alloc(width);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (width + 1)];
    const row = raw.subarray(y * (width + 1) + 1, (y + 1) * (width + 1));
    for (let x = 0; x < width; ++x) {
      const a = x > 0 ? line[x - 1] : 0;
      const b = previous[x];
      const c = x > 0 ? previous[x - 1] : 0;
      let predictor = 0;
      if (filter === 1) predictor = a;
      else if (filter === 2) predictor = b;
      else if (filter === 3) predictor = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[x] = (row[x] + predictor) & 255;
    }
    for (let x = 0; x < width; ++x) palette.copy(rgb, (y * width + x) * 3, line[x] * 3, line[x] * 3 + 3);
    line.copy(previous);
  }
  return { width, height, rgb };
}

// The native capture's first `count` frames as PNG files in a scratch folder.
export function captureNativeFrames(count) {
  const folder = mkdtempSync(path.join(tmpdir(), 'flameshow-web-frames-'));
  const frames = path.join(folder, 'frames');
  const run = spawnSync(CAPTURE_TOOL, ['--frames', frames, '--frames-max', String(count), '--quiet'], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`${CAPTURE_TOOL} failed: ${run.stderr}`);
  return {
    frame(index) {
      const name = `frame_${String(index).padStart(5, '0')}.png`;
      return decodePalettedPng(readFileSync(path.join(frames, name))).rgb;
    },
    remove() {
      rmSync(folder, { recursive: true, force: true });
    },
  };
}

// The native capture's sound of its first `frames` ticks at 48 kHz, as 16-bit samples.
export function captureNativeSound(frames) {
  const folder = mkdtempSync(path.join(tmpdir(), 'flameshow-web-sound-'));
  try {
    const wav = path.join(folder, 'show.wav');
    const run = spawnSync(CAPTURE_TOOL, ['--audio', wav, '--frames-max', String(frames), '--quiet'], { encoding: 'utf8' });
    if (run.status !== 0) throw new Error(`${CAPTURE_TOOL} failed: ${run.stderr}`);
    const bytes = readFileSync(wav);
    for (let at = 12; at + 8 <= bytes.length; ) {
      const size = bytes.readUInt32LE(at + 4);
      if (bytes.toString('latin1', at, at + 4) === 'data') {
        const data = bytes.subarray(at + 8, at + 8 + size);
        return new Int16Array(data.buffer.slice(data.byteOffset, data.byteOffset + data.length));
      }
      at += 8 + size + (size & 1);
    }
    throw new Error('no samples in the capture\'s WAV file');
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// Where two 320 x 200 RGB pictures differ: null, or the first differing pixel and a count.
export function pictureDifference(actual, expected) {
  let first = null;
  let count = 0;
  for (let i = 0; i < WIDTH * HEIGHT; ++i) {
    const o = i * 3;
    if (actual[o] !== expected[o] || actual[o + 1] !== expected[o + 1] || actual[o + 2] !== expected[o + 2]) {
      count++;
      if (first === null) {
        first = `pixel (${i % WIDTH}, ${Math.floor(i / WIDTH)}) is ${[...actual.subarray(o, o + 3)]}, natively ${[...expected.subarray(o, o + 3)]}`;
      }
    }
  }
  return first === null ? null : `${count} pixels differ; ${first}`;
}

// ---- the server and the browser --------------------------------------------------------

// Starts web/serve.mjs on a free port of 127.0.0.1; stop() ends it by its process id.
// `openFiles` caps the server's file descriptors (the shell's ulimit -n).
export async function startServer(root = SITE_DIR, { openFiles } = {}) {
  accessSync(path.join(root, 'index.html'));
  const command = [process.execPath, path.join(SOURCE_DIR, 'web/serve.mjs'), '--port', '0', root];
  const child = openFiles === undefined
    ? spawn(command[0], command.slice(1), { stdio: ['ignore', 'pipe', 'pipe'] })
    : spawn('/bin/sh', ['-c', 'ulimit -n "$0" && exec "$@"', String(openFiles), ...command], {
      stdio: ['ignore', 'pipe', 'pipe'],
    });
  const url = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const line = out.split('\n')[0];
      if (out.includes('\n')) resolve(line.trim());
    });
    child.on('exit', (code) => reject(new Error(`the server stopped with ${code}`)));
    setTimeout(() => reject(new Error('the server did not start')), 10000).unref();
  });
  return {
    url,
    stop() {
      try {
        process.kill(child.pid, 'SIGTERM');
      } catch {
        // already gone
      }
    },
  };
}

// Debian's chromium, found on PATH (or named by $CHROMIUM).
export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      try {
        accessSync(candidate, constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  throw new Error('chromium is not on PATH (Debian: apt install chromium), or set $CHROMIUM');
}

export async function launchBrowser() {
  const { chromium } = await import('playwright-core');
  return chromium.launch({
    executablePath: findChromium(),
    headless: true,
    // No background connections of the browser's own: the page alone talks, to 127.0.0.1.
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--autoplay-policy=document-user-activation-required'],
  });
}

// A page that records its console and every request it makes. `options` go to the browser
// context (a phone's viewport and touch, no JavaScript).
export async function openPage(browser, url, initScript, options = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 }, ...options });
  if (initScript) await context.addInitScript(initScript);
  const page = await context.newPage();
  const log = { console: [], errors: [], requests: [] };
  page.on('console', (message) => log.console.push(`${message.type()}: ${message.text()}`));
  page.on('pageerror', (error) => log.errors.push(error.message));
  context.on('request', (request) => log.requests.push(request.url()));
  await page.goto(url);
  return { context, page, log };
}

// The stage read back at the centre of every VGA pixel, with the frame it shows, in one go
// (the show cannot move on while this runs: it shares the page's thread).
export async function readStage(page) {
  const shot = await page.evaluate(({ width, height }) => {
    // Read from a copy, so the page's own canvas stays as the page made it.
    const stage = document.getElementById('stage');
    const copy = document.createElement('canvas');
    copy.width = stage.width;
    copy.height = stage.height;
    const copyContext = copy.getContext('2d', { willReadFrequently: true });
    copyContext.drawImage(stage, 0, 0);
    const pixels = copyContext.getImageData(0, 0, stage.width, stage.height).data;
    const across = stage.width / width;
    const down = stage.height / height;
    let text = '';
    for (let y = 0; y < height; ++y) {
      const row = Math.floor(y * down + down / 2);
      for (let x = 0; x < width; ++x) {
        const o = (row * stage.width + Math.floor(x * across + across / 2)) * 4;
        text += String.fromCharCode(pixels[o], pixels[o + 1], pixels[o + 2]);
      }
    }
    const s = window.flameshow;
    return { rgb: btoa(text), frameIndex: s.frameIndex, inStep: s.inStep, state: s.state };
  }, { width: WIDTH, height: HEIGHT });
  return { ...shot, rgb: Buffer.from(shot.rgb, 'base64') };
}

export function waitFor(page, predicate, arg, timeout = 20000) {
  return page.waitForFunction(predicate, arg, { timeout, polling: 20 });
}

// ---- the sound the page makes ----------------------------------------------------------

// Keeps a copy of the sound the page hands to its output and asks for the capture's rate;
// window.listen(ms) gives the largest level that reaches the speakers over `ms`.
export function listenAt48kHz() {
  const Real = window.AudioContext;
  window.AudioContext = class extends Real {
    constructor(options) {
      super({ ...options, sampleRate: 48000 });
    }
  };
  window.soundSent = [];
  const post = MessagePort.prototype.postMessage;
  MessagePort.prototype.postMessage = function (message, transfer) {
    if (message instanceof Float32Array) window.soundSent.push(message.slice());
    return post.call(this, message, transfer);
  };
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function (target, ...rest) {
    if (target instanceof AudioDestinationNode) window.speakerFeed = this;
    return connect.call(this, target, ...rest);
  };
  window.listen = async (ms) => {
    const feed = window.speakerFeed;
    const analyser = feed.context.createAnalyser();
    analyser.fftSize = 2048;
    feed.connect(analyser);
    const samples = new Float32Array(analyser.fftSize);
    let peak = 0;
    for (const until = performance.now() + ms; performance.now() < until; ) {
      analyser.getFloatTimeDomainData(samples);
      for (const v of samples) peak = Math.max(peak, Math.abs(v));
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    feed.disconnect(analyser);
    return peak;
  };
}

// The first `count` samples the page handed to its output, as 16-bit samples.
export async function soundSent(page, count) {
  const samples = await page.evaluate((n) => {
    const all = [];
    for (const block of window.soundSent) {
      for (let i = 0; i < block.length && all.length < n; ++i) all.push(Math.round(block[i] * 32768));
    }
    return all;
  }, count);
  return Int16Array.from(samples);
}
