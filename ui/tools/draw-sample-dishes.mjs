// Draws the ten photographs of the sample restaurant menu on a canvas in
// Debian's Chromium and writes them as JPEG files to public/sample-dishes/,
// under the names the menu seed stores. Every picture is drawn here, from
// shapes and a seeded random source, so the same script gives the same files.
//
//   node tools/draw-sample-dishes.mjs        (from ui/)
//
// A picture is written at the best quality that keeps it under MAX_BYTES.
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const WIDTH = 480;
const HEIGHT = 360;
const MAX_BYTES = 38 * 1024;
const here = dirname(fileURLToPath(import.meta.url));
const outDir = join(here, '..', 'public', 'sample-dishes');

const DISHES = [
  'fresh-lime-soda', 'garlic-naan', 'veg-spring-roll', 'chicken-wings', 'gulab-jamun',
  'butter-chicken', 'masala-dosa', 'dal-tadka', 'paneer-butter-masala', 'chicken-biryani',
];

// Runs in the page: draw(name) paints the dish on the canvas #c.
const PAGE_SCRIPT = String.raw`
const canvas = document.getElementById('c');
const ctx = canvas.getContext('2d');
const W = canvas.width, H = canvas.height;
const TAU = Math.PI * 2;

function rng(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
let rand = rng(1);
const between = (a, b) => a + (b - a) * rand();

function radial(x, y, r, stops, r0 = 0, fx = x, fy = y) {
  const g = ctx.createRadialGradient(fx, fy, r0, x, y, r);
  for (const [at, c] of stops) g.addColorStop(at, c);
  return g;
}
function linear(x0, y0, x1, y1, stops) {
  const g = ctx.createLinearGradient(x0, y0, x1, y1);
  for (const [at, c] of stops) g.addColorStop(at, c);
  return g;
}
function ellipse(x, y, rx, ry, fill, rot = 0) {
  ctx.beginPath();
  ctx.ellipse(x, y, rx, ry, rot, 0, TAU);
  ctx.fillStyle = fill;
  ctx.fill();
}
function blurred(px, draw) {
  ctx.save();
  ctx.filter = 'blur(' + px + 'px)';
  draw();
  ctx.restore();
}

function wood(base, dark) {
  ctx.fillStyle = base;
  ctx.fillRect(0, 0, W, H);
  const plank = H / 4;
  for (let i = 0; i < 4; i++) {
    const y = i * plank;
    ctx.fillStyle = 'rgba(0,0,0,' + between(0, 0.08).toFixed(3) + ')';
    ctx.fillRect(0, y, W, plank);
    for (let k = 0; k < 14; k++) {
      ctx.beginPath();
      const gy = y + between(4, plank - 4);
      ctx.moveTo(0, gy);
      for (let x = 0; x <= W; x += 60) ctx.lineTo(x, gy + Math.sin(x / between(40, 90) + k) * between(1, 3));
      ctx.strokeStyle = dark;
      ctx.globalAlpha = between(0.08, 0.22);
      ctx.lineWidth = between(0.6, 1.8);
      ctx.stroke();
      ctx.globalAlpha = 1;
    }
    ctx.fillStyle = 'rgba(0,0,0,0.25)';
    ctx.fillRect(0, y, W, 1.5);
  }
}
function slate() {
  ctx.fillStyle = radial(W / 2, H / 2, W * 0.7, [[0, '#4a4f52'], [1, '#2a2d2f']]);
  ctx.fillRect(0, 0, W, H);
  for (let i = 0; i < 260; i++) ellipse(between(0, W), between(0, H), between(2, 9), between(1, 4), 'rgba(255,255,255,' + between(0.01, 0.04).toFixed(3) + ')', between(0, 3));
}
function cloth(a, b) {
  ctx.fillStyle = a;
  ctx.fillRect(0, 0, W, H);
  ctx.fillStyle = b;
  for (let x = 0; x < W; x += 40) ctx.fillRect(x, 0, 20, H);
  ctx.globalAlpha = 0.5;
  for (let y = 0; y < H; y += 40) ctx.fillRect(0, y, W, 20);
  ctx.globalAlpha = 1;
  ctx.fillStyle = radial(W / 2, H / 2, W * 0.75, [[0, 'rgba(255,255,255,0)'], [1, 'rgba(0,0,0,0.25)']]);
  ctx.fillRect(0, 0, W, H);
}

function shadow(x, y, rx, ry) {
  blurred(10, () => ellipse(x + 8, y + 12, rx, ry, 'rgba(0,0,0,0.35)'));
}
function plate(x, y, r, rim = '#e6e2da') {
  shadow(x, y, r, r * 0.96);
  ellipse(x, y, r, r, radial(x - r * 0.3, y - r * 0.3, r * 1.3, [[0, '#ffffff'], [0.7, '#f1eee8'], [1, rim]]));
  ellipse(x, y, r * 0.74, r * 0.74, radial(x, y, r * 0.74, [[0, '#fbfaf7'], [0.85, '#f3f0ea'], [1, '#e4e0d8']]));
}
function bowl(x, y, r, outer, inner) {
  shadow(x, y, r, r);
  ellipse(x, y, r, r, outer);
  ellipse(x, y, r * 0.84, r * 0.84, inner);
}
function steelBowl(x, y, r) {
  bowl(x, y, r, radial(x - r * 0.4, y - r * 0.4, r * 1.4, [[0, '#f4f6f7'], [0.5, '#b9c0c4'], [1, '#7d868b']]), '#9aa3a8');
}
function copper(x, y, r) {
  return radial(x - r * 0.35, y - r * 0.35, r * 1.3, [[0, '#f0b27a'], [0.45, '#c56e2e'], [1, '#7a3a12']]);
}

function leaf(x, y, s, rot, colour = '#3f8f2f') {
  ctx.save();
  ctx.translate(x, y);
  ctx.rotate(rot);
  for (const a of [-0.7, 0, 0.7]) {
    ctx.save();
    ctx.rotate(a);
    ellipse(0, -s * 0.55, s * 0.38, s * 0.55, colour);
    ctx.restore();
  }
  ctx.strokeStyle = 'rgba(20,60,10,0.6)';
  ctx.lineWidth = Math.max(0.6, s * 0.08);
  ctx.beginPath();
  ctx.moveTo(0, 0);
  ctx.lineTo(0, s * 0.5);
  ctx.stroke();
  ctx.restore();
}
function mint(x, y, s, rot) {
  ctx.save();
  ctx.translate(x, y);
  ctx.rotate(rot);
  ellipse(0, 0, s * 0.45, s, radial(0, 0, s, [[0, '#5fb84a'], [1, '#2f7a26']]));
  ctx.strokeStyle = 'rgba(210,255,200,0.5)';
  ctx.lineWidth = 0.8;
  ctx.beginPath();
  ctx.moveTo(0, -s);
  ctx.lineTo(0, s);
  for (let k = -2; k <= 2; k++) {
    ctx.moveTo(0, k * s * 0.3);
    ctx.lineTo(s * 0.35, k * s * 0.3 - s * 0.2);
    ctx.moveTo(0, k * s * 0.3);
    ctx.lineTo(-s * 0.35, k * s * 0.3 - s * 0.2);
  }
  ctx.stroke();
  ctx.restore();
}
function specks(cx, cy, r, n, colours, size) {
  for (let i = 0; i < n; i++) {
    const a = between(0, TAU), d = Math.sqrt(rand()) * r;
    ellipse(cx + Math.cos(a) * d, cy + Math.sin(a) * d, between(size * 0.4, size), between(size * 0.25, size * 0.6),
      colours[Math.floor(rand() * colours.length)], between(0, Math.PI));
  }
}
function blob(x, y, r, points, wobble) {
  ctx.beginPath();
  const n = points;
  const rs = Array.from({ length: n }, () => r * between(1 - wobble, 1 + wobble));
  for (let i = 0; i <= n; i++) {
    const a0 = ((i - 1) / n) * TAU, a1 = (i / n) * TAU;
    const p1 = [x + Math.cos(a1) * rs[i % n], y + Math.sin(a1) * rs[i % n]];
    if (i === 0) ctx.moveTo(p1[0], p1[1]);
    else {
      const am = (a0 + a1) / 2, rm = (rs[(i - 1) % n] + rs[i % n]) / 2 * 1.05;
      ctx.quadraticCurveTo(x + Math.cos(am) * rm, y + Math.sin(am) * rm, p1[0], p1[1]);
    }
  }
  ctx.closePath();
}
function gloss(x, y, rx, ry, alpha = 0.55, rot = -0.5) {
  blurred(2, () => ellipse(x, y, rx, ry, 'rgba(255,255,255,' + alpha + ')', rot));
}
function swirl(cx, cy, r, colour, width, turns) {
  ctx.beginPath();
  for (let t = 0; t <= 1; t += 0.01) {
    const a = t * turns * TAU, d = r * (0.15 + 0.85 * t);
    const x = cx + Math.cos(a) * d, y = cy + Math.sin(a) * d * 0.9;
    if (t === 0) ctx.moveTo(x, y);
    else ctx.lineTo(x, y);
  }
  ctx.strokeStyle = colour;
  ctx.lineWidth = width;
  ctx.lineCap = 'round';
  ctx.stroke();
}
function gravy(cx, cy, r, light, deep) {
  ellipse(cx, cy, r, r, radial(cx - r * 0.25, cy - r * 0.25, r * 1.1, [[0, light], [1, deep]]));
  for (let i = 0; i < 30; i++) {
    const a = between(0, TAU), d = Math.sqrt(rand()) * r * 0.9;
    ellipse(cx + Math.cos(a) * d, cy + Math.sin(a) * d, between(3, 10), between(2, 6), 'rgba(255,200,80,' + between(0.08, 0.25).toFixed(2) + ')', between(0, 3));
  }
}

const dishes = {
  'fresh-lime-soda'() {
    ctx.fillStyle = linear(0, 0, 0, H, [[0, '#cfeee6'], [0.62, '#eaf7f2'], [0.62, '#b9875a'], [1, '#8a5c36']]);
    ctx.fillRect(0, 0, W, H);
    for (let i = 0; i < 6; i++) ctx.fillRect(0, H * 0.62 + i * 24, W, 1);
    const top = 40, bottom = 318, xl = 170, xr = 310, inset = 18;
    blurred(8, () => ellipse(248, bottom + 6, 90, 14, 'rgba(0,0,0,0.35)'));
    const body = () => {
      ctx.beginPath();
      ctx.moveTo(xl, top);
      ctx.lineTo(xr, top);
      ctx.lineTo(xr - inset, bottom);
      ctx.quadraticCurveTo(240, bottom + 10, xl + inset, bottom);
      ctx.closePath();
    };
    body();
    ctx.fillStyle = 'rgba(255,255,255,0.35)';
    ctx.fill();
    ctx.save();
    body();
    ctx.clip();
    ctx.fillStyle = linear(0, 90, 0, bottom, [[0, 'rgba(214,240,160,0.9)'], [1, 'rgba(150,200,90,0.95)']]);
    ctx.fillRect(xl, 92, xr - xl, bottom - 92);
    for (let i = 0; i < 5; i++) {
      const x = between(xl + 20, xr - 60), y = between(96, 190);
      ctx.save();
      ctx.translate(x, y);
      ctx.rotate(between(-0.5, 0.5));
      ctx.fillStyle = 'rgba(255,255,255,0.35)';
      ctx.strokeStyle = 'rgba(255,255,255,0.7)';
      ctx.beginPath();
      ctx.roundRect(0, 0, 38, 34, 7);
      ctx.fill();
      ctx.stroke();
      ctx.restore();
    }
    for (let i = 0; i < 70; i++) {
      ctx.beginPath();
      ctx.arc(between(xl + 14, xr - 14), between(100, bottom - 8), between(1, 3.5), 0, TAU);
      ctx.strokeStyle = 'rgba(255,255,255,0.8)';
      ctx.lineWidth = 1;
      ctx.stroke();
    }
    for (let i = 0; i < 4; i++) mint(between(xl + 30, xr - 30), between(100, 130), between(9, 13), between(0, 3));
    ctx.fillStyle = 'rgba(255,255,255,0.25)';
    ctx.fillRect(xl + 16, top, 14, bottom - top);
    ctx.restore();
    ellipse(240, 92, 68, 8, 'rgba(230,250,210,0.9)');
    ctx.save();
    ctx.translate(265, 10);
    ctx.rotate(0.35);
    for (let y = 0; y < 200; y += 16) {
      ctx.fillStyle = (y / 16) % 2 ? '#ffffff' : '#e2453c';
      ctx.fillRect(0, y, 9, 16);
    }
    ctx.restore();
    ctx.save();
    ctx.translate(xr - 6, top + 10);
    ellipse(0, 0, 40, 40, '#6aa82e');
    ellipse(0, 0, 35, 35, '#f3f7c4');
    ellipse(0, 0, 31, 31, '#c7e06a');
    ctx.strokeStyle = '#f3f7c4';
    ctx.lineWidth = 2;
    for (let k = 0; k < 10; k++) {
      ctx.beginPath();
      ctx.moveTo(0, 0);
      ctx.lineTo(Math.cos((k / 10) * TAU) * 31, Math.sin((k / 10) * TAU) * 31);
      ctx.stroke();
    }
    ellipse(0, 0, 4, 4, '#f3f7c4');
    ctx.restore();
    ctx.strokeStyle = 'rgba(255,255,255,0.9)';
    ctx.lineWidth = 2;
    body();
    ctx.stroke();
    ellipse(240, top, 70, 7, 'rgba(255,255,255,0.5)');
  },

  'garlic-naan'() {
    wood('#8b5a33', '#3b2412');
    plate(240, 185, 160);
    const naan = () => {
      ctx.beginPath();
      ctx.moveTo(120, 230);
      ctx.bezierCurveTo(110, 120, 250, 60, 365, 95);
      ctx.bezierCurveTo(405, 120, 395, 200, 330, 250);
      ctx.bezierCurveTo(260, 300, 140, 300, 120, 230);
      ctx.closePath();
    };
    blurred(5, () => { ctx.save(); ctx.translate(6, 8); naan(); ctx.fillStyle = 'rgba(0,0,0,0.25)'; ctx.fill(); ctx.restore(); });
    naan();
    ctx.fillStyle = radial(250, 170, 170, [[0, '#f3cf8a'], [0.6, '#e2ad5e'], [1, '#b8772f']]);
    ctx.fill();
    ctx.save();
    naan();
    ctx.clip();
    for (let i = 0; i < 60; i++) {
      const x = between(130, 390), y = between(80, 290);
      blurred(2, () => ellipse(x, y, between(4, 14), between(3, 9), 'rgba(90,45,12,' + between(0.25, 0.6).toFixed(2) + ')', between(0, 3)));
    }
    for (let i = 0; i < 25; i++) ellipse(between(140, 380), between(90, 280), between(5, 12), between(4, 9), 'rgba(255,236,180,0.35)', between(0, 3));
    specks(255, 180, 120, 90, ['#2f7d28', '#3f9a32', '#276b20'], 4);
    specks(255, 180, 115, 45, ['#fbf4dd', '#f4e8c0'], 4.5);
    gloss(220, 150, 70, 22, 0.25, -0.4);
    ctx.restore();
  },

  'veg-spring-roll'() {
    slate();
    shadow(240, 190, 190, 120);
    ctx.fillStyle = radial(230, 170, 260, [[0, '#ffffff'], [1, '#e4e1da']]);
    ctx.beginPath();
    ctx.roundRect(50, 75, 380, 235, 26);
    ctx.fill();
    ctx.save();
    ctx.translate(120, 230);
    ctx.rotate(-0.5);
    ellipse(0, 0, 46, 24, '#77b255');
    ellipse(0, 0, 40, 20, '#9fd174');
    ctx.restore();
    const roll = (x, y, rot, len) => {
      ctx.save();
      ctx.translate(x, y);
      ctx.rotate(rot);
      blurred(4, () => ellipse(6, 14, len / 2, 20, 'rgba(0,0,0,0.3)'));
      ctx.fillStyle = linear(0, -22, 0, 22, [[0, '#f6d28c'], [0.35, '#e3a44a'], [0.8, '#b76b21'], [1, '#8a4a14']]);
      ctx.beginPath();
      ctx.roundRect(-len / 2, -22, len, 44, 22);
      ctx.fill();
      ctx.strokeStyle = 'rgba(120,60,15,0.45)';
      ctx.lineWidth = 1.2;
      for (let k = 0; k < 7; k++) {
        const kx = -len / 2 + 20 + k * ((len - 40) / 6);
        ctx.beginPath();
        ctx.moveTo(kx, -20);
        ctx.quadraticCurveTo(kx + 6, 0, kx, 20);
        ctx.stroke();
      }
      for (let k = 0; k < 20; k++) ellipse(between(-len / 2 + 10, len / 2 - 10), between(-16, 16), between(1, 3), between(1, 2), 'rgba(255,240,200,0.5)');
      gloss(-10, -10, len * 0.32, 5, 0.4, 0);
      ctx.restore();
    };
    roll(250, 130, -0.25, 170);
    roll(265, 180, -0.25, 170);
    roll(280, 230, -0.25, 170);
    ctx.save();
    ctx.translate(175, 250);
    ctx.rotate(-0.25);
    ellipse(0, 0, 20, 21, '#d99a45');
    ellipse(0, 0, 15, 16, '#f0e6c8');
    specks(0, 0, 13, 30, ['#5aa43a', '#e07a2c', '#f2c94c', '#7bbd4f'], 3);
    ctx.restore();
    bowl(370, 110, 40, '#2c2c2c', radial(370, 110, 34, [[0, '#f0532f'], [1, '#b72a12']]));
    specks(370, 110, 26, 30, ['#ffd9b0', '#ffe9d0', '#8b1c0c'], 2);
    gloss(358, 98, 12, 5, 0.5);
  },

  'chicken-wings'() {
    wood('#6e4426', '#2a180b');
    plate(230, 185, 158, '#d8d2c8');
    const wing = (x, y, rot, s) => {
      ctx.save();
      ctx.translate(x, y);
      ctx.rotate(rot);
      blurred(4, () => ellipse(5, 9, 44 * s, 26 * s, 'rgba(0,0,0,0.3)'));
      const fill = radial(-10 * s, -8 * s, 55 * s, [[0, '#e9752e'], [0.55, '#b83f15'], [1, '#6a200a']]);
      blob(0, 0, 30 * s, 9, 0.12);
      ctx.fillStyle = fill;
      ctx.fill();
      blob(32 * s, 4 * s, 18 * s, 7, 0.15);
      ctx.fill();
      gloss(-8 * s, -10 * s, 16 * s, 6 * s, 0.55, -0.4);
      gloss(30 * s, -4 * s, 7 * s, 3 * s, 0.45, -0.4);
      ctx.restore();
    };
    const spots = [[160, 135, 0.4], [250, 115, -0.3], [320, 170, 1.2], [185, 215, -0.9], [265, 240, 0.2], [215, 170, 2.2]];
    for (const [x, y, r] of spots) wing(x, y, r, between(0.9, 1.1));
    specks(235, 180, 120, 70, ['#f7efd8', '#efe2c0'], 2.6);
    for (let i = 0; i < 14; i++) {
      ctx.beginPath();
      ctx.arc(between(130, 340), between(100, 270), between(3, 5), 0, TAU);
      ctx.strokeStyle = '#58a83c';
      ctx.lineWidth = 2;
      ctx.stroke();
    }
    bowl(395, 285, 50, '#f1efe9', radial(395, 285, 42, [[0, '#fffdf3'], [1, '#e9e2cc']]));
    specks(395, 285, 32, 30, ['#4f8f3a', '#6aa84f'], 2);
    ctx.save();
    ctx.translate(380, 95);
    ctx.rotate(0.6);
    ctx.beginPath();
    ctx.moveTo(-38, 0);
    ctx.quadraticCurveTo(0, -42, 38, 0);
    ctx.closePath();
    ctx.fillStyle = '#f5e04a';
    ctx.fill();
    ctx.fillStyle = '#fff7b0';
    ctx.beginPath();
    ctx.moveTo(-30, -2);
    ctx.quadraticCurveTo(0, -32, 30, -2);
    ctx.closePath();
    ctx.fill();
    ctx.restore();
  },

  'gulab-jamun'() {
    cloth('#f3e3c6', '#e6c99a');
    bowl(240, 185, 150, radial(200, 140, 200, [[0, '#ffffff'], [1, '#d9d4cb']]), '#f6f3ee');
    ellipse(240, 185, 118, 118, radial(225, 170, 125, [[0, '#f0b35a'], [0.7, '#c9802a'], [1, '#9a5a18']]));
    const ball = (x, y, r) => {
      blurred(3, () => ellipse(x + 4, y + 6, r, r * 0.95, 'rgba(60,20,0,0.45)'));
      ellipse(x, y, r, r, radial(x - r * 0.3, y - r * 0.35, r * 1.15, [[0, '#9a4a1f'], [0.55, '#6b2a0e'], [1, '#3a1406']]));
      for (let i = 0; i < 12; i++) ellipse(x + between(-r * 0.6, r * 0.6), y + between(-r * 0.6, r * 0.6), between(1, 3), between(1, 2), 'rgba(40,10,0,0.35)');
      gloss(x - r * 0.35, y - r * 0.4, r * 0.3, r * 0.14, 0.7, -0.6);
    };
    ball(200, 150, 38);
    ball(285, 150, 37);
    ball(240, 222, 39);
    ball(175, 228, 30);
    ball(312, 228, 31);
    specks(240, 185, 90, 40, ['#8dc26a', '#a6d67f', '#6ea84c'], 5);
    for (let i = 0; i < 8; i++) ellipse(between(160, 320), between(110, 260), between(3, 5), between(2, 3), 'rgba(255,255,255,0.55)', between(0, 3));
  },

  'butter-chicken'() {
    wood('#7a4a2a', '#2f1b0d');
    bowl(240, 185, 150, copper(240, 185, 150), '#5b2a0d');
    gravy(240, 185, 122, '#e2622f', '#a8300f');
    for (let i = 0; i < 11; i++) {
      const a = between(0, TAU), d = Math.sqrt(rand()) * 90;
      const x = 240 + Math.cos(a) * d, y = 185 + Math.sin(a) * d;
      blob(x, y, between(14, 20), 7, 0.22);
      ctx.fillStyle = radial(x - 4, y - 4, 22, [[0, '#e58a4a'], [1, '#a8441c']]);
      ctx.fill();
      gloss(x - 5, y - 6, 6, 3, 0.35);
    }
    swirl(240, 185, 85, 'rgba(255,250,235,0.85)', 6, 2.2);
    swirl(244, 188, 80, 'rgba(255,255,255,0.45)', 2, 2.2);
    for (let i = 0; i < 9; i++) leaf(between(170, 310), between(120, 250), between(9, 13), between(0, TAU));
    ellipse(210, 150, 14, 10, 'rgba(255,226,120,0.8)', 0.3);
    gloss(175, 120, 40, 10, 0.2, -0.6);
  },

  'masala-dosa'() {
    wood('#8d5c35', '#3a2311');
    shadow(240, 190, 215, 140);
    ellipse(240, 190, 222, 148, radial(200, 150, 260, [[0, '#5fae45'], [1, '#2f7424']]));
    ctx.strokeStyle = 'rgba(210,240,170,0.5)';
    ctx.lineWidth = 2;
    ctx.beginPath();
    ctx.moveTo(30, 190);
    ctx.lineTo(450, 190);
    ctx.stroke();
    ctx.lineWidth = 1;
    for (let x = 60; x < 430; x += 26) {
      ctx.beginPath();
      ctx.moveTo(x, 190);
      ctx.quadraticCurveTo(x + 20, 150, x + 45, 90 + Math.abs(240 - x) * 0.3);
      ctx.moveTo(x, 190);
      ctx.quadraticCurveTo(x + 20, 230, x + 45, 290 - Math.abs(240 - x) * 0.3);
      ctx.stroke();
    }
    ctx.save();
    ctx.translate(215, 175);
    ctx.rotate(-0.12);
    blurred(5, () => ellipse(8, 16, 180, 42, 'rgba(0,0,0,0.35)'));
    ctx.fillStyle = linear(0, -45, 0, 45, [[0, '#f7d591'], [0.4, '#e6a646'], [0.85, '#b86a1e'], [1, '#8d4a10']]);
    ctx.beginPath();
    ctx.moveTo(-185, -10);
    ctx.quadraticCurveTo(-180, -44, -120, -44);
    ctx.lineTo(170, -36);
    ctx.quadraticCurveTo(196, 0, 170, 36);
    ctx.lineTo(-120, 44);
    ctx.quadraticCurveTo(-180, 44, -185, 10);
    ctx.closePath();
    ctx.fill();
    for (let i = 0; i < 160; i++) ellipse(between(-175, 170), between(-36, 36), between(1.5, 5), between(1, 3), 'rgba(120,55,10,' + between(0.12, 0.35).toFixed(2) + ')', between(0, 3));
    gloss(0, -24, 140, 6, 0.3, 0);
    ctx.restore();
    steelBowl(95, 80, 44);
    gravy(95, 80, 36, '#d9772e', '#9e4414');
    specks(95, 80, 26, 16, ['#f2c94c', '#5e9e3a', '#e9e2cc'], 4);
    steelBowl(395, 80, 42);
    ellipse(395, 80, 35, 35, radial(388, 72, 40, [[0, '#fdfbf2'], [1, '#e6dfc8']]));
    specks(395, 80, 28, 25, ['#222222', '#3f8f2f', '#b8860b'], 2.2);
    steelBowl(405, 290, 40);
    ellipse(405, 290, 33, 33, radial(398, 282, 38, [[0, '#e8553a'], [1, '#a82a14']]));
    specks(405, 290, 24, 14, ['#222222', '#ffcc99'], 2);
  },

  'dal-tadka'() {
    cloth('#e9efe9', '#cfdcd2');
    bowl(240, 185, 150, radial(190, 140, 200, [[0, '#c97a44'], [0.6, '#9b5428'], [1, '#5c2e12']]), '#6a3515');
    ellipse(240, 185, 124, 124, radial(225, 170, 130, [[0, '#f2c54e'], [0.75, '#dc9f26'], [1, '#b87a14']]));
    specks(240, 185, 112, 220, ['rgba(190,130,20,0.55)', 'rgba(255,230,140,0.55)', 'rgba(170,110,15,0.45)'], 3);
    for (let i = 0; i < 14; i++) {
      const a = between(0, TAU), d = Math.sqrt(rand()) * 95;
      blurred(1, () => ellipse(240 + Math.cos(a) * d, 185 + Math.sin(a) * d, between(8, 20), between(5, 11), 'rgba(214,78,20,' + between(0.35, 0.6).toFixed(2) + ')', between(0, 3)));
    }
    specks(235, 175, 70, 60, ['#4a2a10', '#6b3e16'], 3);
    const chilli = (x, y, rot) => {
      ctx.save();
      ctx.translate(x, y);
      ctx.rotate(rot);
      ctx.fillStyle = linear(0, -6, 0, 6, [[0, '#d2341c'], [1, '#7a1308']]);
      ctx.beginPath();
      ctx.moveTo(-26, 0);
      ctx.quadraticCurveTo(-5, -9, 24, -3);
      ctx.quadraticCurveTo(28, 0, 24, 3);
      ctx.quadraticCurveTo(-5, 9, -26, 0);
      ctx.fill();
      ellipse(-27, 0, 5, 3, '#4f6b25');
      gloss(0, -3, 12, 1.5, 0.5, 0);
      ctx.restore();
    };
    chilli(215, 160, 0.5);
    chilli(270, 205, -0.8);
    for (let i = 0; i < 5; i++) {
      ctx.save();
      ctx.translate(between(190, 300), between(140, 240));
      ctx.rotate(between(0, TAU));
      ellipse(0, 0, 11, 5, '#2f5a1f');
      ctx.restore();
    }
    for (let i = 0; i < 7; i++) leaf(between(180, 300), between(130, 250), between(8, 11), between(0, TAU));
    gloss(190, 135, 45, 12, 0.25, -0.6);
  },

  'paneer-butter-masala'() {
    wood('#9a6a42', '#3e2713');
    bowl(240, 185, 150, radial(200, 140, 190, [[0, '#ffffff'], [1, '#d6d0c6']]), '#f4f1ea');
    gravy(240, 185, 122, '#f0883e', '#c8541d');
    const cube = (x, y, s, rot) => {
      ctx.save();
      ctx.translate(x, y);
      ctx.rotate(rot);
      blurred(3, () => { ctx.fillStyle = 'rgba(120,40,0,0.4)'; ctx.fillRect(-s / 2 + 3, -s / 2 + 5, s, s); });
      ctx.fillStyle = linear(-s / 2, -s / 2, s / 2, s / 2, [[0, '#fffaf0'], [0.7, '#f4e6c8'], [1, '#e0b77a']]);
      ctx.beginPath();
      ctx.roundRect(-s / 2, -s / 2, s, s, 5);
      ctx.fill();
      ctx.fillStyle = 'rgba(220,110,40,0.35)';
      ctx.fillRect(-s / 2, s / 2 - 6, s, 6);
      ctx.restore();
    };
    const spots = [[190, 150], [255, 135], [305, 185], [215, 215], [275, 240], [180, 250], [240, 185]];
    for (const [x, y] of spots) cube(x + between(-6, 6), y + between(-6, 6), between(30, 36), between(-0.6, 0.6));
    swirl(236, 182, 95, 'rgba(255,250,235,0.75)', 5, 1.6);
    for (let i = 0; i < 7; i++) leaf(between(175, 310), between(125, 255), between(8, 12), between(0, TAU));
    specks(240, 185, 100, 40, ['#5a7a2a', '#6b8a33'], 2);
  },

  'chicken-biryani'() {
    wood('#704426', '#2c190b');
    bowl(240, 185, 155, radial(190, 130, 210, [[0, '#c9824c'], [0.6, '#9a5226'], [1, '#5a2a10']]), '#7a3e18');
    ellipse(240, 185, 128, 128, radial(240, 185, 128, [[0, '#f4e3b5'], [1, '#e2c27e']]));
    ctx.save();
    ctx.beginPath();
    ctx.arc(240, 185, 128, 0, TAU);
    ctx.clip();
    const grains = ['#fffaf0', '#fbf1d9', '#f7e2a8', '#f0b640', '#e8902a', '#fff4dc'];
    for (let i = 0; i < 1500; i++) {
      const a = between(0, TAU), d = Math.sqrt(rand()) * 128;
      ellipse(240 + Math.cos(a) * d, 185 + Math.sin(a) * d, between(4, 6), 1.6, grains[Math.floor(rand() * grains.length)], between(0, Math.PI));
    }
    ctx.restore();
    const piece = (x, y, s) => {
      blurred(3, () => ellipse(x + 4, y + 6, 26 * s, 20 * s, 'rgba(60,20,0,0.35)'));
      blob(x, y, 24 * s, 8, 0.2);
      ctx.fillStyle = radial(x - 6, y - 6, 30 * s, [[0, '#d8843e'], [0.6, '#a5501c'], [1, '#6a2c0c']]);
      ctx.fill();
      gloss(x - 6, y - 8, 8 * s, 3.5 * s, 0.4);
    };
    piece(190, 145, 1.1);
    piece(290, 160, 1.0);
    piece(225, 235, 1.15);
    ctx.strokeStyle = '#7a3d12';
    ctx.lineWidth = 2.2;
    for (let i = 0; i < 26; i++) {
      const x = between(150, 330), y = between(100, 270);
      ctx.beginPath();
      ctx.moveTo(x, y);
      ctx.quadraticCurveTo(x + between(-10, 10), y + between(-10, 10), x + between(-14, 14), y + between(-14, 14));
      ctx.stroke();
    }
    ellipse(300, 235, 26, 20, '#fbfaf5', 0.4);
    ellipse(300, 235, 13, 11, radial(297, 232, 13, [[0, '#ffd34d'], [1, '#f0a020']]));
    for (let i = 0; i < 7; i++) mint(between(165, 320), between(110, 265), between(7, 10), between(0, TAU));
  },
};

window.draw = (name, seed) => {
  rand = rng(seed);
  ctx.save();
  ctx.clearRect(0, 0, W, H);
  dishes[name]();
  ctx.restore();
  // a faint vignette, as a lens gives
  ctx.fillStyle = radial(W / 2, H / 2, W * 0.75, [[0.55, 'rgba(0,0,0,0)'], [1, 'rgba(0,0,0,0.28)']]);
  ctx.fillRect(0, 0, W, H);
};
window.jpeg = (quality) => canvas.toDataURL('image/jpeg', quality);
`;

const browser = await chromium.launch({
  executablePath: process.env.LEDGORA_CHROMIUM ?? '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});
try {
  const page = await browser.newPage();
  await page.setContent(`<canvas id="c" width="${WIDTH}" height="${HEIGHT}"></canvas>`);
  await page.addScriptTag({ content: PAGE_SCRIPT });
  mkdirSync(outDir, { recursive: true });
  for (const [n, name] of DISHES.entries()) {
    await page.evaluate(([dish, seed]) => window.draw(dish, seed), [name, 1000 + n * 7919]);
    let bytes = null;
    for (let q = 0.9; q >= 0.5; q -= 0.04) {
      const url = await page.evaluate((quality) => window.jpeg(quality), q);
      const candidate = Buffer.from(url.slice(url.indexOf(',') + 1), 'base64');
      bytes = candidate;
      if (candidate.length <= MAX_BYTES) break;
    }
    if (bytes.length > MAX_BYTES) throw new Error(`${name}.jpg stays above ${MAX_BYTES} bytes`);
    writeFileSync(join(outDir, `${name}.jpg`), bytes);
    console.log(`${name}.jpg ${bytes.length} bytes`);
  }
} finally {
  await browser.close();
}
