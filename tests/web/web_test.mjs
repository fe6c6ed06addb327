// The disk in headless Chromium against the native runner:
//   node tests/web/web_test.mjs SITE_DIR NATIVE_TAVREN [CHROMIUM]
// - the page loads and runs without console errors;
// - test mode (?until=...&shot=...): the pictures equal the native runner's
//   --shot pixel for pixel, alone and after scripted keys, and the card's
//   output equals the native --wav sample for sample;
// - live mode: the first picture comes up under "click to start", and after
//   the click the audio worklet plays sound that is not silent within 3 s.
// Prints what it measured (first picture, CPU while playing, sizes).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { gzipSync } from 'node:zlib';

import { serveDirectory } from '../../app/web/serve.mjs';
import { Browser, evaluate, waitFor } from './cdp.mjs';
import { readPng } from './png.mjs';

const [siteArg, tavren, chromium = '/usr/bin/chromium'] = process.argv.slice(2);
if (!siteArg || !tavren) {
  console.error('usage: web_test.mjs SITE_DIR NATIVE_TAVREN [CHROMIUM]');
  process.exit(2);
}
const site = resolve(siteArg);
const work = mkdtempSync(join(tmpdir(), 'tavren-web-test-'));
let passed = 0, failed = 0;
function check(name, ok, detail = '') {
  console.log(`${ok ? 'PASS' : 'FAIL'} ${name}${detail ? ': ' + detail : ''}`);
  if (ok) passed++; else failed++;
}

// The native runner's pictures and card output for the same run.
function nativeRun(until, shots, keys) {
  const args = ['--headless', '--until', String(until), '--wav', join(work, 'native.wav')];
  shots.forEach((t, i) => args.push('--shot', `${t}:${join(work, `native-${i}.png`)}`));
  if (keys) args.push('--keys', keys);
  execFileSync(tavren, args, { stdio: ['ignore', 'ignore', 'inherit'] });
  const wav = readFileSync(join(work, 'native.wav'));
  let at = 12;
  while (wav.toString('latin1', at, at + 4) !== 'data') at += 8 + wav.readUInt32LE(at + 4);
  const length = Math.min(wav.readUInt32LE(at + 4), wav.length - at - 8);
  return {
    shots: shots.map((_, i) => readPng(readFileSync(join(work, `native-${i}.png`)))),
    sound: wav.subarray(at + 8, at + 8 + length),
  };
}

function firstDifference(a, b, width) {
  for (let i = 0; i < Math.min(a.length, b.length); i++) {
    if (a[i] !== b[i]) { const p = Math.floor(i / 3); return `first difference at (${p % width}, ${Math.floor(p / width)})`; }
  }
  return a.length === b.length ? '' : `sizes ${a.length} and ${b.length}`;
}

// CPU seconds of a process and all its descendants, from /proc.
function treeCpuSeconds(root) {
  const children = new Map();
  const ticks = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'latin1');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const parent = Number(fields[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(name));
      ticks.set(Number(name), Number(fields[11]) + Number(fields[12]));
    } catch { /* gone */ }
  }
  let total = 0;
  const stack = [root];
  while (stack.length) {
    const pid = stack.pop();
    total += ticks.get(pid) || 0;
    stack.push(...(children.get(pid) || []));
  }
  const hz = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim()) || 100;
  return total / hz;
}

const { server, url } = await serveDirectory(site);
const browser = new Browser(chromium);
const errors = new Map();  // session -> messages
browser.on((m) => {
  const add = (text) => { if (!errors.has(m.sessionId)) errors.set(m.sessionId, []); errors.get(m.sessionId).push(text); };
  if (m.method === 'Runtime.consoleAPICalled' && m.params.type === 'error')
    add(m.params.args.map((a) => a.value ?? a.description).join(' '));
  if (m.method === 'Runtime.exceptionThrown') add(JSON.stringify(m.params.exceptionDetails.exception?.description ?? m.params.exceptionDetails.text));
  if (m.method === 'Log.entryAdded' && m.params.entry.level === 'error') add(`${m.params.entry.text} ${m.params.entry.url ?? ''}`);
});

async function openPage(query) {
  const session = await browser.newPage();
  await browser.send('Runtime.enable', {}, session);
  await browser.send('Log.enable', {}, session);
  await browser.send('Page.enable', {}, session);
  await browser.send('Page.navigate', { url: url + query }, session);
  return session;
}

function consoleClean(name, session) {
  const list = errors.get(session) || [];
  check(`${name}: no console errors`, list.length === 0, list.slice(0, 3).join(' | '));
}

async function testRun(name, until, shots, keys) {
  const query = `?until=${until}&shot=${shots.join(',')}` + (keys ? `&keys=${encodeURIComponent(keys)}` : '');
  const native = nativeRun(until, shots, keys);
  const session = await openPage(query);
  const ended = await waitFor(browser, session, 'Tavren.endedHow', 120);
  check(`${name}: the run ends at its time`, ended === 'until', ended);
  const count = await evaluate(browser, session, 'Tavren.test.shots.length');
  check(`${name}: every shot was taken`, count === shots.length, `${count} of ${shots.length}`);
  for (let i = 0; i < Math.min(count, shots.length); i++) {
    const shot = await evaluate(browser, session, `({ width: Tavren.test.shots[${i}].width, height: Tavren.test.shots[${i}].height, rgb: Tavren.shotRgbBase64(${i}) })`);
    const rgb = Buffer.from(shot.rgb, 'base64');
    const want = native.shots[i];
    const same = shot.width === want.width && shot.height === want.height && rgb.equals(want.rgb);
    check(`${name}: picture at ${shots[i]} s equals the native runner's`, same,
          same ? '' : `${shot.width}x${shot.height} against ${want.width}x${want.height}, ${firstDifference(rgb, want.rgb, want.width)}`);
  }
  const sound = Buffer.from(await evaluate(browser, session, `(() => {
      const chunks = Tavren.test.sound.chunks;
      const all = new Int16Array(chunks.reduce((n, c) => n + c.length, 0));
      let at = 0;
      for (const c of chunks) { all.set(c, at); at += c.length; }
      const bytes = new Uint8Array(all.buffer);
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      return btoa(text);
    })()`), 'base64');
  const peak = await evaluate(browser, session, 'Tavren.test.sound.peak');
  check(`${name}: the card's output equals the native recording`, sound.equals(native.sound) && peak > 0,
        `${sound.length} bytes against ${native.sound.length}, peak ${peak}`);
  consoleClean(name, session);
  await browser.closePage(session);
}

try {
  await testRun('test mode', 5.05, [5]);
  await testRun('keys', 13.1, [7, 8.5, 11, 13], '6:SPACE,8:DOWN,9:ENTER,12:ESC');
  await testRun('text mode', 11.5, [9, 11], '6:SPACE,8:ESC');

  // Live: the first picture under the overlay, then the click.
  const started = Date.now();
  const live = await openPage('');
  const firstPictureMs = await waitFor(browser, live, 'Tavren.firstPictureMs', 60);
  const firstPictureWallMs = Date.now() - started;
  const overlayShown = await evaluate(browser, live, "document.getElementById('overlay').classList.contains('shown')");
  check('live: the first picture comes up under "click to start"', overlayShown, `after ${firstPictureMs.toFixed(0)} ms`);
  const box = await evaluate(browser, live, "(() => { const r = document.getElementById('overlay').getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; })()");
  for (const type of ['mousePressed', 'mouseReleased'])
    await browser.send('Input.dispatchMouseEvent', { type, x: box.x, y: box.y, button: 'left', clickCount: 1 }, live);
  let soundAfter = null;
  try {
    await waitFor(browser, live, 'Tavren.live.firstSoundMs !== null', 10);
    soundAfter = await evaluate(browser, live, 'Tavren.live.firstSoundMs - Tavren.live.clickMs');
  } catch (e) { /* reported below */ }
  check('live: the audio worklet plays sound within 3 s of the click', soundAfter !== null && soundAfter < 3000,
        soundAfter === null ? 'no sound' : `${soundAfter.toFixed(0)} ms`);
  // The CPU the browser takes while the disk plays (all its processes).
  const seconds = 10;
  const cpuBefore = treeCpuSeconds(browser.process.pid);
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const used = treeCpuSeconds(browser.process.pid) - cpuBefore;
  const state = await evaluate(browser, live, 'Tavren.live');
  check('live: the worklet kept playing', state.played > state.rate * seconds * 0.9,
        `${(state.played / state.rate).toFixed(1)} s played at ${state.rate} Hz, ${state.underruns} underruns, ${state.dropped} dropped`);
  // A key by its position: Space leaves the introduction for the menu.
  const before = await evaluate(browser, live, 'Tavren.pictureSum()');
  await new Promise((r) => setTimeout(r, 300));
  const still = (await evaluate(browser, live, 'Tavren.pictureSum()')) === before;
  for (const type of ['keyDown', 'keyUp'])
    await browser.send('Input.dispatchKeyEvent', { type, code: 'Space', key: ' ', windowsVirtualKeyCode: 32, text: type === 'keyDown' ? ' ' : undefined }, live);
  const key = await waitFor(browser, live, 'Tavren.live.lastKey', 5).catch(() => null);
  await new Promise((r) => setTimeout(r, 2500));
  const after = await evaluate(browser, live, 'Tavren.pictureSum()');
  check('live: Space goes to the BIOS as 39h/20h and the picture moves on', still && key && key.scan === 0x39 && key.character === 0x20 && after !== before,
        `still before ${still}, key ${JSON.stringify(key)}, picture ${after !== before ? 'changed' : 'the same'}`);
  consoleClean('live', live);
  let plain = 0, gzipped = 0;
  for (const name of readdirSync(site)) {
    const bytes = readFileSync(join(site, name));
    plain += bytes.length;
    gzipped += gzipSync(bytes, { level: 9 }).length;
  }
  console.log(`measured: first picture ${firstPictureMs.toFixed(0)} ms after navigation (${firstPictureWallMs} ms with opening the tab); ` +
              `CPU while playing ${(100 * used / seconds).toFixed(1)} % of one core (browser, all processes); ` +
              `site ${(plain / 1024).toFixed(0)} KiB, ${(gzipped / 1024).toFixed(0)} KiB gzipped`);
} catch (error) {
  check('the web test ran to its end', false, String(error.stack || error));
  const said = browser.stderr.split('\n').filter((l) => l && !l.includes('dbus'));
  if (said.length) console.log(said.slice(-10).join('\n'));
} finally {
  await browser.close();
  server.close();
  rmSync(work, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
