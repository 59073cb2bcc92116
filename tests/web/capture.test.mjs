// The capture tool built to WebAssembly, under Node: the same raw pages as the native tool.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {test} from 'node:test';
import {NativePages, PageSize, WebCapture, WebPages} from './support.mjs';

// FNV-1a, 64 bits, in two 32-bit halves: its prime is 2^40 + 0x1b3.
function Fnv1a(bytes) {
  let low = 0x84222325, high = 0xcbf29ce4;
  for (let i = 0; i < bytes.length; ++i) {
    low = (low ^ bytes[i]) >>> 0;
    const low_product = low * 0x1b3;
    high = (Math.imul(high, 0x1b3) + (low << 8) + Math.floor(low_product / 0x100000000)) >>> 0;
    low = low_product >>> 0;
  }
  return (BigInt(high) << 32n) | BigInt(low);
}

// The recorded runs of tests/capture_test.cpp, including those whose vertical offsets need the
// 80-bit rounding.
const RecordedRuns = [
  {seed: '0x1234', frames: 500, hash: 0xe7b379ab1e94a979n},
  {seed: '1', frames: 500, hash: 0x5a4dba518e037de3n},
  {seed: '3735928559', frames: 500, hash: 0xf341f90abb51cd3en},
  {seed: '0x00000000', frames: 1, hash: 0x5e24f18e5aaa020an},
];

for (const run of RecordedRuns) {
  test(`seed ${run.seed}, ${run.frames} frames: the recorded raw pages`, () => {
    const pages = WebPages(run.seed, run.frames);
    assert.equal(pages.length, run.frames * PageSize);
    assert.equal(Fnv1a(pages).toString(16), run.hash.toString(16));
  });
}

const SameAsNative = [
  {seed: '0xBEEF', frames: 700},
  {seed: '42', frames: 1000},
  {seed: '0xFFFFFFFF', frames: 300},
];

for (const run of SameAsNative) {
  test(`seed ${run.seed}, ${run.frames} frames: the native capture tool's raw pages`, () => {
    const web = WebPages(run.seed, run.frames), native = NativePages(run.seed, run.frames);
    assert.equal(web.length, native.length);
    assert.ok(web.equals(native), 'the pages differ');
  });
}

test('a .raw file written under Node: the native pages, with the permissions of any new file', () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'spincloud-capture-'));
  const file = path.join(folder, 'pages.raw');
  execFileSync(process.execPath, [WebCapture, '--seed', '0x1234', '--frames', '20', '--out', file], {stdio: 'ignore'});
  assert.equal(fs.statSync(file).mode & 0o777, 0o666 & ~process.umask());
  assert.ok(fs.readFileSync(file).equals(NativePages('0x1234', 20)), 'the pages differ');
  assert.deepEqual(fs.readdirSync(folder), ['pages.raw'], 'files left beside it');
  fs.rmSync(folder, {recursive: true});
});
