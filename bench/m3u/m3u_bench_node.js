// Times the npm package iptv-playlist-parser on one file: node m3u_bench_node.js <file> <modules-dir> <runs>
// Prints the best time in nanoseconds and the number of items.
const fs = require('fs');
const path = require('path');
const [file, modules, runsText] = process.argv.slice(2);
const parser = require(path.resolve(modules, 'node_modules', 'iptv-playlist-parser'));
const text = fs.readFileSync(file, 'utf8');
let best = Infinity;
let items = 0;
for (let i = 0; i < Number(runsText || 5); i++) {
  const t0 = process.hrtime.bigint();
  const result = parser.parse(text);
  const t = Number(process.hrtime.bigint() - t0);
  items = result.items.length;
  if (t < best) best = t;
}
console.log(`${best} ${items}`);
