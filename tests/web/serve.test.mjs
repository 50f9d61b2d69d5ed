// web/serve.mjs on a small folder of its own: what it serves and what it refuses, and that
// clients who go away in the middle of a download leave nothing open behind them.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { startServer } from './helpers.mjs';

const BIG_BYTES = 8 << 20;  // more than the sockets' buffers take, so a client can leave in the middle

let scratch;
let site;

before(() => {
  scratch = mkdtempSync(path.join(tmpdir(), 'flameshow-serve-'));
  site = path.join(scratch, 'site');
  mkdirSync(path.join(site, 'sub'), { recursive: true });
  mkdirSync(path.join(scratch, 'elsewhere'));
  writeFileSync(path.join(site, 'index.html'), '<!doctype html><title>t</title>\n');
  writeFileSync(path.join(site, 'sub', 'inner.txt'), 'inner\n');
  writeFileSync(path.join(site, 'big.bin'), Buffer.alloc(BIG_BYTES, 7));
  writeFileSync(path.join(scratch, 'secret.txt'), 'secret\n');
  writeFileSync(path.join(scratch, 'elsewhere', 'other.txt'), 'other\n');
  symlinkSync(path.join(scratch, 'secret.txt'), path.join(site, 'secret.txt'));
  symlinkSync(path.join(scratch, 'elsewhere'), path.join(site, 'elsewhere'));
  symlinkSync('sub/inner.txt', path.join(site, 'alias.txt'));
});

after(() => {
  rmSync(scratch, { recursive: true, force: true });
});

function get(url) {
  return new Promise((resolve, reject) => {
    request(url, { agent: false }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({ status: response.statusCode, body: Buffer.concat(chunks) }));
      response.on('error', reject);
    }).on('error', reject).end();
  });
}

test('the server serves the files in its folder and nothing a link leads to outside it', async () => {
  const server = await startServer(site);
  try {
    const cases = [
      { name: '/', status: 200, body: '<!doctype html><title>t</title>\n' },
      { name: '/sub/inner.txt', status: 200, body: 'inner\n' },
      { name: '/alias.txt', status: 200, body: 'inner\n' },  // a link that stays inside
      { name: '/secret.txt', status: 404 },                  // a link to a file outside
      { name: '/elsewhere/other.txt', status: 404 },         // through a linked folder outside
      { name: '/sub', status: 404 },                         // a folder is no file
      { name: '/missing.txt', status: 404 },
      { name: '/%2e%2e/secret.txt', status: 404 },           // never above the folder
    ];
    for (const { name, status, body } of cases) {
      const reply = await get(new URL(name, server.url));
      assert.equal(reply.status, status, name);
      if (body !== undefined) assert.equal(reply.body.toString(), body, name);
    }
  } finally {
    server.stop();
  }
});

// A client that asks for the big file, reads the first kilobyte and disconnects.
function abortedDownload(url) {
  return new Promise((resolve, reject) => {
    const { hostname, port } = new URL(url);
    const socket = connect(Number(port), hostname, () => {
      socket.write(`GET /big.bin HTTP/1.1\r\nHost: ${hostname}\r\n\r\n`);
    });
    let received = 0;
    socket.on('data', (chunk) => {
      received += chunk.length;
      if (received >= 1024) {
        socket.destroy();
        resolve();
      }
    });
    socket.on('error', reject);
    socket.on('close', () => resolve());
  });
}

test('downloads broken off by their clients leave no file open in the server', async () => {
  // Far more aborts than descriptors: each one left open would soon starve the server.
  const server = await startServer(site, { openFiles: 64 });
  try {
    for (let round = 0; round < 30; ++round) {
      await Promise.all(Array.from({ length: 10 }, () => abortedDownload(server.url)));
    }
    // Give the server a moment to see the last clients go.
    await new Promise((resolve) => setTimeout(resolve, 200));
    const reply = await get(new URL('/big.bin', server.url));
    assert.equal(reply.status, 200);
    assert.equal(reply.body.length, BIG_BYTES);
    assert.equal((await get(new URL('/', server.url))).status, 200);
  } finally {
    server.stop();
  }
});
