// Packs the page emscripten wrote (web.cmake runs it after every link): its WebAssembly, which
// emscripten inlines in base64, goes deflated into the page's <script id="wasm">, for the page to
// inflate with the browser's DecompressionStream (shell.html's instantiateWasm). Half the bytes.
import fs from 'node:fs';
import zlib from 'node:zlib';

const page = process.argv[2];
const html = fs.readFileSync(page, 'utf8');
// Emscripten 3.1.6 (Debian 12) sets wasmBinaryFile="data:…", 3.1.69 (Debian 13) returns the same
// string from findWasmBinary: the one data URI that carries bytes.
const inlined = /"data:application\/octet-stream;base64,([A-Za-z0-9+/=]+)"/;
const found = html.match(inlined);
const slot = '<script type="text/plain" id="wasm"></script>';
if (!found || !html.includes(slot)) {
  console.error(`pack-page: ${page}: no inlined WebAssembly, or no ${slot} for it`);
  process.exit(1);
}
const deflated = zlib.deflateSync(Buffer.from(found[1], 'base64'), {level: 9}).toString('base64');
fs.writeFileSync(page, html.replace(inlined, '""')
                           .replace(slot, slot.replace('></', `>${deflated}</`)));
