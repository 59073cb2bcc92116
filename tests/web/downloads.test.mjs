// The page's Ctrl+F5 and Ctrl+F7 in headless chromium: real downloads, whose bytes ffmpeg decodes
// to the native capture tool's pixels of the same seed and frames.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';
import {CloseChromium, LaunchChromium, NativeCapture, NativePages, OpenTab, PageSize, Palette, ServeOnLoopback,
        WaitForState, WebPage} from './support.mjs';

let browser, server, folder;
before(async () => {
  browser = await LaunchChromium();
  server = await ServeOnLoopback(WebPage);
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'spincloud-downloads-'));
});
after(async () => {
  if (browser)
    await CloseChromium(browser);
  server?.close();
  fs.rmSync(folder, {recursive: true, force: true});
});

// The chunks of a PNG or APNG file: {type, data}.
function Chunks(bytes) {
  assert.deepEqual([...bytes.subarray(0, 8)], [0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A], 'a PNG signature');
  const chunks = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    chunks.push({type: bytes.toString('latin1', at + 4, at + 8), data: bytes.subarray(at + 8, at + 8 + length)});
    at += 12 + length;
  }
  return chunks;
}

// Every frame of a picture file as ffmpeg decodes it, RGB, one Buffer of width * height * 3 each.
function Decoded(file, width, height) {
  const rgb = execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-fps_mode', 'passthrough', '-f', 'rawvideo',
                                      '-pix_fmt', 'rgb24', '-'], {maxBuffer: 1 << 30});
  const size = width * height * 3, frames = [];
  for (let at = 0; at < rgb.length; at += size)
    frames.push(rgb.subarray(at, at + size));
  return frames;
}

async function CtrlKey(tab, key) {
  await tab.keyboard.down('Control');
  await tab.keyboard.press(key);
  await tab.keyboard.up('Control');
}

// The file the page downloaded whose name matches, once it is whole.
async function Downloaded(pattern) {
  for (let tries = 0; tries < 300; ++tries) {
    const name = fs.readdirSync(folder).find(file => pattern.test(file));
    if (name)
      return name;
    await new Promise(resolve => setTimeout(resolve, 100));
  }
  assert.fail(`no download matching ${pattern} in ${fs.readdirSync(folder)}`);
}

test('Ctrl+F5 downloads the PNG of the frame, Ctrl+F7 an APNG of the pages at the true pace', async () => {
  const tab = await OpenTab(browser, server.url + '?seed=0x1234');
  const cdp = await tab.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: folder});
  await tab.waitForFunction(() => window.spincloud && window.spincloud.frame >= 20);
  await CtrlKey(tab, 'F5');
  const png = await Downloaded(/^spincloud-00001234-\d+\.png$/);
  await CtrlKey(tab, 'F7');
  const started = await tab.evaluate(() => window.spincloud.frame);
  await tab.waitForFunction(f => window.spincloud.frame > f + 40, {}, started);
  await CtrlKey(tab, 'F7');
  const apng = await Downloaded(/^spincloud-00001234-\d+\.apng$/);
  await tab.keyboard.press('Escape');
  await WaitForState(tab, 'ended', 5000);
  const messages = await tab.$eval('#messages', box => box.textContent);
  assert.deepEqual(tab.complaints, [], 'the page complained');
  await tab.close();

  // The screenshot: its frame in its name and text chunks, the capture tool's PNG of that frame.
  const frame = Number(png.match(/-(\d+)\.png$/)[1]);
  assert.match(messages, new RegExp(`spincloud: screenshot saved to ${png}\\n`));
  const bytes = fs.readFileSync(path.join(folder, png));
  const text = Chunks(bytes).filter(c => c.type === 'tEXt').map(c => c.data.toString('latin1').replace('\0', '='));
  assert.deepEqual(text, ['Software=spincloud', 'Seed=0x00001234', `Frame=${frame}`]);
  const native = path.join(folder, 'native.png');
  execFileSync(NativeCapture, ['--seed', '0x1234', '--frames', String(frame), '--out', native]);
  const [shot] = Decoded(path.join(folder, png), 640, 480), [expected] = Decoded(native, 640, 480);
  assert.equal(shot.length, 640 * 480 * 3, '640x480');
  assert.ok(shot.equals(expected), `the capture tool's pixels of frame ${frame}`);

  // The recording: every page from its first frame on, each a refresh of the VGA long, as the
  // capture tool's APNG says it, and its rows those of the capture tool's pages.
  const first = Number(apng.match(/-(\d+)\.apng$/)[1]);
  const count = Number(messages.match(/spincloud: recorded (\d+) pictures to (\S+)\n/)?.[1]);
  assert.match(messages, new RegExp(`spincloud: recorded ${count} pictures to ${apng}\\n`));
  assert.ok(count > 40, `${count} pictures`);
  const recorded = fs.readFileSync(path.join(folder, apng));
  const delays = Chunks(recorded).filter(c => c.type === 'fcTL').map(c => c.data.subarray(20, 24).toString('hex'));
  const native_apng = path.join(folder, 'native.apng');
  execFileSync(NativeCapture, ['--seed', '0x1234', '--frames', '2', '--out', native_apng]);
  const pace = Chunks(fs.readFileSync(native_apng)).find(c => c.type === 'fcTL').data.subarray(20, 24).toString('hex');
  assert.equal(delays.length, count);
  assert.ok(delays.every(delay => delay === pace), `every delay ${pace} (numerator, denominator)`);
  const frames = Decoded(path.join(folder, apng), 640, 480);
  assert.equal(frames.length, count);
  const pages = NativePages('0x1234', first + count - 1);
  for (let i = 0; i < count; ++i) {
    const page = pages.subarray((first + i - 1) * PageSize, (first + i) * PageSize);
    for (let y = 0; y < 480; ++y)
      for (let x = 0; x < 640; ++x) {
        const rgb = Palette[page[Math.floor(y * 350 / 480) * 640 + x]], at = 3 * (y * 640 + x);
        if (frames[i][at] !== rgb >> 16 || frames[i][at + 1] !== (rgb >> 8 & 0xFF) || frames[i][at + 2] !== (rgb & 0xFF))
          assert.fail(`picture ${i} (frame ${first + i}) differs at ${x}, ${y}`);
      }
  }
});
