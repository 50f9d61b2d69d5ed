// Runs the web module's main under node with the arguments given after the module's path:
//   node run_module.cjs build-web/wasm/bin/flameshow.js --digests
// What the module prints goes to standard output; its exit code is this process's.
'use strict';
const fs = require('fs');
const path = require('path');

const moduleJs = path.resolve(process.argv[2]);
const out = [];
require(moduleJs)({
  arguments: process.argv.slice(3),
  // The module's own way to the .wasm file fetches, which node 20 cannot do for a path.
  wasmBinary: fs.readFileSync(moduleJs.replace(/\.js$/, '.wasm')),
  print: (text) => out.push(text),
  printErr: (text) => process.stderr.write(`${text}\n`),
});
process.on('exit', () => fs.writeSync(1, out.length > 0 ? out.join('\n') + '\n' : ''));
