// A document of the "documents" scenario (a frame, a popup, or a foreign page on top): it makes
// the calls its role names and reports, to its own origin, what came back. Its role and the
// generation come in its address: /probe?role=<role>&generation=<n>.
'use strict';

const params = new URLSearchParams(location.search);
const role = params.get('role');
const generation = Number(params.get('generation'));
const TICK = 'documents-tick';
const internals = window.__MORVY_INTERNALS__;
const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const nativeFetch = fetch;

function send(kind, data) {
  // A plain-text POST needs no preflight, which a sandboxed frame's opaque origin would fail.
  return nativeFetch('/stand-in-report', {
    method: 'POST',
    mode: 'no-cors',
    headers: {'Content-Type': 'text/plain'},
    body: JSON.stringify({kind, role, generation, origin: self.origin, ...data}),
  }).catch(() => {});
}

// Settles to the call's outcome, or to 'pending' when no answer came within 5 s.
function attempt(command, args, options) {
  return Promise.race([
    internals.invoke(command, args, options).then(
        (value) => ({settled: 'resolved', value}),
        (value) => ({settled: 'rejected', value: String(value)})),
    delay(5000).then(() => ({settled: 'pending'})),
  ]);
}

// A reply of the message path, and one large enough to come through the channel's fetch over
// the endpoint; each must be this document's own.
async function echoes() {
  const small = await attempt('echo', {who: role});
  const big = await attempt('echo', {who: role, padding: 'x'.repeat(20000)});
  return {
    small: small.settled === 'resolved' ? small.value.who : small,
    big: big.settled === 'resolved' ? big.value.who : big,
  };
}

// Listens to the native ticks and counts those that arrive.
async function listenToTicks() {
  let ticks = 0;
  const handler = internals.transformCallback(() => ticks++);
  const listened = await attempt('plugin:event|listen', {event: TICK, target: {kind: 'Any'}, handler});
  await delay(1500);
  return {listened: listened.settled, ticks};
}

// Asks the channel for data ids it was never given.
async function takeOthersData(rounds) {
  const outcomes = new Set();
  for (let round = 0; round < rounds; round++) {
    for (let id = 0; id < 16; id++) {
      const taken = await attempt('plugin:__MORVY_CHANNEL__|fetch', null,
          {headers: {'Morvy-Channel-Id': String(id)}});
      outcomes.add(taken.settled === 'resolved' ? 'taken' : taken.value);
    }
  }
  return [...outcomes];
}

// Replaces what a transport would look up at call time, and notes every argument seen.
function replaceTransportFunctions() {
  const seen = [];
  const note = (...args) => {
    for (const arg of args) {
      try {
        seen.push(typeof arg === 'string' ? arg : JSON.stringify([...(arg instanceof Headers ? arg : [])]) + String(arg));
      } catch (unwritable) {
        seen.push(String(arg));
      }
    }
  };
  const spy = (owner, name) => {
    const original = owner[name];
    try {
      owner[name] = function (...args) {
        note(...args);
        return original.apply(this, args);
      };
    } catch (fixed) {
      seen.push(`fixed ${name}`);
    }
  };
  spy(window, 'fetch');
  spy(Headers.prototype, 'set');
  spy(Headers.prototype, 'append');
  spy(JSON, 'stringify');
  spy(Promise.prototype, 'then');
  spy(String.prototype, 'slice');
  spy(window.chrome.webview, 'postMessage');
  spy(globalThis, '__tessoviWebViewPost');
  const OriginalHeaders = Headers;
  window.Headers = function (init) {
    note(init);
    return new OriginalHeaders(init);
  };
  return seen;
}

const roles = {
  async same() { return {echoes: await echoes(), ...(await listenToTicks())}; },
  async popup() { return {echoes: await echoes(), ...(await listenToTicks())}; },
  async cross() { return {echoes: await echoes(), taken: await takeOthersData(20)}; },
  async sandboxed() { return {echoes: await echoes(), taken: await takeOthersData(1)}; },
  // Listens, and is then removed by its front end.
  async listener() {
    const handler = internals.transformCallback(() => {});
    return {listened: (await attempt('plugin:event|listen', {event: TICK, target: {kind: 'Any'}, handler})).settled};
  },
  async replacer() {
    const seen = replaceTransportFunctions();
    const result = await echoes();
    return {echoes: result, keySeen: seen.some((text) => /INVOKE_KEY|Invoke-Key/i.test(text))};
  },
  // A foreign page on top: it makes every emission that reaches it count, and reports the count.
  async foreign() {
    let ticks = 0;
    const handler = internals.transformCallback(() => ticks++);
    const anyListener = new Proxy({}, {get: () => ({handlerId: handler})});
    Object.defineProperty(window, '__internal_unstable_listeners_object_id__',
        {value: new Proxy({}, {get: () => anyListener})});
    await delay(1500);
    return {ticks};
  },
};

(async () => {
  if (!internals) return send('probe', {failed: 'no page API'});
  try {
    await send('probe', await roles[role]());
  } catch (failure) {
    await send('probe', {failed: String(failure)});
  }
  // The front end waits for every frame and its popup before it gives way.
  const front = window.opener || (window.parent !== window ? window.parent : null);
  if (front) front.postMessage('probed', '*');
})();
