// The stand-in front end: fetches its mode from the stand-in server, then runs by hand or as
// one of the automatic runs of scenarios.js, showing what it does.
'use strict';

// What the page's console receives from the bridge (the fallback warning, reader errors).
const consoleSeen = {warnings: [], errors: []};
for (const [name, list] of [['warn', consoleSeen.warnings], ['error', consoleSeen.errors]]) {
  const original = console[name].bind(console);
  console[name] = (...args) => {
    list.push(args.map((arg) => (arg instanceof Error ? arg.message : String(arg))).join(' '));
    original(...args);
  };
}

const $ = (id) => document.getElementById(id);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

class View {
  constructor(config) {
    $('mode').textContent = `mode: ${config.mode}${config.scenario ? ' / ' + config.scenario : ''}`;
    this.capture = null;
    this.bridge = null;
    setInterval(() => this.refreshMeter(), 200);
  }

  noBridge() {
    $('app-info').textContent = 'no page API in this document (window.__MORVY_INTERNALS__)';
  }

  appInfo(info) {
    $('app-info').textContent = `${info.name} on ${info.platform}`;
  }

  sources(list, onPick) {
    const items = list.map((source) => {
      const item = document.createElement('li');
      item.title = source.id;
      item.textContent = source.name + ' ';
      const pid = document.createElement('span');
      pid.className = 'pid';
      pid.textContent = `pid ${source.processId}`;
      item.append(pid);
      item.addEventListener('click', () => onPick(source, item));
      return item;
    });
    $('sources').replaceChildren(...items);
    return items;
  }

  chosen(source, item, listed) {
    for (const other of $('sources').children) other.classList.toggle('chosen', other === item);
    $('selected').textContent = listed ? `Selected: ${source.name}` : `${source.name} is no longer listed`;
    $('start').disabled = !listed;
  }

  refresh() {
    if (!this.bridge) return;
    $('answered').textContent = this.bridge.answered;
    const items = this.bridge.refusals.map(({command, text}) => {
      const item = document.createElement('li');
      item.textContent = `${command}: ${text}`;
      return item;
    });
    $('refusals').replaceChildren(...items);
  }

  refreshMeter() {
    if (!this.capture) return;
    const {dominantHz, levelDb} = this.capture.analysis();
    const live = this.capture.lastEventAt !== null && performance.now() - this.capture.lastEventAt < 500;
    // -60 dBFS and below is an empty meter.
    const fill = live && Number.isFinite(levelDb) ? Math.max(0, Math.min(1, 1 + levelDb / 60)) : 0;
    $('meter-rest').style.width = `${((1 - fill) * 100).toFixed(1)}%`;
    $('level').textContent = live && Number.isFinite(levelDb) ? `${levelDb.toFixed(1)} dBFS` : '–';
    $('frequency').textContent = live && dominantHz ? `${dominantHz.toFixed(1)} Hz` : '–';
    $('rate').textContent = this.capture.eventsPerSecond();
    $('received').textContent = `${this.capture.stream.bytesSeen} bytes in ${this.capture.events} events`;
  }
}

// One report to the stand-in server, which prints it and keeps it for tests.
function report(config, kind, data = {}) {
  return fetch('/stand-in-report', {
    method: 'POST',
    headers: {'Content-Type': 'application/json'},
    body: JSON.stringify({kind, generation: config.generation, ...data}),
  }).catch(() => {});
}

// A new generation of the configuration starts a new document.
async function followConfig(config) {
  for (;;) {
    await sleep(300);
    try {
      const latest = await (await fetch('/stand-in-config', {cache: 'no-store'})).json();
      if (latest.generation !== config.generation) location.reload();
    } catch (unreachable) {
      // The server is gone; the page stays as it is.
    }
  }
}

async function boot() {
  let config = {mode: 'manual'};
  try {
    config = await (await fetch('/stand-in-config', {cache: 'no-store'})).json();
  } catch (unreachable) {
    // Served without the stand-in server's configuration: by hand.
  }
  const view = new View(config);
  await report(config, 'loaded', {bridge: PageBridge.available()});
  if (!PageBridge.available()) {
    view.noBridge();
  } else {
    const bridge = new PageBridge(() => view.refresh());
    view.bridge = bridge;
    const run = scenarios[config.scenario ?? config.mode] ?? scenarios.manual;
    try {
      await run(config, bridge, view);
    } catch (failure) {
      await report(config, 'failed', {text: String(failure), refusals: bridge.refusals});
    }
  }
  followConfig(config);
}

boot();
