// Where a page's CPU goes, by the browser's own profiler: headless Chromium opens the page (as
// cpu.mjs does), then for a while records the JavaScript and WebAssembly sampling profile of the
// page's main thread (DevTools' Profiler) and a trace of the browser's work by thread (Tracing:
// the frames, painting, the compositor, the audio threads), and prints the top entries of each by
// self time.
//   node profile.mjs URL [--seconds 10] [--settle 2] [--start click:SEL|key:KEY] [--wait-for JS]
//                    [--top 15] [--viewport 800x600]
import { launch } from '../test/browser.mjs';

function parseArgs(argv) {
  const options = { seconds: 10, settle: 2, top: 15, viewport: '800x600', start: null, waitFor: null };
  for (let i = 0; i < argv.length; ++i) {
    const arg = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new Error(`${arg} needs a value`);
      return argv[++i];
    };
    if (arg === '--seconds') options.seconds = Number(value());
    else if (arg === '--settle') options.settle = Number(value());
    else if (arg === '--top') options.top = Number(value());
    else if (arg === '--viewport') options.viewport = value();
    else if (arg === '--start') options.start = value();
    else if (arg === '--wait-for') options.waitFor = value();
    else if (!options.url) options.url = arg;
    else throw new Error(`unknown argument ${arg}`);
  }
  const size = /^(\d+)x(\d+)$/.exec(options.viewport);
  if (!options.url || !size || !(options.seconds > 0)) {
    throw new Error('usage: node profile.mjs URL [--seconds S] [--settle S] [--start click:SEL|key:KEY] ' +
                    '[--wait-for JS] [--top N] [--viewport WxH]');
  }
  options.viewport = { width: Number(size[1]), height: Number(size[2]) };
  return options;
}

// Self time (ms) by function of a Profiler.Profile: each sample's time goes to its leaf node.
function profileSelf(profile) {
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const self = new Map();
  for (let i = 0; i < profile.samples.length; ++i) {
    const node = byId.get(profile.samples[i]);
    const frame = node.callFrame;
    const file = frame.url ? frame.url.slice(frame.url.lastIndexOf('/') + 1) : '';
    const key = `${frame.functionName || '(anonymous)'}${file ? ` ${file}:${frame.lineNumber + 1}` : ''}`;
    self.set(key, (self.get(key) || 0) + (profile.timeDeltas[i] || 0) / 1000);
  }
  return self;
}

// Self time (ms) by thread and event name of a trace: complete events (ph X) nested by time on
// each thread, a parent's time less its children's.
function traceSelf(events) {
  const threadNames = new Map();
  const byThread = new Map();
  for (const e of events) {
    const thread = `${e.pid}:${e.tid}`;
    if (e.ph === 'M' && e.name === 'thread_name') threadNames.set(thread, e.args.name);
    if (e.ph !== 'X' || typeof e.dur !== 'number') continue;
    if (!byThread.has(thread)) byThread.set(thread, []);
    byThread.get(thread).push(e);
  }
  const self = new Map();
  for (const [thread, list] of byThread) {
    list.sort((a, b) => a.ts - b.ts || b.dur - a.dur);
    const name = threadNames.get(thread) || thread;
    const stack = [];
    const close = (e) => {
      const key = `${name.replace(/\d+$/, '')} ${e.name}`;
      self.set(key, (self.get(key) || 0) + Math.max(0, e.dur - e.children) / 1000);
    };
    for (const e of list) {
      while (stack.length > 0 && stack[stack.length - 1].ts + stack[stack.length - 1].dur <= e.ts) close(stack.pop());
      const entry = { name: e.name, ts: e.ts, dur: e.dur, children: 0 };
      if (stack.length > 0) stack[stack.length - 1].children += e.dur;
      stack.push(entry);
    }
    while (stack.length > 0) close(stack.pop());
  }
  return self;
}

function top(map, n, seconds) {
  return [...map].sort((a, b) => b[1] - a[1]).slice(0, n)
    .map(([key, ms]) => `  ${(ms / seconds * 30 / 1000).toFixed(3).padStart(7)} s/30 s  ${key}`).join('\n');
}

export async function profilePage(options) {
  const browser = await launch({ viewport: options.viewport });
  try {
    const page = browser.context.pages()[0] || await browser.context.newPage();
    await page.goto(options.url);
    if (options.start) {
      const at = options.start.indexOf(':');
      const [how, what] = [options.start.slice(0, at), options.start.slice(at + 1)];
      if (how === 'click') await page.click(what);
      else if (how === 'key') await page.keyboard.press(what);
      else throw new Error(`--start ${options.start}: click:SELECTOR or key:KEY`);
    }
    if (options.waitFor) await page.waitForFunction(options.waitFor, null, { timeout: 60000 });
    await page.waitForTimeout(options.settle * 1000);
    const cdp = await browser.context.newCDPSession(page);
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
    const categories = ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'blink', 'cc',
                        'gpu', 'viz', 'audio', 'v8', 'toplevel', '__metadata'];
    const traced = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
    await cdp.send('Tracing.start', { transferMode: 'ReturnAsStream', traceConfig: {
      includedCategories: categories, recordMode: 'recordContinuously' } });
    await cdp.send('Profiler.start');
    await page.waitForTimeout(options.seconds * 1000);
    const { profile } = await cdp.send('Profiler.stop');
    await cdp.send('Tracing.end');
    const { stream } = await traced;
    let text = '';
    for (;;) {
      const chunk = await cdp.send('IO.read', { handle: stream, size: 1 << 20 });
      text += chunk.base64Encoded ? Buffer.from(chunk.data, 'base64').toString() : chunk.data;
      if (chunk.eof) break;
    }
    await cdp.send('IO.close', { handle: stream });
    const parsed = JSON.parse(text);
    return { js: profileSelf(profile), trace: traceSelf(Array.isArray(parsed) ? parsed : parsed.traceEvents) };
  } finally {
    await browser.close();
  }
}

if (import.meta.url === `file://${process.argv[1]}`) {
  try {
    const options = parseArgs(process.argv.slice(2));
    const r = await profilePage(options);
    console.log(`${options.url}: the main thread's JavaScript and WebAssembly by self time (Profiler):`);
    console.log(top(r.js, options.top, options.seconds));
    console.log('the browser\'s work by thread and event, self time (Tracing):');
    console.log(top(r.trace, options.top, options.seconds));
  } catch (error) {
    console.error(`profile.mjs: ${error.message}`);
    process.exit(1);
  }
}
