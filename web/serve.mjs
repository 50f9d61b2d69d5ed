#!/usr/bin/env node
// Serves a folder (the built site) to this machine only, as any static web server would:
//   node web/serve.mjs [--port N] [--open] [DIR]
// DIR defaults to build-web/site; --port 0 takes any free port. The address is printed on
// the first line of standard output.
import { createServer } from 'node:http';
import { promises as fs } from 'node:fs';
import { spawn } from 'node:child_process';
import path from 'node:path';
import { pipeline } from 'node:stream';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.txt': 'text/plain; charset=utf-8',
};

// A file without an extension (LICENSE, README) is taken as text.
function typeOf(file) {
  const extension = path.extname(file).toLowerCase();
  if (extension === '') return 'text/plain; charset=utf-8';
  return TYPES[extension] ?? 'application/octet-stream';
}

function usage(code) {
  (code === 0 ? process.stdout : process.stderr).write(
    'Usage: node web/serve.mjs [--port N] [--open] [DIR]\n' +
      'Serves DIR (default build-web/site) on http://127.0.0.1:N/ (default 8000; 0 = any free port).\n' +
      '--open also opens the page in the desktop\'s browser.\n',
  );
  process.exit(code);
}

let port = 8000;
let open = false;
let root = 'build-web/site';
const args = process.argv.slice(2);
for (let i = 0; i < args.length; ++i) {
  const arg = args[i];
  if (arg === '--help' || arg === '-h') usage(0);
  else if (arg === '--open') open = true;
  else if (arg === '--port') {
    const value = args[++i];
    if (value === undefined || !/^\d+$/.test(value) || Number(value) > 65535) {
      process.stderr.write(`serve: --port wants a number 0..65535, not '${value ?? ''}'\n`);
      usage(2);
    }
    port = Number(value);
  } else if (arg.startsWith('-')) {
    process.stderr.write(`serve: unknown option '${arg}'\n`);
    usage(2);
  } else root = arg;
}
try {
  // The folder as it really is, so that the files' real paths can be held against it.
  root = await fs.realpath(path.resolve(root));
  await fs.access(path.join(root, 'index.html'));
} catch {
  process.stderr.write(`serve: ${root} has no index.html (build it with scripts/build-web.sh)\n`);
  process.exit(1);
}

// The file a request names, or null for a name outside the folder.
function fileFor(url) {
  let pathname;
  try {
    pathname = decodeURIComponent(new URL(url, 'http://localhost').pathname);
  } catch {
    return null;
  }
  if (pathname.includes('\0')) return null;
  const file = path.resolve(root, '.' + pathname);
  if (file !== root && !file.startsWith(root + path.sep)) return null;
  return pathname.endsWith('/') ? path.join(file, 'index.html') : file;
}

function reply(response, code, text) {
  response.writeHead(code, { 'Content-Type': 'text/plain; charset=utf-8', 'Content-Length': Buffer.byteLength(text) });
  response.end(text);
}

const server = createServer(async (request, response) => {
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    response.setHeader('Allow', 'GET, HEAD');
    reply(response, 405, 'method not allowed\n');
    return;
  }
  const file = fileFor(request.url);
  if (file === null) {
    reply(response, 400, 'bad request\n');
    return;
  }
  // Only files that really lie in the folder: a link to anywhere else is not there.
  let handle;
  let info;
  try {
    const real = await fs.realpath(file);
    if (!real.startsWith(root + path.sep)) throw new Error('outside the folder');
    handle = await fs.open(real, 'r');
    info = await handle.stat();
    if (!info.isFile()) throw new Error('not a file');
  } catch {
    await handle?.close().catch(() => {});
    reply(response, 404, 'not found\n');
    return;
  }
  response.writeHead(200, {
    'Content-Type': typeOf(file),
    'Content-Length': info.size,
    'Cache-Control': 'no-cache',
    'X-Content-Type-Options': 'nosniff',
  });
  if (request.method === 'HEAD') {
    await handle.close().catch(() => {});
    response.end();
    return;
  }
  // A client that goes away before the end takes the file's stream, and its descriptor, with it.
  pipeline(handle.createReadStream(), response, () => {});
});

server.on('error', (error) => {
  process.stderr.write(`serve: ${error.message}\n`);
  process.exit(1);
});
server.listen(port, '127.0.0.1', () => {
  const url = `http://127.0.0.1:${server.address().port}/`;
  process.stdout.write(`${url}\n`);
  process.stderr.write(`serve: ${root} at ${url} (Ctrl+C stops)\n`);
  if (open) {
    const opener = spawn('xdg-open', [url], { stdio: 'ignore', detached: true });
    const tell = () => process.stderr.write(`serve: no browser could be opened here; open ${url} in one\n`);
    opener.on('error', tell);
    opener.on('exit', (code) => code !== 0 && tell());
    opener.unref();
  }
});
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => process.exit(0));
