// The test's side of the page: reports results to the test through the web view's message
// channel, and captures console warnings so that the test can read them.
(function () {
  const post = (report) => chrome.webview.postMessage(JSON.stringify(report));
  const plain = (value) =>
    value instanceof ArrayBuffer ? { bytes: Array.from(new Uint8Array(value)) } : value;

  const warn = console.warn.bind(console);
  console.warn = (...args) => {
    post({ report: 'warning', args: args.map((arg) => String(arg)) });
    warn(...args);
  };

  window.report = (tag, value) => post({ report: tag, value });
  // Reports how the promise of a call settles.
  window.settle = (tag, promise) =>
    promise.then(
      (value) => post({ report: tag, ok: true, value: plain(value) }),
      (value) => post({ report: tag, ok: false, value: plain(value) }),
    );
  // The paths under window and the API root at which `text` can be read.
  window.findText = (text) => {
    const seen = new Set();
    const found = [];
    const walk = (value, path, depth) => {
      if (typeof value === 'string') {
        if (value.includes(text)) found.push(path);
        return;
      }
      if (value === null || (typeof value !== 'object' && typeof value !== 'function')) return;
      if (seen.has(value) || depth > 4) return;
      seen.add(value);
      if (typeof value === 'function') {
        walk(Function.prototype.toString.call(value), path + '.toString()', depth + 1);
      }
      if (value instanceof Map) {
        for (const [key, item] of value) walk(item, path + '.get(' + String(key) + ')', depth + 1);
      }
      for (const key of Reflect.ownKeys(value)) {
        let item;
        try {
          item = value[key];
        } catch {
          continue;
        }
        walk(item, path + '.' + String(key), depth + 1);
      }
    };
    walk(window.__MORVY_INTERNALS__, '__MORVY_INTERNALS__', 0);
    walk(window, 'window', 0);
    return found;
  };
})();
