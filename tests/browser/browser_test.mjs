// panelhost serve's page in headless Chromium. With a live feed: the panel
// appears under the layout's name and changes as the feed changes; clicks
// on the feathering button and on the bomb sight's angle selector reach
// their gauges (their key events in the key-event log), and so does a tap
// a few CSS pixels beside a step area; the areas overlay shows on "A".
// With a scenario that moves the needle then holds it: after that run of
// patches the page shows the pixels `panelhost render` draws for the same
// moment; stopped and started again on the same port, the page says the
// connection is lost, then shows the panel again. A feed that never sends:
// a browser coming after it went stale is shown the stale mark at once.
// Run by CTest: node browser_test.mjs PANELHOST MODULE_DIR; exit 0 on pass.
import { spawn, spawnSync } from 'node:child_process';
import dgram from 'node:dgram';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const [panelhost, modules] = process.argv.slice(2);
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'browser_test_'));
const write = (name, text) => (fs.writeFileSync(path.join(dir, name), text), path.join(dir, name));
const sleep = ms => new Promise(r => setTimeout(r, ms));
const fail = message => { throw new Error(message); };
const until = async (what, test, ms = 10000) => {
  for (const end = Date.now() + ms; Date.now() < end; await sleep(100)) if (await test()) return;
  fail(`${what} (waited ${ms / 1000} s)`);
};

const layout = write('layout.json', JSON.stringify({
  size: [400, 300], background: '#102030', rate: 30,
  gauges: [{ module: 'Kestrin.gau', gauge: 'Airspeed', position: [0, 0] },
           { module: 'Kestrin.gau', gauge: 'feather1', position: [200, 180] },
           // The selector strip (267x1023) squeezed into 100x300.
           { module: 'Kestrin.gau', gauge: 'Switchbb', position: [300, 0], size: [100, 300] }] }));
const mapping = write('feed.json', JSON.stringify({
  fields: 2, columns: { 1: { variable: 'airspeed', unit: 'knots' }, 2: { variable: 'propeller_eng1' } } }));
// The needle swings from 0 to 250 knots in the first 2 s, then holds.
const scenario = write('swing.json', JSON.stringify({
  duration: 600, variables: { airspeed: { keys: [[0, { knots: 0 }], [2, { knots: 250 }], [600, { knots: 250 }]] } } }));
const keyLog = write('keys.jsonl', '');
const feedPort = 40000 + (process.pid % 20000);

const servers = [];
// panelhost serve with these arguments; resolves to the first line it
// prints, the URL to open.
function serve(args) {
  const server = spawn(panelhost, ['serve', '--panel', layout, '--modules', modules, ...args],
                       { stdio: ['ignore', 'pipe', 'inherit'] });
  servers.push(server);
  const url = new Promise((resolve, reject) => {
    let out = '';
    server.stdout.on('data', d => { out += d; if (out.includes('\n')) resolve(out.split('\n')[0]); });
    server.on('exit', code => reject(new Error(`panelhost serve exited ${code} before listening`)));
  });
  return { server, url };
}
const stop = async server => {
  if (server.exitCode !== null || server.signalCode !== null) return;
  const gone = new Promise(r => server.once('exit', r));
  server.kill('SIGTERM');
  await gone;
};

// The panel as the page holds it (at its own size), RGBA.
const shownPixels = page => page.evaluate(() => {
  const c = window.panelImage;
  return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);
});
const frameShown = page => page.evaluate(() => document.body.dataset.frame !== undefined);
const keyIds = () => fs.readFileSync(keyLog, 'utf8').split('\n').filter(Boolean).map(l => JSON.parse(l).id);

const udp = dgram.createSocket('udp4');
let knots = 80;
const feeding = setInterval(() => udp.send(`${knots},1\n`, feedPort, '127.0.0.1'), 50);

let browser;
let code = 1;
try {
  browser = await puppeteer.launch({ executablePath: chromium, headless: true,
                                     args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'] });
  const live = serve(['--feed', `127.0.0.1:${feedPort}`, '--mapping', mapping, '--http', '127.0.0.1:0',
                      '--key-log', keyLog]);
  const liveUrl = await live.url;
  const page = await browser.newPage();
  await page.setViewport({ width: 800, height: 600 });
  await page.goto(liveUrl, { waitUntil: 'domcontentloaded' });
  // The panel appears, at its own size, scaled to the window.
  await until('no frame shown', () => frameShown(page));
  const size = await page.evaluate(() => [window.panelImage.width, window.panelImage.height]);
  if (size[0] !== 400 || size[1] !== 300) fail(`the panel image is ${size}, not 400x300`);
  const title = await page.title();
  if (title !== 'layout.json') fail(`the page's title is '${title}', not the layout's name`);
  await sleep(1500);
  const before = await page.screenshot();
  // The feed changes: the airspeed needle turns, and the page shows it.
  knots = 250;
  await sleep(2500);
  const after = await page.screenshot();
  if (Buffer.compare(before, after) === 0) fail('the page did not change when the feed did');
  if (keyIds().length !== 0) fail('a key event before any click');
  // The 800x600 window shows the panel at twice its size: panel pixel
  // (250, 230), inside the feathering button, is page pixel (500, 460).
  await page.mouse.click(500, 460);
  let ids = [];
  for (let i = 0; i < 50 && ids.length === 0; ++i) await sleep(100), ids = keyIds();
  if (ids.length === 0) fail('the click on the page sent no key event');
  if (!ids.every(id => id === 66006)) fail(`unexpected key events: ${ids}`);
  const feathering = ids.length;
  // The angle selector's up area, box (151, 84, 40, 40) of the strip, has
  // its middle (171, 104) at panel pixel (300 + 171 * 100 / 267, 104 * 300 /
  // 1023) = (364.0, 30.5): page pixel (729, 62). From the angle of 20 the
  // module starts at, a step up sends 65908, 66186 (angle 30), 65908.
  await page.mouse.click(729, 62);
  // The feathering button goes on sending its key event while it runs, so
  // the selector's events are the others that follow.
  const selector = () => keyIds().slice(feathering).filter(id => id !== 66006);
  let angle = selector();
  for (let i = 0; i < 50 && angle.length < 3; ++i) await sleep(100), angle = selector();
  if (JSON.stringify(angle) !== JSON.stringify([65908, 66186, 65908]))
    fail(`the angle selector's click sent ${JSON.stringify(angle)}, not [65908, 66186, 65908]`);

  // The areas overlay: "A" outlines every area; the pointer over the
  // feathering button names it.
  const overlayInk = () => page.evaluate(() => {
    const c = document.getElementById('areas');
    return c.getContext('2d').getImageData(0, 0, c.width, c.height).data.some((v, i) => i % 4 === 3 && v > 0);
  });
  if (await overlayInk()) fail('the areas overlay is drawn before it is asked for');
  await page.keyboard.press('a');
  await until('"A" drew no areas', overlayInk, 3000);
  await page.mouse.move(500, 460);
  await until('the pointer over the feathering button shows no help naming it',
              () => page.evaluate(() => document.getElementById('help').textContent.startsWith('feather1')), 3000);
  await page.keyboard.press('a');
  await until('a second "A" left the areas drawn', async () => !(await overlayInk()), 3000);

  // A tap 4 CSS pixels (2 panel pixels) beside the selector's up area, at
  // a point in no area at all, takes the area: a touch device's finger.
  const areas = (await (await fetch(new URL('/areas', liveUrl))).json()).areas;
  const inside = (a, x, y) => x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height;
  const up = areas.find(a => a.gauge === 'Switchbb' && a.cursor === 'up') || fail('no up area on the selector');
  const candidates = [[up.x - 2, up.y + up.height / 2], [up.x + up.width + 1, up.y + up.height / 2],
                      [up.x + up.width / 2, up.y - 2], [up.x + up.width / 2, up.y + up.height + 1]];
  const beside = candidates.find(([x, y]) => x >= 0 && y >= 0 && x < 400 && y < 300 && !areas.some(a => inside(a, x, y))) ||
                 fail('no point beside the up area lies outside every area');
  const touch = await browser.newPage();
  await touch.setViewport({ width: 800, height: 600, hasTouch: true, isMobile: true });
  await touch.goto(liveUrl, { waitUntil: 'domcontentloaded' });
  await until('no frame shown on the touch page', () => frameShown(touch));
  await until('the touch page has no areas', () => touch.evaluate(() => fetch('/areas').then(r => r.ok)));
  const tapped = angle.length;
  await touch.touchscreen.tap(beside[0] * 2, beside[1] * 2);
  await until(`the tap at page pixel (${beside[0] * 2}, ${beside[1] * 2}), beside the up area, sent no key event`,
              () => selector().length > tapped);
  await touch.close();

  // A scenario: the needle swings for 2 s, then holds. After that run of
  // patches the page holds what `panelhost render` draws at that moment.
  const swing = serve(['--scenario', scenario, '--http', '127.0.0.1:0']);
  const swingUrl = await swing.url;
  const port = new URL(swingUrl).port;
  const page2 = await browser.newPage();
  await page2.setViewport({ width: 800, height: 600 });
  await page2.goto(swingUrl, { waitUntil: 'domcontentloaded' });
  await until('no frame shown of the scenario', () => frameShown(page2));
  const firstFrame = Number(await page2.evaluate(() => document.body.dataset.frame));
  await sleep(4000);
  const lastFrame = Number(await page2.evaluate(() => document.body.dataset.frame));
  if (!(lastFrame > firstFrame + 10)) fail(`the page went from frame ${firstFrame} to ${lastFrame}: no run of patches`);
  const rendered = path.join(dir, 'rendered.png');
  const r = spawnSync(panelhost, ['render', '--panel', layout, '--scenario', scenario, '--modules', modules, '--at', '6',
                                  '-o', rendered], { encoding: 'utf8' });
  if (r.status !== 0) fail(`panelhost render failed: ${r.stderr}`);
  const want = await page2.evaluate(async data => {
    const img = await createImageBitmap(await (await fetch(data)).blob());
    const c = document.createElement('canvas');
    c.width = img.width, c.height = img.height;
    c.getContext('2d').drawImage(img, 0, 0);
    return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);
  }, 'data:image/png;base64,' + fs.readFileSync(rendered).toString('base64'));
  const got = await shownPixels(page2);
  if (got.length !== want.length) fail(`the page holds ${got.length / 4} pixels, render drew ${want.length / 4}`);
  let worst = 0, at = 0;
  for (let i = 0; i < got.length; ++i) if (Math.abs(got[i] - want[i]) > worst) worst = Math.abs(got[i] - want[i]), at = i;
  if (worst > 1) fail(`the page differs from panelhost render by ${worst} levels at panel pixel ` +
                      `(${(at >> 2) % 400}, ${Math.floor((at >> 2) / 400)})`);

  // Stopped: the page says so over the dimmed panel. Started again on the
  // same port: the panel is back and the word gone.
  await stop(swing.server);
  const lost = () => page2.evaluate(() => document.body.classList.contains('lost') &&
                                          getComputedStyle(document.getElementById('banner')).display !== 'none' &&
                                          document.getElementById('banner').textContent === 'connection lost, retrying');
  await until('no "connection lost, retrying" once the server stopped', lost, 5000);
  const frameBefore = await page2.evaluate(() => document.body.dataset.frame);
  const again = serve(['--scenario', scenario, '--http', `127.0.0.1:${port}`]);
  await again.url;
  await until('the page did not come back when the server did',
              async () => !(await lost()) && (await page2.evaluate(() => document.body.dataset.frame)) !== frameBefore, 10000);
  await page2.close();
  await stop(again.server);

  // A feed that never sends goes stale in 2 s; a browser that comes later
  // is shown the stale mark at once: each gauge framed in amber (255, 170,
  // 0), the airspeed gauge's from panel pixel (0, 0).
  const stale = serve(['--feed', '127.0.0.1:0', '--mapping', mapping, '--http', '127.0.0.1:0']);
  const staleUrl = await stale.url;
  await sleep(2600);
  const page3 = await browser.newPage();
  await page3.goto(staleUrl, { waitUntil: 'domcontentloaded' });
  await until('no frame shown of the stale panel', () => frameShown(page3), 3000);
  const corner = (await shownPixels(page3)).slice(0, 4);
  if (JSON.stringify(corner) !== JSON.stringify([255, 170, 0, 255]))
    fail(`a late watcher of a stale feed sees ${corner} at (0, 0), not the amber stale mark`);
  if (await page3.evaluate(() => document.body.dataset.held) !== '1') fail('the stale panel is not marked held');

  console.log(`browser test: panel shown and titled, changed with the feed, feathering click sent ${feathering} key ` +
              'events 66006, angle selector click sent 65908, 66186, 65908, a tap beside its up area took it, ' +
              `areas overlay on "A"; after ${lastFrame - firstFrame} frames of patches the page matched panelhost ` +
              `render within ${worst} level(s); lost and found again on a restart; the stale mark shown to a late watcher`);
  code = 0;
} catch (e) {
  console.error(`browser test: ${e.message}`);
} finally {
  clearInterval(feeding);
  udp.close();
  if (browser) await browser.close();
  for (const s of servers) await stop(s);
}
process.exit(code);
