// What the stand-in front end does in each mode: by hand, the automatic capture that
// scripts/run.sh shows, the whole-road tests' runs and the browser benchmarks. Each run reports
// to the stand-in server with report() of app.js.
'use strict';

// Calls to the endpoint that reached the network stack of this document.
function endpointRequests() {
  return performance.getEntriesByType('resource')
      .filter((entry) => entry.name.startsWith('http://ipc.localhost/')).length;
}
performance.setResourceTimingBufferSize(100000);

// Settles to the promise's outcome, or to 'pending' when it has not settled within ms.
function outcomeWithin(promise, ms) {
  return Promise.race([
    promise.then((value) => ({settled: 'resolved', value}), (value) => ({settled: 'rejected', value: String(value)})),
    sleep(ms).then(() => ({settled: 'pending'})),
  ]);
}

// Lists the share sources until one's name holds `text` (the window may not be up yet).
async function findSource(bridge, view, text, patience = 20000) {
  const until = performance.now() + patience;
  for (;;) {
    const sources = await bridge.call('list_share_sources');
    view.sources(sources, () => {});
    const index = sources.findIndex((source) => source.name.includes(text));
    if (index >= 0) return {source: sources[index], item: $('sources').children[index], sources};
    if (performance.now() > until) throw `no share source named like "${text}"`;
    await sleep(500);
  }
}

function percentile(values, fraction) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(fraction * sorted.length))];
}

// Listens, selects and starts; the capture then runs until stopped.
async function startCapture(config, bridge, view) {
  const info = await bridge.call('app_info');
  view.appInfo(info);
  const {source, item, sources} = await findSource(bridge, view, config.source);
  const selected = await bridge.call('select_process_audio_source', {sourceId: source.id});
  view.chosen(source, item, selected);
  const capture = new Capture(bridge);
  view.capture = capture;
  await capture.listen();
  const started = await capture.start(source.id);
  return {capture, appInfo: info, source, sources, selected, started};
}

// Waits for the capture's first event (the helper may be slow to start on a busy machine), then
// lets it run for `seconds`.
async function captureFor(capture, seconds, patience = 30000) {
  const until = performance.now() + patience;
  while (capture.events === 0 && performance.now() < until) await sleep(50);
  await sleep(seconds * 1000);
}

// Stops, then watches what still arrives for `watchMs`.
async function stopAndWatch(capture, watchMs) {
  const stopped = await capture.stop();
  const stopAt = performance.now();
  const bytesAtStop = capture.stream.bytesSeen;
  await sleep(watchMs);
  return {
    stopped,
    bytesAfterStop: capture.stream.bytesSeen - bytesAtStop,
    lastEventAfterStopMs: capture.lastEventAt !== null && capture.lastEventAt > stopAt
        ? capture.lastEventAt - stopAt : 0,
  };
}

// Leaves a reply of this document in the reply channel and returns its id (empty when none
// came). Calls then go as messages (the endpoint is blocked); one whose options leave out the
// flag that keeps its reply off the channel gets its large reply stored there, and the page's
// fetch of it is stopped, once its id is read, while the message is written.
async function keepChannelData(bridge) {
  const policy = document.createElement('meta');
  policy.httpEquiv = 'Content-Security-Policy';
  policy.content = "connect-src 'self'";
  document.head.append(policy);
  await outcomeWithin(bridge.call('echo', {who: 'blocked'}), 5000);
  const id = new Promise((resolve) => {
    Object.defineProperty(Object.prototype, 'toJSON', {
      configurable: true,
      get() {
        if (!Object.hasOwn(this, 'Morvy-Channel-Id')) return undefined;
        delete Object.prototype.toJSON;
        resolve(this['Morvy-Channel-Id']);
        throw new Error('kept in the channel');
      },
    });
  });
  window.__MORVY_INTERNALS__.invoke('echo', {who: 'kept', padding: 'x'.repeat(20000)},
      {toJSON: () => ({})});
  const kept = await Promise.race([id, sleep(5000).then(() => '')]);
  delete Object.prototype.toJSON;
  return kept;
}

const scenarios = {
  // Waits for the next configuration.
  async idle() {},

  async manual(config, bridge, view) {
    view.appInfo(await bridge.call('app_info'));
    const capture = new Capture(bridge);
    view.capture = capture;
    await capture.listen();
    let chosen = null;
    const pick = async (source, item) => {
      chosen = source;
      view.chosen(source, item, await bridge.call('select_process_audio_source', {sourceId: source.id}));
    };
    const refresh = async () => view.sources(await bridge.call('list_share_sources'), pick);
    $('refresh').addEventListener('click', refresh);
    $('start').addEventListener('click', () => chosen && capture.start(chosen.id).catch(() => {}));
    $('stop').addEventListener('click', () => capture.stop().catch(() => {}));
    await refresh();
  },

  // Captures the source named like config.source for config.seconds, reporting every second.
  async auto(config, bridge, view) {
    const {capture, appInfo, source} = await startCapture(config, bridge, view);
    await report(config, 'auto-started', {appInfo, source: source.name});
    const progress = () => ({
      answered: bridge.answered,
      eventsPerSecond: capture.eventsPerSecond(),
      ...capture.analysis(),
      refusals: bridge.refusals,
    });
    for (let second = 1; second <= config.seconds; second++) {
      await sleep(1000);
      await report(config, 'progress', {second, ...progress()});
    }
    await stopAndWatch(capture, 0);
    await report(config, 'auto-done', {events: capture.events, bytes: capture.stream.bytesSeen, ...progress()});
  },

  async capture(config, bridge, view) {
    const {capture, ...calls} = await startCapture(config, bridge, view);
    await captureFor(capture, config.seconds);
    const analysis = capture.analysis();
    const afterStop = await stopAndWatch(capture, config.watchMs);
    await report(config, 'capture', {
      ...calls, ...analysis, ...afterStop,
      events: capture.events,
      bytes: capture.stream.bytesSeen,
      answered: bridge.answered,
      refusals: bridge.refusals,
      warnings: consoleSeen.warnings,
      endpointRequests: endpointRequests(),
    });
  },

  // Frames of other origins report for themselves (frame.js); this document tries the calls
  // that the gate must drop without a reply.
  async acl(config, bridge, view) {
    for (const address of config.frames) {
      const frame = document.createElement('iframe');
      frame.src = address;
      frame.style.display = 'none';
      document.body.append(frame);
    }
    const forged = config.forgedKey;
    const endpointCall = (headers) => fetch('http://ipc.localhost/app_info', {
      method: 'POST',
      headers: {'Content-Type': 'application/json', 'Morvy-Callback': '1', 'Morvy-Error': '2', ...headers},
      body: '{}',
    }).then(async (response) => `${response.status} ${await response.text()}`);
    const messageCall = (key) => new Promise((resolve, reject) => {
      const internals = window.__MORVY_INTERNALS__;
      const message = {
        cmd: 'app_info',
        callback: internals.transformCallback(resolve, true),
        error: internals.transformCallback(reject, true),
        options: {customProtocolIpcBlocked: true},
        payload: {},
      };
      if (key !== undefined) message.__MORVY_INVOKE_KEY__ = key;
      window.ipc.postMessage(JSON.stringify(message));
    });
    const [forgedEndpoint, missingKeyEndpoint, forgedMessage, missingKeyMessage] = await Promise.all([
      outcomeWithin(endpointCall({'Morvy-Invoke-Key': forged.endpoint}), config.pendingMs),
      outcomeWithin(endpointCall({}), config.pendingMs),
      outcomeWithin(messageCall(forged.message), config.pendingMs),
      outcomeWithin(messageCall(undefined), config.pendingMs),
    ]);
    await report(config, 'acl', {
      forgedEndpoint, missingKeyEndpoint, forgedMessage, missingKeyMessage,
      consoleErrors: consoleSeen.errors,
    });
  },

  // The first document listens and reloads; the second listens anew, gives the first's id an
  // entry of its own in the page-side registry (which no emission may name), and captures.
  async reload(config, bridge, view) {
    const key = `reload-listener-${config.generation}`;
    const firstId = sessionStorage.getItem(key);
    if (firstId === null) {
      const id = await bridge.listen(AUDIO_EVENT, ANY_TARGET, () => {});
      sessionStorage.setItem(key, String(id));
      location.reload();
      return;
    }
    let oldIdEvents = 0;
    const {capture} = await (async () => {
      const started = await startCapture(config, bridge, view);
      const registry = window.__internal_unstable_listeners_object_id__[AUDIO_EVENT];
      Object.defineProperty(registry, firstId, {
        value: {target: ANY_TARGET, handlerId: window.__MORVY_INTERNALS__.transformCallback(() => oldIdEvents++)},
        configurable: true,
      });
      return started;
    })();
    await captureFor(capture, config.seconds);
    await stopAndWatch(capture, config.watchMs);
    await report(config, 'reload', {
      firstId: Number(firstId), secondId: capture.listenerId, events: capture.events, oldIdEvents,
    });
  },

  // Texts that a page could once stall or crash the client with, posted as messages and sent as
  // calls; the client answers the ordinary call that follows them.
  async hostile(config, bridge, view) {
    const nested = (depth) => '['.repeat(depth) + ']'.repeat(depth);
    const deep = nested(config.depth);
    const wide = '[' + Array(config.width).fill('{}').join(',') + ']';
    const message = (payload) => `{"cmd":"app_info","callback":1,"error":2,"payload":${payload}}`;
    for (const text of [message(deep), message(wide), message('{}') + '\0junk', '\uFEFF' + message('{}')]) {
      window.ipc.postMessage(text);
    }
    const emit = (payload) => outcomeWithin(
        bridge.call('plugin:event|emit', {event: 'hostile', payload: JSON.parse(payload)}), config.patienceMs);
    // The page's own serialiser gives up on the deepest: the call is only as deep as it writes.
    const deepCall = await emit(nested(config.callDepth));
    const wideCall = await emit(wide);
    const appInfo = await outcomeWithin(bridge.call('app_info'), config.patienceMs);
    const until = performance.now() + config.patienceMs;
    while (consoleSeen.errors.length < 4 && performance.now() < until) await sleep(50);
    await report(config, 'hostile', {deepCall, wideCall, appInfo, consoleErrors: consoleSeen.errors});
  },

  // Frames of every kind and a popup check their own answers (probe.js) while the native side
  // emits ticks; this document checks its own, then gives way to a foreign page, which must get
  // no tick.
  async documents(config, bridge, view) {
    const probe = (origin, role, extra = '') =>
      `${origin}/probe?role=${role}&generation=${config.generation}${extra}`;
    // Documents whose origin is opaque, or sandboxed with their own origin, at the front end's
    // address; each once over the endpoint and once over the message path, which a policy that
    // blocks the endpoint forces.
    const blockEndpoint = 'connect-src https:';
    const policies = {
      endpoint: {meta: '', served: 'sandbox allow-scripts'},
      message: {meta: blockEndpoint, served: `sandbox allow-scripts; ${blockEndpoint}`},
    };
    const opaqueProbes = Object.entries(policies).flatMap(([path, policy]) => {
      const meta = policy.meta ? `&metaCsp=${encodeURIComponent(policy.meta)}` : '';
      const at = (role, plays, extra = '') =>
        probe(location.origin, `${role}-${path}`, `&plays=${plays}${extra}`);
      const dataDocument = '<!doctype html>' +
        (policy.meta ? `<meta http-equiv="Content-Security-Policy" content="${policy.meta}">` : '') +
        `<script>self.probeParams = 'role=data-${path}&plays=opaque&generation=${config.generation}';</script>` +
        `<script src="${location.origin}/probe.js"></script>`;
      return [
        {address: at('sandboxed', 'opaque', meta), sandbox: 'allow-scripts'},
        {address: at('sandboxed-children', 'children', meta), sandbox: 'allow-scripts'},
        {address: at('same-origin-sandbox', 'same', meta), sandbox: 'allow-scripts allow-same-origin'},
        {address: at('served-sandbox', 'opaque', `&csp=${encodeURIComponent(policy.served)}`)},
        {address: 'data:text/html,' + encodeURIComponent(dataDocument)},
      ];
    });
    // The one it was served with blocks a sandboxed frame's endpoint.
    opaqueProbes.push({
      address: probe(location.origin, 'sandboxed-served-message',
          `&plays=opaque&csp=${encodeURIComponent(blockEndpoint)}`),
      sandbox: 'allow-scripts',
    });
    const probes = [
      {address: probe(location.origin, 'same')},
      {address: probe(location.origin, 'replacer')},
      {address: probe(config.otherOrigin, 'cross')},
      {address: probe(location.origin, 'sandboxed'), sandbox: 'allow-scripts'},
      ...opaqueProbes,
    ];
    let probed = 0;
    const channelIdAsked = [];  // the documents that asked for the id of this document's data
    window.addEventListener('message', (event) => {
      if (event.data === 'probed') probed++;
      if (event.data === 'channel-id?') channelIdAsked.push(event.source);
    });
    let ticks = 0;
    await bridge.listen('documents-tick', ANY_TARGET, () => ticks++);
    for (const {address, sandbox} of probes) {
      const frame = document.createElement('iframe');
      if (sandbox) frame.sandbox = sandbox;
      frame.src = address;
      document.body.append(frame);
    }
    const popup = window.open(probe(location.origin, 'popup'));
    const big = await bridge.call('echo', {who: 'top', padding: 'x'.repeat(20000)});
    const channelId = await keepChannelData(bridge);
    while (probed < probes.length + (popup ? 1 : 0)) {
      for (const asker of channelIdAsked.splice(0)) asker.postMessage({channelId}, '*');
      await sleep(50);
    }
    if (popup) popup.close();
    // The data was there while the others asked for it.
    const kept = await outcomeWithin(window.__MORVY_INTERNALS__.invoke(
        'plugin:__MORVY_CHANNEL__|fetch', null, {headers: {'Morvy-Channel-Id': channelId}}), 5000);
    await report(config, 'documents', {
      echo: big.who, ticks, popup: Boolean(popup),
      kept: kept.settled === 'resolved' ? kept.value.who : kept,
    });
    location.href = probe(config.otherOrigin, 'foreign');
  },

  // Holds the closing of window "main" until the close request arrives, then lets it go.
  async 'hold-close'(config, bridge, view) {
    const event = 'morvy://close-requested';
    const listenerId = await bridge.listen(event, {kind: 'Window', label: 'main'}, async (request) => {
      await report(config, 'close-requested', {payload: request.payload});
      await bridge.unlisten(event, listenerId);
      await report(config, 'released');
    });
    await report(config, 'holding', {listenerId});
  },

  // Each document listens to the ticks and reloads, config.reloads times; the last one has a
  // frame of its own origin listen too, and removes it.
  async reloads(config, bridge, view) {
    const done = Number(sessionStorage.getItem('reloads') ?? 0);
    await bridge.listen('documents-tick', ANY_TARGET, () => {});
    if (done < config.reloads) {
      sessionStorage.setItem('reloads', String(done + 1));
      location.reload();
      return;
    }
    const probed = new Promise((resolve) => addEventListener('message', resolve, {once: true}));
    const frame = document.createElement('iframe');
    frame.src = `/probe?role=listener&generation=${config.generation}`;
    document.body.append(frame);
    await probed;
    frame.remove();
    // A call made after the removal reaches the client after the frame's end.
    await bridge.call('plugin:event|unlisten', {event: 'documents-tick', eventId: 4294967295});
    await report(config, 'reloads', {reloads: done});
  },

  // Round trips of "app_info", one after another.
  async 'bench-roundtrip'(config, bridge, view) {
    await bridge.call('app_info');  // the first call finds the path
    const times = [];
    for (let i = 0; i < config.calls; i++) {
      const begin = performance.now();
      await bridge.call('app_info');
      times.push(performance.now() - begin);
    }
    await report(config, 'bench-roundtrip', {
      path: consoleSeen.warnings.length ? 'fallback' : 'endpoint',
      calls: times.length,
      medianMs: percentile(times, 0.5),
      p95Ms: percentile(times, 0.95),
    });
  },

  // The bench helper stamps the first 16 bytes of each block it writes: a marker, then the
  // CLOCK_REALTIME of the write in microseconds (little-endian).
  async 'bench-events'(config, bridge, view) {
    const latencies = [];
    const {capture} = await startCapture(config, bridge, view);
    capture.onChunk = (chunk, now) => {
      if (chunk.length < 16) return;
      const stamp = new DataView(chunk.buffer, chunk.byteOffset, 16);
      if (stamp.getUint32(0, true) !== 0x4d524f56) return;  // "VORM"
      const written = Number(stamp.getBigUint64(8, true)) / 1000;
      latencies.push(performance.timeOrigin + now - written);
    };
    await sleep(1000);  // settle
    const eventsBefore = capture.events, bytesBefore = capture.stream.bytesSeen, begin = performance.now();
    latencies.length = 0;
    await sleep(config.seconds * 1000);
    const seconds = (performance.now() - begin) / 1000;
    const events = capture.events - eventsBefore, bytes = capture.stream.bytesSeen - bytesBefore;
    await capture.stop();
    await report(config, 'bench-events', {
      eventsPerSecond: events / seconds,
      bytesPerEvent: bytes / events,
      stampedChunks: latencies.length,
      latencyMedianMs: percentile(latencies, 0.5),
      latencyP95Ms: percentile(latencies, 0.95),
    });
  },
};
