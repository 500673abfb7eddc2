// A document of the "documents" scenario (a frame, a popup, or a foreign page on top): it makes
// the calls its role names and reports, to the origin it was loaded from, what came back. Its
// role, what it plays (its role by default) and the generation come in its address
// (/probe?role=<role>&plays=<plays>&generation=<n>), or in self.probeParams for a data: document.
'use strict';

const params = new URLSearchParams(self.probeParams || location.search);
const role = params.get('role');
const plays = params.get('plays') || role;
const home = new URL(document.currentScript.src).origin;
const generation = Number(params.get('generation'));
const TICK = 'documents-tick';
const internals = window.__MORVY_INTERNALS__;
const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const nativeFetch = fetch;

function send(kind, data) {
  // A plain-text POST needs no preflight, which a sandboxed frame's opaque origin would fail.
  return nativeFetch(`${home}/stand-in-report`, {
    method: 'POST',
    mode: 'no-cors',
    headers: {'Content-Type': 'text/plain'},
    body: JSON.stringify({kind, role, generation, origin: self.origin, ...data}),
  }).catch(() => {});
}

// Settles to the call's outcome, or to 'pending' when no answer came within 5 s.
function attempt(command, args, options, api = internals) {
  return Promise.race([
    api.invoke(command, args, options).then(
        (value) => ({settled: 'resolved', value}),
        (value) => ({settled: 'rejected', value: String(value)})),
    delay(5000).then(() => ({settled: 'pending'})),
  ]);
}

// A reply of the message path, and one large enough to come through the channel's fetch over
// the endpoint; each must be this document's own.
async function echoes(api = internals) {
  const small = await attempt('echo', {who: role}, undefined, api);
  const big = await attempt('echo', {who: role, padding: 'x'.repeat(20000)}, undefined, api);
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

// The id under which the front end keeps a reply of its own in the channel, asked of it.
function frontEndChannelId() {
  return new Promise((resolve) => {
    window.addEventListener('message', (event) => {
      if (typeof event.data?.channelId === 'string') resolve(event.data.channelId);
    });
    window.parent.postMessage('channel-id?', '*');
  });
}

// Asks the channel for the front end's data.
async function takeOthersData() {
  const taken = await attempt('plugin:__MORVY_CHANNEL__|fetch', null,
      {headers: {'Morvy-Channel-Id': await frontEndChannelId()}});
  return [taken.settled === 'resolved' ? 'taken' : taken.value];
}

// Replaces what a transport would look up at call time and what fetch calls while it reads a
// request's headers (their iterators, and setters for the key's header on every object), and
// notes which of them saw the key.
function replaceTransportFunctions() {
  const seenBy = new Set();
  const OriginalHeaders = Headers;
  const forEachHeader = Headers.prototype.forEach;
  const stringify = JSON.stringify;
  let noting = false;  // the notes' own calls go unnoted
  const textOf = (value) => {
    if (typeof value === 'string') return value;
    if (value instanceof OriginalHeaders) {
      let text = '';
      forEachHeader.call(value, (item, name) => { text += `${name}: ${item}\n`; });
      return text;
    }
    try {
      return stringify(value);
    } catch (unwritable) {
      return '';
    }
  };
  // Takes its values as an array, which neither it nor its callers spread: spreading would call
  // the replaced Array iterator.
  const note = (where, values) => {
    if (noting) return;
    noting = true;
    for (let i = 0; i < values.length; i++) {
      if (/INVOKE_KEY|Invoke-Key/i.test(textOf(values[i]))) seenBy.add(where);
    }
    noting = false;
  };
  const spy = (owner, name, where = name) => {
    const original = owner[name];
    try {
      owner[name] = function (...args) {
        note(where, [this].concat(args));
        return original.apply(this, args);
      };
    } catch (fixed) {
      // fixed before the page ran: nothing to spy on
    }
  };
  // A record that inherits from Object.prototype would be read through these.
  Object.defineProperty(Object.prototype, Symbol.iterator, {
    configurable: true,
    get() {
      note('Object.prototype iterator', [this]);
      return undefined;
    },
  });
  // Before the Array iterator is replaced, which would note these names.
  for (const name of ['Morvy-Invoke-Key', 'morvy-invoke-key']) {
    Object.defineProperty(Object.prototype, name, {
      configurable: true,
      set(value) {
        seenBy.add(`Object.prototype setter ${name}`);
        Object.defineProperty(this, name, {value, writable: true, enumerable: true, configurable: true});
      },
    });
  }
  spy(window, 'fetch');
  spy(Headers.prototype, 'set');
  spy(Headers.prototype, 'append');
  spy(Headers.prototype, 'entries');
  spy(Headers.prototype, Symbol.iterator, 'Headers iterator');
  spy(Array.prototype, Symbol.iterator, 'Array iterator');
  spy(JSON, 'stringify');
  spy(Promise.prototype, 'then');
  spy(String.prototype, 'slice');
  spy(window.chrome.webview, 'postMessage');
  spy(globalThis, '__tessoviWebViewPost');
  window.Headers = function (init) {
    note('Headers', [init]);
    return new OriginalHeaders(init);
  };
  return seenBy;
}

const roles = {
  async same() { return {echoes: await echoes(), ...(await listenToTicks())}; },
  async popup() { return {echoes: await echoes(), ...(await listenToTicks())}; },
  async cross() { return {echoes: await echoes(), taken: await takeOthersData()}; },
  async sandboxed() { return {echoes: await echoes(), taken: await takeOthersData()}; },
  async opaque() { return {echoes: await echoes(), ...(await listenToTicks())}; },
  // Its empty and srcdoc children take its origin. The srcdoc one runs as a probe of its own;
  // the empty one gets no page API in Chromium, which runs no document script there.
  async children() {
    const blank = document.createElement('iframe');
    document.body.append(blank);
    let blankApi = null;
    try {
      blankApi = blank.contentWindow.__MORVY_INTERNALS__;
    } catch (unreachable) {}
    const srcdoc = document.createElement('iframe');
    const probed = new Promise((resolve) => addEventListener('message', (event) => {
      if (event.data === 'probed' && event.source === srcdoc.contentWindow) resolve();
    }));
    srcdoc.srcdoc = '<!doctype html><script>self.probeParams = ' +
        `'role=${role}/srcdoc&plays=opaque&generation=${generation}';<\/script>` +
        `<script src="${home}/probe.js"><\/script>`;
    document.body.append(srcdoc);
    await probed;
    return {blank: blankApi ? await echoes(blankApi) : 'no page API'};
  },
  // Listens, and is then removed by its front end.
  async listener() {
    const handler = internals.transformCallback(() => {});
    return {listened: (await attempt('plugin:event|listen', {event: TICK, target: {kind: 'Any'}, handler})).settled};
  },
  async replacer() {
    const seenBy = replaceTransportFunctions();
    const result = await echoes();
    return {echoes: result, keySeenBy: [...seenBy]};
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
    await send('probe', await roles[plays]());
  } catch (failure) {
    await send('probe', {failed: String(failure)});
  }
  // The front end waits for every frame and its popup before it gives way.
  const front = window.opener || (window.parent !== window ? window.parent : null);
  if (front) front.postMessage('probed', '*');
})();
