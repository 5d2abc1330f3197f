// Writes the package's copyright file (usr/share/doc/ledgora/copyright) in
// Debian's machine-readable format: the program's own paragraph, one
// paragraph for every npm package whose code or data the embedded interface
// carries, with the copyright lines of its licence file (else its authors
// from package.json), and the text of each licence once. A package under a
// licence this script has no paragraph for stops the build, and so does a
// change in the notices of the third-party code inside a shipped file, so
// that nothing is shipped without its notice.
//
//   node packaging/write_copyright.mjs --ui UI_DIR --out FILE [--bundle LIST.json]
//
// LIST.json: the package names the interface build found in its output (the
// vite plugin of ui/vite.config.ts, LEDGORA_BUNDLE_LIST). Without it, every
// package that package-lock.json installs for running (not for development).
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const args = process.argv.slice(2);
const arg = (name) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : undefined;
};
const uiDir = arg('--ui');
const out = arg('--out');
if (!uiDir || !out) {
  console.error('usage: node packaging/write_copyright.mjs --ui UI_DIR --out FILE [--bundle LIST.json]');
  process.exit(2);
}
const fail = (why) => {
  console.error(`write_copyright: ${why}`);
  process.exit(1);
};

// The program's own paragraph. The licence text is the maintainers' to set.
const OWN = {
  copyright: '2026 Ledgora maintainers',
  license: 'LicenseRef-Ledgora',
  text: [
    'Ledgora is the work of the Ledgora maintainers. All rights reserved: no',
    'licence to copy, modify or distribute it is granted by this file. The',
    'parts listed below are the work of others and come under their own',
    'licences, given with them.',
  ],
};

// Third-party code inside a shipped file of a package, from the notices the
// file's own build put beside it; checked against that notice file.
const EMBEDDED = {
  'tesseract.js': [
    {
      file: 'dist/worker.min.js',
      notices: 'dist/worker.min.js.LICENSE.txt',
      expect: ['buffer module from node.js', 'ieee754', 'regenerator-runtime', 'zlib.js'],
      copyright: [
        'Feross Aboukhadijeh <https://feross.org> (buffer, ieee754)',
        '2014-present, Facebook, Inc. (regenerator-runtime)',
        '2012 imaya (zlib.js)',
      ],
      license: 'MIT and BSD-3-Clause',
    },
  ],
};

// What a package is, beyond its package.json, where its files do not say.
const NOTES = {
  '@tesseract.js-data/eng': 'The English data of the text recogniser (eng.traineddata, "best_int"), made by the Tesseract OCR project and published by it under the Apache License 2.0; packaged for tesseract.js under the MIT licence.',
  'tesseract.js-core': 'Tesseract OCR and the libraries it is built with, compiled to WebAssembly; the package ships the Apache License 2.0 as its licence.',
};

// The two BSD licences share their conditions and their disclaimer.
const bsdConditions = [
  'Redistribution and use in source and binary forms, with or without',
  'modification, are permitted provided that the following conditions are met:',
  '',
  '1. Redistributions of source code must retain the above copyright notice,',
  '   this list of conditions and the following disclaimer.',
  '',
  '2. Redistributions in binary form must reproduce the above copyright notice,',
  '   this list of conditions and the following disclaimer in the documentation',
  '   and/or other materials provided with the distribution.',
  '',
];
const bsdDisclaimer = [
  'THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS "AS IS"',
  'AND ANY EXPRESS OR IMPLIED WARRANTIES, INCLUDING, BUT NOT LIMITED TO, THE',
  'IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS FOR A PARTICULAR PURPOSE',
  'ARE DISCLAIMED. IN NO EVENT SHALL THE COPYRIGHT HOLDER OR CONTRIBUTORS BE',
  'LIABLE FOR ANY DIRECT, INDIRECT, INCIDENTAL, SPECIAL, EXEMPLARY, OR',
  'CONSEQUENTIAL DAMAGES (INCLUDING, BUT NOT LIMITED TO, PROCUREMENT OF',
  'SUBSTITUTE GOODS OR SERVICES; LOSS OF USE, DATA, OR PROFITS; OR BUSINESS',
  'INTERRUPTION) HOWEVER CAUSED AND ON ANY THEORY OF LIABILITY, WHETHER IN',
  'CONTRACT, STRICT LIABILITY, OR TORT (INCLUDING NEGLIGENCE) ARISING IN ANY WAY',
  'OUT OF THE USE OF THIS SOFTWARE, EVEN IF ADVISED OF THE POSSIBILITY OF SUCH',
  'DAMAGE.',
];

const LICENSES = {
  MIT: [
    'Permission is hereby granted, free of charge, to any person obtaining a copy',
    'of this software and associated documentation files (the "Software"), to deal',
    'in the Software without restriction, including without limitation the rights',
    'to use, copy, modify, merge, publish, distribute, sublicense, and/or sell',
    'copies of the Software, and to permit persons to whom the Software is',
    'furnished to do so, subject to the following conditions:',
    '',
    'The above copyright notice and this permission notice shall be included in',
    'all copies or substantial portions of the Software.',
    '',
    'THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR',
    'IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,',
    'FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE',
    'AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER',
    'LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,',
    'OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE',
    'SOFTWARE.',
  ],
  'Apache-2.0': [
    'Licensed under the Apache License, Version 2.0 (the "License");',
    'you may not use this file except in compliance with the License.',
    'You may obtain a copy of the License at',
    '',
    '    http://www.apache.org/licenses/LICENSE-2.0',
    '',
    'Unless required by applicable law or agreed to in writing, software',
    'distributed under the License is distributed on an "AS IS" BASIS,',
    'WITHOUT WARRANTIES OR CONDITIONS OF ANY KIND, either express or implied.',
    'See the License for the specific language governing permissions and',
    'limitations under the License.',
    '',
    'On Debian systems, the complete text of the Apache License, Version 2.0',
    'can be found in "/usr/share/common-licenses/Apache-2.0".',
  ],
  'BSD-2-Clause': [...bsdConditions, ...bsdDisclaimer],
  'BSD-3-Clause': [
    ...bsdConditions,
    '3. Neither the name of the copyright holder nor the names of its',
    '   contributors may be used to endorse or promote products derived from this',
    '   software without specific prior written permission.',
    '',
    ...bsdDisclaimer,
  ],
  // OFL-1.1: taken from the first font package that carries it.
};

const lock = JSON.parse(readFileSync(join(uiDir, 'package-lock.json'), 'utf8'));
const packages = lock.packages ?? {};
const bundleFile = arg('--bundle');
let names;
if (bundleFile && existsSync(bundleFile)) {
  names = JSON.parse(readFileSync(bundleFile, 'utf8'));
} else {
  names = Object.entries(packages)
    .filter(([key, p]) => key.startsWith('node_modules/') && !p.dev && !p.devOptional && !p.optional)
    .map(([key]) => key.slice('node_modules/'.length))
    .filter((name) => !name.includes('/node_modules/'));
}
names = [...new Set(names)].sort();

function licenceFile(dir) {
  for (const f of ['LICENSE', 'LICENSE.md', 'LICENSE.txt', 'license', 'license.md', 'LICENCE', 'COPYING']) {
    if (existsSync(join(dir, f))) return join(dir, f);
  }
  return undefined;
}

function personName(p) {
  if (!p) return undefined;
  const text = typeof p === 'string' ? p : p.name;
  return text ? text.replace(/\s*[<(].*$/, '').trim() || undefined : undefined;
}

// Copyright lines of a licence text, without the templates of a licence's
// own appendix ("Copyright [yyyy] [name of copyright owner]").
function copyrightLines(text) {
  const lines = [];
  for (const raw of text.split('\n')) {
    const line = raw.trim();
    if (!/^Copyright\s*(\(c\)|\(C\)|©)?\s*[0-9A-Z]/.test(line) || /\[yyyy\]|\{yyyy\}|^Copyright Holder/.test(line)) continue;
    // The font packages join one line per font file: "… Authors (…) File.ttf: Copyright …".
    for (const part of line.split(/\s+\S+\.(?:ttf|otf|woff2?):\s+/)) {
      const notice = part.replace(/^\W*copyright\s*(\(c\)|©)?\s*/i, '').trim();
      if (notice && !lines.includes(notice)) lines.push(notice);
    }
  }
  return lines;
}

const used = new Set(['LicenseRef-Ledgora']);
const paragraphs = [];
const field = (name, lines) => `${name}: ${lines[0]}${lines.slice(1).map((l) => `\n ${l}`).join('')}`;
const body = (lines) => lines.map((l) => (l.trim() === '' ? ' .' : ` ${l}`)).join('\n');
// A licence expression's names: "MIT and BSD-3-Clause", "(MIT OR Apache-2.0)".
const licenceNames = (expr) => expr.replace(/[()]/g, ' ').split(/\s+(?:and|or|AND|OR)\s+|\s+/).filter(Boolean);

for (const name of names) {
  const meta = packages[`node_modules/${name}`];
  if (!meta) fail(`${name} is in the bundle but not in package-lock.json`);
  const dir = join(uiDir, 'node_modules', name);
  const pkg = JSON.parse(readFileSync(join(dir, 'package.json'), 'utf8'));
  const license = meta.license ?? pkg.license;
  if (!license) fail(`${name} names no licence`);
  const file = licenceFile(dir);
  const text = file ? readFileSync(file, 'utf8') : '';
  let holders = copyrightLines(text);
  // Else the notice at the head of the package's entry file.
  for (const entry of [pkg.main, pkg.module]) {
    if (holders.length || !entry || !existsSync(join(dir, entry))) continue;
    holders = copyrightLines(readFileSync(join(dir, entry), 'utf8').slice(0, 4096).replace(/^\s*\*\s?/gm, ''));
  }
  if (holders.length === 0) {
    const people = [personName(pkg.author), ...(pkg.contributors ?? []).map(personName)].filter(Boolean);
    holders = people.length ? [`the ${name} authors: ${[...new Set(people)].join(', ')}`] : [`the ${name} authors`];
  }
  for (const l of licenceNames(license)) {
    if (l === 'OFL-1.1' && !LICENSES['OFL-1.1']) {
      // The licence text after the notice lines at its head.
      const at = text.indexOf('SIL OPEN FONT LICENSE');
      if (at < 0) fail(`${name}: no OFL text in its licence file`);
      LICENSES['OFL-1.1'] = text.slice(text.lastIndexOf('\n', at) + 1).trimEnd().split('\n');
    }
    if (!LICENSES[l]) fail(`${name} is under ${l}, which packaging/write_copyright.mjs has no paragraph for`);
    used.add(l);
  }
  const comment = [`${name} ${meta.version}, in the interface that /usr/bin/ledgora carries.`];
  if (NOTES[name]) comment.push(NOTES[name]);
  paragraphs.push(
    [`Files: ui/node_modules/${name}/*`, field('Copyright', holders), `License: ${license}`, field('Comment', comment)].join('\n'),
  );
  for (const e of EMBEDDED[name] ?? []) {
    const notices = readFileSync(join(dir, e.notices), 'utf8');
    for (const what of e.expect) {
      if (!notices.includes(what)) fail(`${name}/${e.notices} no longer names ${what}: update EMBEDDED`);
    }
    for (const l of licenceNames(e.license)) used.add(l);
    paragraphs.push(
      [
        `Files: ui/node_modules/${name}/${e.file}`,
        field('Copyright', e.copyright),
        `License: ${e.license}`,
        field('Comment', [`Code that ${e.file} of ${name} carries; its notices, ${e.notices}:`, '', ...notices.trimEnd().split('\n')].map((l) => l === '' ? '.' : l)),
      ].join('\n'),
    );
  }
}

const head = [
  'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/',
  'Upstream-Name: Ledgora',
  `Comment: The interface embedded in /usr/bin/ledgora carries the npm packages`,
  ' below (their files under ui/node_modules in the source).',
].join('\n');
const own = [`Files: *`, `Copyright: ${OWN.copyright}`, `License: ${OWN.license}`].join('\n');
const texts = [`License: ${OWN.license}\n${body(OWN.text)}`];
for (const l of Object.keys(LICENSES).sort()) {
  if (used.has(l)) texts.push(`License: ${l}\n${body(LICENSES[l])}`);
}
const text = [head, own, ...paragraphs, ...texts].join('\n\n') + '\n';
// Written only when it changes, so that what is built from it is not redone.
if (!existsSync(out) || readFileSync(out, 'utf8') !== text) writeFileSync(out, text);
