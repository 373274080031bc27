// Moments of a run: a retrace's machine time as m:ss.cc, the saved form of a run as the program
// gives it, and the page's link to a moment (the seed, the sound latency, the keys, the retrace).

// The vertical retrace's rate, 70.086 Hz, in thousandths of a hertz (platform::kRetraceRateMilliHz).
export const kRetraceRateMilliHz = 70086;
// Retraces in a second and in five: the timeline's longer steps.
export const kSecondRetraces = 70;
export const kFiveSecondRetraces = 350;

// Machine time of retrace `n` in microseconds, as the machine's clock counts it (rounded down).
export function retraceTimeUs(n) {
  return Number(BigInt(n) * 1000000000n / BigInt(kRetraceRateMilliHz));
}

// A retrace's time as m:ss.cc (hundredths rounded down), as the program reads it back.
export function whenText(retrace) {
  const hundredths = Math.floor(retraceTimeUs(retrace) / 10000);
  const pad = (n) => String(n).padStart(2, '0');
  return `${Math.floor(hundredths / 6000)}:${pad(Math.floor(hundredths / 100) % 60)}.${pad(hundredths % 100)}`;
}

// A moment as the program's options take it (--from, --to, --start-at): a retrace number, or
// m:ss.cc (tenths or hundredths optional), the first retrace at or after that time; a number is a
// retrace. null for anything else.
export function parseWhen(when) {
  if (typeof when === 'number') return Number.isSafeInteger(when) && when >= 0 ? when : null;
  const text = String(when);
  if (/^[0-9]+$/.test(text)) return Number.isSafeInteger(Number(text)) ? Number(text) : null;
  const parts = /^([0-9]{1,7}):([0-5][0-9])(?:\.([0-9]{1,2}))?$/.exec(text);
  if (!parts) return null;
  const hundredths = (Number(parts[1]) * 60 + Number(parts[2])) * 100 + Number((parts[3] || '0').padEnd(2, '0'));
  const us = hundredths * 10000;
  let retrace = Math.floor(us * kRetraceRateMilliHz / 1e9);
  while (retraceTimeUs(retrace) < us) ++retrace;
  while (retrace > 0 && retraceTimeUs(retrace - 1) >= us) --retrace;
  return retrace;
}

// The saved form of a run (the program's --save-keys text: "zuv-keys 1", "seed N", "latency N",
// "keys SCRIPT"): {seed, latency, keys} with the numbers as numbers; null when it is not one.
export function parseSavedRun(text) {
  const lines = text.split('\n');
  if (lines[0] !== 'zuv-keys 1') return null;
  const run = { seed: null, latency: null, keys: '' };
  for (const line of lines.slice(1)) {
    const space = line.indexOf(' ');
    const [name, value] = space < 0 ? [line, ''] : [line.slice(0, space), line.slice(space + 1)];
    if (name === 'seed' || name === 'latency') run[name] = Number(value);
    else if (name === 'keys') run.keys = value;
  }
  return Number.isSafeInteger(run.seed) && Number.isSafeInteger(run.latency) ? run : null;
}

// The saved form of {seed, latency, keys}, for the program's --keys @FILE.
export function savedRunText({ seed, latency, keys }) {
  return `zuv-keys 1\nseed ${seed}\nlatency ${latency}\nkeys ${keys}\n`;
}

// The keys of a script ("123:Enter,456:Shift+F1") as [{retrace, name}], in the script's order;
// items that are not "N:name" are left out.
export function scriptKeys(keys) {
  const out = [];
  for (const item of (keys || '').split(',')) {
    const colon = item.indexOf(':');
    const retrace = Number(item.slice(0, colon));
    if (colon > 0 && /^[0-9]+$/.test(item.slice(0, colon)) && Number.isSafeInteger(retrace)) {
      out.push({ retrace, name: item.slice(colon + 1) });
    }
  }
  return out;
}

// A query value as it reads best in a link: only what a query cannot hold is escaped (a key
// script's ':' and ',' stay as they are; its '+' must not, a query reads '+' as a space).
function queryValue(text) {
  return encodeURIComponent(text).replace(/%3A/gi, ':').replace(/%2C/gi, ',');
}

// The link to retrace `t` of a run {seed, latency, keys}: the page at `href` (its query and
// fragment replaced) with ?seed=&keys=&latency=&t=.
export function momentLink(href, { seed, latency, keys, t }) {
  const url = new URL(href);
  url.hash = '';
  url.search = `?seed=${seed}&keys=${queryValue(keys)}&latency=${latency}&t=${t}`;
  return url.href;
}
