(function () {
  const osName = {{@os_name}};
  const protocolScheme = {{@protocol_scheme}};
  const internals = window.__MORVY_INTERNALS__;
  const callbacks = new Map();
  // Reply and emission scripts hand over their values as JSON text read by this parser, which
  // the page can no longer replace.
  const parseJson = JSON.parse;
  const waiting = [];

  function convertFileSrc(filePath, protocol = 'asset') {
    const path = encodeURIComponent(filePath);
    // Windows web views serve custom protocols under a pseudo-host of their own.
    return osName === 'windows'
      ? `${protocolScheme}://${protocol}.localhost/${path}`
      : `${protocol}://localhost/${path}`;
  }

  function transformCallback(callback, once = false) {
    const id = window.crypto.getRandomValues(new Uint32Array(1))[0];
    callbacks.set(id, (data) => {
      if (once) unregisterCallback(id);
      return callback && callback(data);
    });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function runCallback(id, data) {
    const callback = callbacks.get(id);
    if (callback) {
      callback(data);
    } else {
      console.warn(
        `[MORVY] Couldn't find callback id ${id}. This can happen when the page is reloaded ` +
          'while the native side is still running an asynchronous operation.',
      );
    }
  }

  // Calls made before the ipc script has run wait for it, in order.
  function sendWhenReady(send) {
    waiting.push(send);
    if (waiting.length > 1) return;
    const timer = setInterval(() => {
      if (!internals.ipc) return;
      clearInterval(timer);
      for (const waitingSend of waiting.splice(0)) waitingSend();
    }, 50);
  }

  function invoke(cmd, payload = {}, options) {
    return new Promise((resolve, reject) => {
      const callback = transformCallback((value) => {
        resolve(value);
        unregisterCallback(error);
      }, true);
      const error = transformCallback((value) => {
        reject(value);
        unregisterCallback(callback);
      }, true);
      const message = { cmd, callback, error, payload, options };
      // A call that cannot be sent fails through its failure callback, which leaves neither
      // callback behind.
      const send = () => {
        try {
          internals.ipc(message);
        } catch (reason) {
          runCallback(error, reason);
        }
      };
      if (internals.ipc) {
        send();
      } else {
        sendWhenReady(send);
      }
    });
  }

  for (const [name, value] of Object.entries({
    convertFileSrc,
    transformCallback,
    unregisterCallback,
    runCallback,
    callbacks,
    invoke,
    parseJson,
  })) {
    Object.defineProperty(internals, name, { value });
  }
})();
