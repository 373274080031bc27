// Makes the page into one self-contained HTML file that runs when opened from file://: the page's
// modules bundled into one inline script (esbuild), and every other file of the site (the program,
// its WebAssembly, the sound worklet, the data files) inlined as base64 in globalThis.zuvFiles,
// where web/loader.js takes them from.
//   node single.mjs SITE_FOLDER OUT.html VERSION
import fs from 'node:fs';
import path from 'node:path';
import * as esbuild from 'esbuild';

const [site, out, version] = process.argv.slice(2);
if (!site || !out || !version) {
  console.error('usage: node single.mjs SITE_FOLDER OUT.html VERSION');
  process.exit(64);
}

const page = fs.readFileSync(path.join(site, 'index.html'), 'utf8');
const entry = /<script type="module">([\s\S]*?)<\/script>/.exec(page);
if (!entry) throw new Error('index.html has no inline module script to start from');

const bundle = await esbuild.build({
  stdin: { contents: entry[1], resolveDir: site, sourcefile: 'index.html' },
  bundle: true,
  format: 'iife',
  minify: true,
  // The modules' own folder is the page's.
  define: { 'import.meta.url': 'document.baseURI' },
  metafile: true,
  write: false,
  logLevel: 'warning',
});
const bundled = new Set(Object.keys(bundle.metafile.inputs).map((input) => path.basename(input)));
const script = bundle.outputFiles[0].text;

// Everything else the site holds, as the page would have fetched it.
const files = {};
for (const name of fs.readdirSync(site).sort()) {
  if (name === 'index.html' || bundled.has(name)) continue;
  if (!fs.statSync(path.join(site, name)).isFile()) continue;
  files[name] = fs.readFileSync(path.join(site, name)).toString('base64');
}

// What a page from file:// cannot do, said where the page says what it is doing.
const note = '<p id="offline">This page is the whole intro in one file: it runs offline, ' +
  'from wherever it is kept. Opened from a file it cannot be embedded in another site\'s page ' +
  'or scripted from one, and its address names this computer\'s file, not a place to share.</p>';
// Over the top of the picture for its first seconds, then gone.
const style = '<style>#offline { position: fixed; z-index: 1; left: 0; right: 0; top: 0; margin: 0; ' +
  'padding: .3em .5em; font-size: 12px; color: #bbb; background: rgba(0, 0, 0, .7); ' +
  'text-align: center; pointer-events: none; animation: offline 1s 12s forwards; } ' +
  '@keyframes offline { to { opacity: 0; visibility: hidden; } }</style>';
// Inline scripts end at the first "</script": none may occur inside them.
const inline = (text) => text.replace(/<\/(script)/gi, '<\\/$1');

// The site's preloads name files the page now carries itself (and a file:// page may not fetch).
let html = page.replace(/<link rel="(?:module)?preload"[^>]*>\n?/g, '');
html = html.replace(entry[0], () =>
  `<script>globalThis.zuvFiles = ${inline(JSON.stringify(files))};</script>\n` +
  `<script>${inline(script)}</script>`);
html = html.replace('</head>', () => `${style}\n</head>`);
html = html.replace('<body>', () => `<body>\n${note}`);
html = html.replace('<!DOCTYPE html>', () => `<!DOCTYPE html>\n<!-- zuv-intro ${version}: the page in one file. -->`);
fs.writeFileSync(out, html);
