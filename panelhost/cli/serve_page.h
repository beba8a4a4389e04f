// panelhost serve's page. The panel is kept at its own size in a canvas the
// patches are laid on, and drawn from there to the shown canvas at the
// device's pixel ratio, scaled to the screen keeping the panel's aspect.
// Clicks and taps go back in panel pixels; a tap with a radius, so that the
// server takes the area under the finger even when it misses by a little.
// __TITLE__ stands for the layout's file name, HTML-escaped.
#pragma once

namespace panelhost {

// One raw string, so the page must never contain the text )html followed by a double quote. Each
// stream message is a big-endian four-byte length and then a body: flags at byte 1 (the bit of
// value 2 marks held), width at 2, height at 6, frame at 10, patch count at 14, and from byte 18
// the patches, each a 20-byte head (x at 0, y at 4, PNG length at 16) followed by its PNG bytes.
// Three seconds with no bytes aborts the fetch. Retries wait 500 ms, doubling up to 5 s, and the
// wait goes back to 500 ms once a whole message arrives. A touch radius is 12 CSS pixels divided
// by the scale, capped at 64 panel pixels, so a panel shown at half size gets 24.
constexpr const char* kServePage = R"html(<!doctype html>
<html><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1, user-scalable=no">
<title>__TITLE__</title>
<style>
html,body{margin:0;height:100%;background:#000;overflow:hidden;font:16px sans-serif;color:#fff}
#panel{position:absolute;touch-action:none;transition:opacity .3s}
#areas{position:absolute;pointer-events:none}
body.lost #panel{opacity:.35}
#banner{display:none;position:absolute;left:50%;top:40%;transform:translate(-50%,-50%);padding:.8em 1.4em;
  background:#b00020;border-radius:.4em;font-size:1.4em;box-shadow:0 0 1em #000}
body.lost #banner{display:block}
#bar{position:absolute;left:.5em;bottom:.5em;display:flex;gap:.4em;opacity:.7;transition:opacity .5s}
#bar:hover{opacity:1}
body.quiet #bar{opacity:0;pointer-events:none}
#bar button{font:inherit;padding:.3em .7em;background:#333;color:#fff;border:1px solid #888;border-radius:.3em}
#bar button.on{background:#2a6}
#help{position:absolute;left:50%;top:.5em;transform:translateX(-50%);pointer-events:none;padding:.3em .6em;background:rgba(0,0,0,.75);border-radius:.3em;
  display:none;max-width:80vw}
body.showareas #help:not(:empty){display:block}
</style></head>
<body>
<canvas id="panel"></canvas><canvas id="areas"></canvas>
<div id="banner">connection lost, retrying</div>
<div id="bar"><button id="areasbutton" title="Show the clickable areas (A)">Areas</button>
<button id="full" title="Fill the screen">Full screen</button></div>
<div id="help"></div>
<script>
'use strict';
const shown = document.getElementById('panel'), over = document.getElementById('areas');
const help = document.getElementById('help');
// The panel at its own size: what the patches are laid on.
const image = document.createElement('canvas');
const ictx = image.getContext('2d', {willReadFrequently: false});
window.panelImage = image;  // for tests that read the pixels shown
let panelW = 0, panelH = 0, frame = -1, held = false;
let areas = [], showAreas = false, hover = -1;
let fit = {x: 0, y: 0, s: 1};  // CSS pixels: the panel's top left, and CSS pixels a panel pixel

function layoutCanvases() {
  if (!panelW) return;
  const vw = window.innerWidth, vh = window.innerHeight, dpr = window.devicePixelRatio || 1;
  const s = Math.min(vw / panelW, vh / panelH);
  fit = {x: (vw - panelW * s) / 2, y: (vh - panelH * s) / 2, s};
  for (const c of [shown, over]) {
    c.style.left = fit.x + 'px'; c.style.top = fit.y + 'px';
    c.style.width = panelW * s + 'px'; c.style.height = panelH * s + 'px';
    c.width = Math.max(1, Math.round(panelW * s * dpr)); c.height = Math.max(1, Math.round(panelH * s * dpr));
  }
  present();
}
window.addEventListener('resize', layoutCanvases);

let presentQueued = false;
function present() {
  if (presentQueued) return;
  presentQueued = true;
  requestAnimationFrame(() => {
    presentQueued = false;
    const ctx = shown.getContext('2d');
    // Device pixels one for one where the panel fits at its own size.
    ctx.imageSmoothingEnabled = shown.width !== panelW || shown.height !== panelH;
    ctx.imageSmoothingQuality = 'high';
    ctx.drawImage(image, 0, 0, shown.width, shown.height);
    drawAreas();
  });
}

const cursorCss = {up: 'n-resize', down: 's-resize', hand: 'pointer', grab: 'grab', none: 'default'};
function drawAreas() {
  const ctx = over.getContext('2d');
  ctx.clearRect(0, 0, over.width, over.height);
  if (!showAreas) return;
  const k = over.width / panelW;
  ctx.lineWidth = Math.max(1, window.devicePixelRatio || 1);
  areas.forEach((a, i) => {
    const x = a.x * k, y = a.y * k, w = a.width * k, h = a.height * k;
    ctx.fillStyle = i === hover ? 'rgba(255,230,0,.35)' : 'rgba(0,200,255,.12)';
    ctx.fillRect(x, y, w, h);
    ctx.strokeStyle = i === hover ? '#ffe600' : '#00c8ff';
    ctx.strokeRect(x + .5, y + .5, w - 1, h - 1);
    if (a.cursor === 'up' || a.cursor === 'down') {
      // Up and down areas told apart by an arrow at their middle.
      const cx = x + w / 2, cy = y + h / 2, r = Math.min(w, h) / 4, d = a.cursor === 'up' ? -1 : 1;
      ctx.beginPath(); ctx.moveTo(cx - r, cy - d * r / 2); ctx.lineTo(cx + r, cy - d * r / 2); ctx.lineTo(cx, cy + d * r / 2);
      ctx.closePath(); ctx.fillStyle = ctx.strokeStyle; ctx.fill();
    }
  });
}

// Panel pixels of a point on the page.
function toPanel(e) { return {x: (e.clientX - fit.x) / fit.s, y: (e.clientY - fit.y) / fit.s}; }
function areaAt(p, radius) {
  let best = -1, bestD = radius;
  for (let i = areas.length - 1; i >= 0; --i) {
    const a = areas[i];
    const dx = Math.max(a.x - p.x, 0, p.x - (a.x + a.width)), dy = Math.max(a.y - p.y, 0, p.y - (a.y + a.height));
    const d = Math.hypot(dx, dy);
    if (d === 0) return i;
    if (d <= bestD) best = i, bestD = d;
  }
  return best;
}
// A finger is wide: about 12 CSS pixels around its centre, in panel pixels.
const touchRadius = () => 12 / fit.s;
function setHover(i) {
  if (i === hover) return;
  hover = i;
  const a = areas[i];
  shown.style.cursor = a ? (cursorCss[a.cursor] || 'default') : 'default';
  help.textContent = a ? (a.help ? `${a.gauge}: ${a.help}` : a.gauge) : '';
  if (showAreas) drawAreas();
}
shown.addEventListener('pointermove', e => {
  if (!panelW) return;
  setHover(areaAt(toPanel(e), e.pointerType === 'touch' ? touchRadius() : 0));
});
shown.addEventListener('pointerleave', () => setHover(-1));
shown.addEventListener('pointerdown', e => {
  e.preventDefault();
  if (!panelW) return;
  const p = toPanel(e);
  if (p.x < 0 || p.y < 0 || p.x >= panelW || p.y >= panelH) return;
  const body = {x: Math.floor(p.x), y: Math.floor(p.y)};
  if (e.pointerType === 'touch') {
    body.r = Math.min(64, touchRadius());
    setHover(areaAt(p, body.r));
  }
  fetch('/click', {method: 'POST', headers: {'Content-Type': 'application/json'}, body: JSON.stringify(body)})
    .catch(() => {});
});
// The buttons lie over the panel: they fade once the pointer has rested a
// while, letting clicks through, and come back when it moves.
let quietTimer;
function wake() {
  document.body.classList.remove('quiet');
  clearTimeout(quietTimer);
  quietTimer = setTimeout(() => document.body.classList.add('quiet'), 4000);
}
window.addEventListener('pointermove', wake);
window.addEventListener('pointerup', wake);
wake();
function toggleAreas() {
  showAreas = !showAreas;
  document.body.classList.toggle('showareas', showAreas);
  document.getElementById('areasbutton').classList.toggle('on', showAreas);
  drawAreas();
}
document.getElementById('areasbutton').addEventListener('click', toggleAreas);
window.addEventListener('keydown', e => {
  if ((e.key === 'a' || e.key === 'A') && !e.ctrlKey && !e.metaKey && !e.altKey) toggleAreas();
});
document.getElementById('full').addEventListener('click', () => {
  if (document.fullscreenElement) document.exitFullscreen();
  else (document.documentElement.requestFullscreen || document.documentElement.webkitRequestFullscreen)
         .call(document.documentElement);
});

async function loadAreas() {
  try {
    const r = await fetch('/areas', {cache: 'no-store'});
    if (r.ok) areas = (await r.json()).areas;
  } catch (e) {}
  drawAreas();
}

// The stream: messages as the server's patch_stream.h lays them out.
const u32 = (b, at) => ((b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]) >>> 0;
let drawing = Promise.resolve();
function lay(msg) {
  const flags = msg[1], w = u32(msg, 2), h = u32(msg, 6), n = u32(msg, 14);
  const patches = [];
  for (let i = 0, at = 18; i < n; ++i) {
    const x = u32(msg, at), y = u32(msg, at + 4), len = u32(msg, at + 16);
    patches.push({x, y, png: msg.subarray(at + 20, at + 20 + len)});
    at += 20 + len;
  }
  held = (flags & 2) !== 0;
  const n0 = u32(msg, 10);
  // Decoded side by side, laid in order, one message after another.
  const decoded = Promise.all(patches.map(p => createImageBitmap(new Blob([p.png], {type: 'image/png'}))));
  drawing = drawing.then(() => decoded).then(bitmaps => {
    if (w !== panelW || h !== panelH) {
      panelW = w; panelH = h; image.width = w; image.height = h;
      layoutCanvases();
    }
    bitmaps.forEach((b, i) => { ictx.drawImage(b, patches[i].x, patches[i].y); b.close(); });
    frame = n0;
    document.body.dataset.frame = String(n0);
    document.body.dataset.held = held ? '1' : '0';
    if (bitmaps.length) present();
  }).catch(() => {});
}

let backoff = 500;
async function watch() {
  for (;;) {
    let got = false;
    const abort = new AbortController();
    let quiet;
    // The server says something at least once a second; three silent ones
    // mean the connection is gone even when no error says so.
    const arm = () => { clearTimeout(quiet); quiet = setTimeout(() => abort.abort(), 3000); };
    try {
      arm();
      const r = await fetch('/stream', {cache: 'no-store', signal: abort.signal});
      if (!r.ok || !r.body) throw new Error('status ' + r.status);
      const reader = r.body.getReader();
      let buf = new Uint8Array(0);
      for (;;) {
        const {done, value} = await reader.read();
        if (done) break;
        arm();
        const joined = new Uint8Array(buf.length + value.length);
        joined.set(buf); joined.set(value, buf.length);
        buf = joined;
        while (buf.length >= 4) {
          const len = u32(buf, 0);
          if (buf.length < 4 + len) break;
          if (!got) {
            got = true; backoff = 500;
            document.body.classList.remove('lost');
            loadAreas();
          }
          lay(buf.subarray(4, 4 + len));
          buf = buf.slice(4 + len);
        }
      }
    } catch (e) {}
    clearTimeout(quiet);
    document.body.classList.add('lost');
    await new Promise(r => setTimeout(r, backoff));
    backoff = Math.min(5000, backoff * 2);
  }
}
watch();
</script></body></html>
)html";

}  // namespace panelhost
